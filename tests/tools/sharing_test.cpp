// Several programs on one flashkeep-proxy at once: flashkeep-cli runs beside each other and beside
// a connection that stays open, and a client frozen inside its operation (SIGSTOP) holds the
// others back only until the proxy's silence limit.

#include "programrun.h"
#include "proxyprocess.h"
#include "romfsdevice.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QString cliPath()
{
    return QStringLiteral(FLASHKEEP_CLI_PATH);
}

QString describe(const QStringList &args, const ProgramRun &run)
{
    return QStringLiteral("flashkeep-cli %1 -> %2\nout: %3\nerr: %4")
        .arg(args.join(QLatin1Char(' ')))
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// The ports of the clients whose operations the proxy's log shows, in the order they began.
QList<int> operationClients(const QString &log)
{
    static const QRegularExpression began(QStringLiteral("operation of 127\\.0\\.0\\.1:(\\d+) began"));
    QList<int> ports;
    for (auto match = began.globalMatch(log); match.hasNext();)
        ports.append(match.next().captured(1).toInt());
    return ports;
}

} // namespace

class SharingTest : public QObject
{
    Q_OBJECT

private:
    QString local(const QString &name) const { return m_dir.filePath(name); }
    QStringList remote() const { return {"--remote", QStringLiteral("127.0.0.1:%1").arg(m_proxy->port())}; }
    ProgramRun cli(const QStringList &args, int timeoutMs = 120000) const
    {
        return runProgram(cliPath(), remote() + args, QProcessEnvironment::systemEnvironment(), {}, timeoutMs);
    }

    // A formatted 2 MiB image served by flashkeep-proxy with PROXYARGS.
    bool startProxy(const QStringList &proxyArgs)
    {
        const QString image = local(QStringLiteral("cart.img"));
        const QStringList format{"--image", image, "format", "--size", "2M", "--yes"};
        const ProgramRun made = runProgram(cliPath(), format);
        if (made.exitCode != 0) {
            qWarning().noquote() << describe(format, made);
            return false;
        }
        m_proxy = std::make_unique<ProxyProcess>();
        if (!m_proxy->start(image, proxyArgs + QStringList{"--verbose"})) {
            qWarning().noquote() << m_proxy->errorText();
            return false;
        }
        return true;
    }

    // The volume is healthy and holds exactly these files (besides its own entries) with these bytes.
    void verifyVolume(const QMap<QString, QByteArray> &files)
    {
        const ProgramRun check = cli({"check"});
        QVERIFY2(check.exitCode == 0, qPrintable(describe({"check"}, check)));
        const ProgramRun listing = cli({"ls", "/"});
        QCOMPARE(listing.exitCode, 0);
        QStringList names = listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.removeAll(QStringLiteral("firmware"));
        names.removeAll(QStringLiteral("flashlist"));
        names.removeAll(QStringLiteral("flashmap"));
        QCOMPARE(names, QStringList(files.keys()));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString copy = local(QStringLiteral("copy-") + it.key());
            QFile::remove(copy);
            QCOMPARE(cli({"get", "/" + it.key(), copy}).exitCode, 0);
            QVERIFY2(readFile(copy) == it.value(), qPrintable(it.key()));
        }
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
    }

    void cleanup()
    {
        if (m_proxy)
            m_proxy->stop();
        m_proxy.reset();
    }

    // Two scripts uploading side by side: the proxy interleaves their operations.
    void twoClientsUploadSideBySide()
    {
        // Slow enough that the two keep overlapping.
        QVERIFY(startProxy({"--delay-ms", "1,3,0"}));
        constexpr int FilesEach = 6;
        QMap<QString, QByteArray> files;
        struct Chain {
            QString prefix;
            int next = 0;
            QProcess process;
            QStringList failures;
        };
        Chain chains[2];
        chains[0].prefix = QStringLiteral("a");
        chains[1].prefix = QStringLiteral("b");
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < FilesEach; ++i) {
                const QString name = QStringLiteral("%1%2.bin").arg(chains[c].prefix).arg(i);
                files.insert(name, pattern(20000 + 4096 * i + 100 * c, 10 * c + i));
                QVERIFY(writeFile(local(name), files.value(name)));
            }
        }
        auto startNext = [&](Chain &chain) {
            const QString name = QStringLiteral("%1%2.bin").arg(chain.prefix).arg(chain.next++);
            chain.process.start(cliPath(), remote() + QStringList{"put", local(name), "/" + name});
        };
        for (Chain &chain : chains) {
            QObject::connect(&chain.process, &QProcess::finished, &chain.process,
                             [&chain, &startNext](int exitCode, QProcess::ExitStatus status) {
                                 if (status != QProcess::NormalExit || exitCode != 0)
                                     chain.failures.append(QString::fromLocal8Bit(chain.process.readAllStandardError()));
                                 if (chain.next < FilesEach)
                                     startNext(chain);
                             });
            startNext(chain);
        }
        const auto done = [&] {
            return std::all_of(std::begin(chains), std::end(chains), [](const Chain &chain) {
                return chain.next == FilesEach && chain.process.state() == QProcess::NotRunning;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(done(), 240000);
        for (const Chain &chain : chains)
            QVERIFY2(chain.failures.isEmpty(), qPrintable(chain.failures.join(QLatin1Char('\n'))));
        verifyVolume(files);
    }

    // A program that stays connected (as the window does) holds nothing between its operations;
    // what another program changes meanwhile is kept by its next change.
    void aConnectedProgramBlocksNoOneAndKeepsTheirChanges()
    {
        // Far longer than the commands below may take: only a free flash lets them through.
        QVERIFY(startProxy({"--silence-limit", "600"}));
        const QByteArray first = pattern(30000, 1), between = pattern(20000, 2), after = pattern(25000, 3);
        QVERIFY(writeFile(local("first.bin"), first));
        QVERIFY(writeFile(local("between.bin"), between));
        QVERIFY(writeFile(local("after.bin"), after));

        RomfsDevice device;
        QVERIFY2(device.connectRemote(QHostAddress(QHostAddress::LocalHost), m_proxy->port()),
                 qPrintable(device.lastError()));
        QString error;
        QVERIFY2(device.uploadFile(local("first.bin"), "/first.bin", false, -1, &error), qPrintable(error));

        const ProgramRun put = cli({"put", local("between.bin"), "/between.bin"}, 60000);
        QVERIFY2(put.exitCode == 0, qPrintable(describe({"put"}, put)));

        // The still-connected one changes the volume again, after the other's change.
        QVERIFY2(device.uploadFile(local("after.bin"), "/after.bin", false, -1, &error), qPrintable(error));
        verifyVolume({{"first.bin", first}, {"between.bin", between}, {"after.bin", after}});
        device.disconnect();
        QVERIFY(!m_proxy->errorOutput().contains(QStringLiteral(" cut")));
    }

    // A client frozen inside its operation: the other waits for the silence limit, then runs;
    // the frozen one's upload is either whole or absent.
    void aFrozenClientHoldsOthersOnlyUntilTheLimit()
    {
        constexpr int LimitMs = 2000;
        QVERIFY(startProxy({"--delay-ms", "1,8,0", "--silence-limit", "2"}));
        const QByteArray big = pattern(400 * 1024, 7), small = pattern(9000, 8);
        QVERIFY(writeFile(local("big.bin"), big));
        QVERIFY(writeFile(local("small.bin"), small));

        QProcess frozen;
        frozen.start(cliPath(), remote() + QStringList{"put", local("big.bin"), "/big.bin"});
        QVERIFY(frozen.waitForStarted());
        // Its one operation, the look-ups and the upload, is seconds long with these delays.
        QTRY_VERIFY_WITH_TIMEOUT(operationClients(m_proxy->errorOutput()).size() >= 1, 60000);
        ::kill(pid_t(frozen.processId()), SIGSTOP);
        const int frozenPort = operationClients(m_proxy->errorOutput()).constFirst();

        QElapsedTimer waited;
        waited.start();
        const ProgramRun put = cli({"put", local("small.bin"), "/small.bin"}, 60000);
        const qint64 elapsed = waited.elapsed();
        ::kill(pid_t(frozen.processId()), SIGCONT);
        QVERIFY2(put.exitCode == 0, qPrintable(describe({"put"}, put)));

        const QString cut = QStringLiteral("operation of 127.0.0.1:%1 cut").arg(frozenPort);
        // The log is read as it arrives: the other's put, one operation.
        const auto othersOperations = [&] {
            return operationClients(m_proxy->errorOutput()).size() - operationClients(m_proxy->errorOutput()).count(frozenPort);
        };
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->errorOutput().contains(cut) && othersOperations() >= 1, 10000);
        const QString log = m_proxy->errorOutput();
        // Every operation of the other began after the cut.
        const qsizetype cutAt = log.indexOf(cut);
        static const QRegularExpression began(QStringLiteral("operation of 127\\.0\\.0\\.1:(\\d+) began"));
        for (auto match = began.globalMatch(log); match.hasNext();) {
            const auto m = match.next();
            if (m.captured(1).toInt() != frozenPort)
                QVERIFY2(m.capturedStart() > cutAt, qPrintable(log));
        }
        // It waited for the limit, counted from the frozen one's last request.
        QVERIFY2(elapsed >= LimitMs / 2, qPrintable(QString::number(elapsed)));

        // The frozen one, woken, finds its link gone.
        QVERIFY(frozen.waitForFinished(60000));
        // Its record of an unfinished change, if it made one, is settled by the next command.
        QMap<QString, QByteArray> expected{{"small.bin", small}};
        const ProgramRun listing = cli({"ls", "/"});
        QCOMPARE(listing.exitCode, 0);
        if (listing.out.contains(QStringLiteral("big.bin")))
            expected.insert(QStringLiteral("big.bin"), big);
        verifyVolume(expected);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProxyProcess> m_proxy;
};

QTEST_GUILESS_MAIN(SharingTest)
#include "sharing_test.moc"
