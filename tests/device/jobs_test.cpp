// Jobs queued on the device: each Cancel stops the job it was meant for, queued or running, and
// no other; through a real proxy.
#include "proxyprocess.h"
#include "romfsdevice.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <semaphore>

namespace {

struct Outcome {
    bool ok = false;
    QString error;
};

enum class CancelAt { Queued, Running, Finished, NoJob };

} // namespace

Q_DECLARE_METATYPE(CancelAt)

class JobsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aCancelStopsItsOwnJob_data();
    void aCancelStopsItsOwnJob();
    void theBlockingFormWaitsForItsTurn();

private:
    QTemporaryDir m_dir;
    ProxyProcess m_proxy;
    QString m_local;
};

void JobsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_proxy.start(m_dir.filePath(QStringLiteral("flash.img")), {QStringLiteral("--size"), QStringLiteral("4M")}),
             qPrintable(m_proxy.errorText()));
    m_local = m_dir.filePath(QStringLiteral("local.bin"));
    QFile file(m_local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(5 * 4096, 'j')) == 5 * 4096);
}

void JobsTest::cleanupTestCase()
{
    m_proxy.stop();
}

void JobsTest::aCancelStopsItsOwnJob_data()
{
    QTest::addColumn<CancelAt>("at");
    QTest::addColumn<bool>("firstLands");
    QTest::newRow("queued") << CancelAt::Queued << false;
    QTest::newRow("running") << CancelAt::Running << false;
    QTest::newRow("after it ended") << CancelAt::Finished << true;
    QTest::newRow("with no job at all") << CancelAt::NoJob << true;
}

// Two uploads one after the other; a Cancel aimed at the first (or at nothing) never reaches
// the second.
void JobsTest::aCancelStopsItsOwnJob()
{
    QFETCH(CancelAt, at);
    QFETCH(bool, firstLands);

    RomfsDevice device;
    QVERIFY2(device.connectRemote(QHostAddress(QHostAddress::LocalHost), m_proxy.port()), qPrintable(device.lastError()));
    QString error;
    QVERIFY2(device.format(&error), qPrintable(error));

    // Holds the device's thread until the test has done its part.
    auto gate = std::make_shared<std::binary_semaphore>(0);
    auto started = std::make_shared<std::binary_semaphore>(0);
    auto proceed = std::make_shared<std::binary_semaphore>(0);
    const DeviceJob<void> held = device.start([gate] { gate->acquire(); });
    const bool holdInside = at == CancelAt::Running;
    const auto upload = [&device, local = m_local](const QString &remote, bool hold,
                                                   std::shared_ptr<std::binary_semaphore> startedSignal,
                                                   std::shared_ptr<std::binary_semaphore> proceedSignal) {
        return device.start([&device, local, remote, hold, startedSignal, proceedSignal] {
            if (hold) {
                startedSignal->release();
                proceedSignal->acquire();
            }
            Outcome outcome;
            outcome.ok = device.uploadFile(local, remote, false, -1, &outcome.error);
            return outcome;
        });
    };

    if (at == CancelAt::NoJob) {
        // Asked while nothing is queued or running: it belongs to no job.
        gate->release();
        QTRY_VERIFY(held.future.isFinished());
        device.requestCancel();
    }
    const DeviceJob<Outcome> first = upload(QStringLiteral("/first.bin"), holdInside, started, proceed);
    const DeviceJob<Outcome> second = upload(QStringLiteral("/second.bin"), false, started, proceed);
    switch (at) {
    case CancelAt::Queued:
        device.cancelJob(first.id);
        gate->release();
        break;
    case CancelAt::Running:
        gate->release();
        started->acquire();
        device.cancelJob(first.id);
        proceed->release();
        break;
    case CancelAt::Finished:
        gate->release();
        QTRY_VERIFY(first.future.isFinished());
        device.cancelJob(first.id);
        break;
    case CancelAt::NoJob:
        break;
    }
    QTRY_VERIFY(second.future.isFinished());
    QVERIFY(first.future.isFinished());

    const Outcome one = first.future.result();
    const Outcome two = second.future.result();
    QCOMPARE(one.ok, firstLands);
    if (!firstLands)
        QCOMPARE(one.error, QStringLiteral("Upload canceled"));
    QVERIFY2(two.ok, qPrintable(two.error));

    QStringList names;
    for (const RomfsEntry &entry : device.list(QStringLiteral("/"), &error)) {
        if (entry.name.endsWith(QLatin1String(".bin")))
            names << entry.name;
    }
    names.sort();
    QCOMPARE(names, firstLands ? (QStringList{"first.bin", "second.bin"}) : QStringList{"second.bin"});
}

// A blocking call made while a job runs waits for it, and then runs with no Cancel of its own.
void JobsTest::theBlockingFormWaitsForItsTurn()
{
    RomfsDevice device;
    QVERIFY2(device.connectRemote(QHostAddress(QHostAddress::LocalHost), m_proxy.port()), qPrintable(device.lastError()));
    QString error;
    QVERIFY2(device.format(&error), qPrintable(error));

    auto gate = std::make_shared<std::binary_semaphore>(0);
    bool jobDone = false;
    const DeviceJob<bool> held = device.start([gate, &jobDone] {
        gate->acquire();
        jobDone = true;
        return true;
    });
    device.cancelJob(held.id);
    // The caller's event loop keeps running while it waits: the gate opens from a timer.
    QTimer::singleShot(0, this, [gate] { gate->release(); });
    QVERIFY2(device.uploadFile(m_local, QStringLiteral("/after.bin"), false, -1, &error), qPrintable(error));
    QVERIFY(jobDone);
    QVERIFY(held.future.isFinished());
}

QTEST_GUILESS_MAIN(JobsTest)
#include "jobs_test.moc"
