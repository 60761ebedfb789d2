// How the device uses the link, counted by the cartridge behind a real proxy: one mount per
// action, one table write for a multi-delete, long reads, and a caller that keeps running (and
// can cancel) while the link does not answer.
#include "proxyprocess.h"
#include "romfsdevice.h"
#include "tcp.h"

#include "romfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

constexpr quint32 FlashSize = 8u * 1024 * 1024;
constexpr quint32 VolumeStart = 0x10000;
// The link's limit for a stalled reply in the stall test.
constexpr int LimitMs = 1000;

// What the cartridge was asked, as the test proxy writes it out at every command.
struct Counters {
    QMap<QString, quint64> figures;
    QMap<quint32, quint64> erasesAt;
    QMap<quint32, quint64> readsAt;
};

Counters readCounters(const QString &path)
{
    Counters counters;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            counters.figures[QString::fromLatin1(words[0])] = words[1].toULongLong();
        else if (words.size() == 3 && words[0] == "erase_at")
            counters.erasesAt[words[1].toUInt()] = words[2].toULongLong();
        else if (words.size() == 3 && words[0] == "read_at")
            counters.readsAt[words[1].toUInt()] = words[2].toULongLong();
    }
    return counters;
}

QByteArray pattern(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

} // namespace

class LinkUseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ProxyProcess> m_proxy;
    std::unique_ptr<RomfsDevice> m_device;
    quint64 m_tablesOffset = 0;
    quint64 m_tablesBytes = 0;

    QString local(const QString &name) const { return m_dir.filePath(name); }
    QString countersPath() const { return local(QStringLiteral("counters")); }
    RomfsDevice &device() { return *m_device; }

    // Counts since the last call: what one action asked of the cartridge.
    Counters m_last;
    Counters sinceLast()
    {
        // The switch back at the end of a call writes the counts out; a command of our own
        // makes sure the last one is in.
        device().reboot();
        const Counters now = readCounters(countersPath());
        Counters delta;
        for (auto it = now.figures.begin(); it != now.figures.end(); ++it)
            delta.figures[it.key()] = it.value() - m_last.figures.value(it.key());
        for (auto it = now.erasesAt.begin(); it != now.erasesAt.end(); ++it)
            if (it.value() > m_last.erasesAt.value(it.key()))
                delta.erasesAt[it.key()] = it.value() - m_last.erasesAt.value(it.key());
        for (auto it = now.readsAt.begin(); it != now.readsAt.end(); ++it)
            if (it.value() > m_last.readsAt.value(it.key()))
                delta.readsAt[it.key()] = it.value() - m_last.readsAt.value(it.key());
        m_last = now;
        return delta;
    }
    quint64 mounts(const Counters &c) const { return c.readsAt.value(quint32(m_tablesOffset)); }
    bool isTableSector(quint32 offset) const
    {
        return offset >= m_tablesOffset && offset < m_tablesOffset + m_tablesBytes;
    }
    quint64 tableErases(const Counters &c) const
    {
        quint64 n = 0;
        for (auto it = c.erasesAt.begin(); it != c.erasesAt.end(); ++it)
            n += isTableSector(it.key()) ? it.value() : 0;
        return n;
    }

    void upload(const QString &remote, int size)
    {
        const QString path = local(QStringLiteral("up.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pattern(size));
        file.close();
        QString error;
        QVERIFY2(device().uploadFile(path, remote, false, -1, &error), qPrintable(error));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        uint32_t mapSize = 0, listSize = 0;
        romfs_get_buffers_sizes(FlashSize, &mapSize, &listSize);
        m_tablesOffset = romfs_tables_offset(VolumeStart);
        m_tablesBytes = quint64(mapSize) + listSize;
    }

    void init()
    {
        QFile::remove(local(QStringLiteral("cart.img")));
        m_proxy = std::make_unique<ProxyProcess>(ProxyProcess::Program::Testing);
        QVERIFY2(m_proxy->start(local(QStringLiteral("cart.img")),
                                {QStringLiteral("--size"), QString::number(FlashSize), QStringLiteral("--start"),
                                 QString::number(VolumeStart), QStringLiteral("--counters"), countersPath()}),
                 qPrintable(m_proxy->errorText()));
        m_device = std::make_unique<RomfsDevice>();
        QVERIFY2(device().connectRemote(QHostAddress::LocalHost, m_proxy->port()), qPrintable(device().lastError()));
        QVERIFY(device().format());
        m_last = {};
        sinceLast();
    }

    void cleanup()
    {
        if (m_proxy && m_proxy->processId() > 0)
            ::kill(pid_t(m_proxy->processId()), SIGCONT);
        tcp_set_time_limits(0, 0);
        m_device.reset();
        m_proxy.reset();
    }

    // One user action reads the tables once: the listing and the figures that follow a command
    // come from the same mount.
    void oneMountPerAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expectedMounts");
        QTest::newRow("listing with usage") << "list" << 1;
        QTest::newRow("new folder and reload") << "mkdir" << 1;
        QTest::newRow("upload and reload") << "upload" << 1;
        QTest::newRow("multi-delete and reload") << "delete" << 1;
        QTest::newRow("a failed command is mounted afresh for the reload") << "failed" << 2;
        QTest::newRow("calls outside an action mount each") << "separate" << 2;
    }

    void oneMountPerAction()
    {
        QFETCH(QString, action);
        QFETCH(int, expectedMounts);
        upload(QStringLiteral("/a.bin"), 5000);
        upload(QStringLiteral("/b.bin"), 5000);
        sinceLast();

        QList<RomfsEntry> entries;
        VolumeUsage usage;
        QString error;
        if (action == "separate") {
            QVERIFY(!device().list(QStringLiteral("/")).isEmpty());
            QVERIFY(device().volumeUsage(&usage));
        } else {
            RomfsDevice::ActionScope scope(device());
            if (action == "mkdir")
                QVERIFY(device().makeDirectory(QStringLiteral("/new")));
            else if (action == "upload")
                upload(QStringLiteral("/c.bin"), 3 * 4096);
            else if (action == "delete")
                QVERIFY(device().removeEntries({QStringLiteral("/a.bin"), QStringLiteral("/b.bin")}));
            else if (action == "failed") {
                QVERIFY(!device().makeDirectory(QStringLiteral("/a.bin")));
                // Refused by the volume, with the link in good health.
                QVERIFY(!device().linkLost());
            }
            QVERIFY2(device().listWithUsage(QStringLiteral("/"), &entries, &usage, &error), qPrintable(error));
        }
        const Counters used = sinceLast();
        QCOMPARE(mounts(used), quint64(expectedMounts));
        // The flash is switched over once an action, and the tables come in one request.
        QCOMPARE(used.figures.value(QStringLiteral("spi_switches")), quint64(action == "separate" ? 2 : 1));
        if (action != "separate")
            QVERIFY(usage.entriesFree > 0);
    }

    // Deleting many entries writes the tables once: each changed table sector is erased once.
    void multiDeleteIsOneTableWrite()
    {
        QStringList paths;
        for (int i = 0; i < 20; ++i) {
            paths << QStringLiteral("/dir/f%1.bin").arg(i);
            upload(paths.last(), 100);
        }
        sinceLast();
        QVERIFY(device().removeEntries(paths));
        const Counters together = sinceLast();
        QVERIFY(tableErases(together) >= 1);
        for (auto it = together.erasesAt.begin(); it != together.erasesAt.end(); ++it)
            QCOMPARE(it.value(), quint64(1));
        QCOMPARE(tableErases(together), quint64(together.erasesAt.size()));

        // One at a time, the same deletes write the tables every time.
        for (int i = 0; i < 20; ++i)
            upload(paths[i], 100);
        sinceLast();
        for (const QString &path : paths)
            QVERIFY(device().removeEntry(path));
        QVERIFY(tableErases(sinceLast()) >= 20);
    }

    // Over the proxy a file's consecutive sectors come in one request, and the tables in one.
    void readsComeInRuns()
    {
        const int size = 40 * 4096 + 123;
        upload(QStringLiteral("/big.bin"), size);
        sinceLast();
        QString error;
        QVERIFY2(device().downloadFile(QStringLiteral("/big.bin"), local(QStringLiteral("down.bin")), &error),
                 qPrintable(error));
        const Counters used = sinceLast();
        QCOMPARE(used.figures.value(QStringLiteral("reads")), quint64(2));
        QCOMPARE(mounts(used), quint64(1));
        QCOMPARE(used.figures.value(QStringLiteral("read_bytes")), m_tablesBytes + 41 * 4096);
        QFile down(local(QStringLiteral("down.bin")));
        QVERIFY(down.open(QIODevice::ReadOnly));
        QCOMPARE(down.readAll(), pattern(size));
    }

    // A proxy that stops answering: the caller's timers keep firing and Cancel ends the wait at
    // once. A reply that has not begun may be a turn behind another program's operation, so the
    // wait outlasts the link's limit for a stall (which still ends a reply that stops halfway).
    void aStalledLinkKeepsTheCallerRunning_data()
    {
        QTest::addColumn<int>("cancelAfterMs");
        QTest::newRow("canceled at once") << 500;
        QTest::newRow("waiting for a turn past the link's limit") << 3 * LimitMs;
    }

    void aStalledLinkKeepsTheCallerRunning()
    {
        QFETCH(int, cancelAfterMs);
        tcp_set_time_limits(0, LimitMs);
        QCOMPARE(::kill(pid_t(m_proxy->processId()), SIGSTOP), 0);

        int ticks = 0;
        QTimer ticker;
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (ticks++ > 0)
                longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.start();
        });
        ticker.start(10);
        QTimer::singleShot(cancelAfterMs, this, [this] { device().requestCancel(); });

        QElapsedTimer clock;
        clock.start();
        QString error;
        QVERIFY(!device().listWithUsage(QStringLiteral("/"), nullptr, nullptr, &error));
        const qint64 took = clock.elapsed();
        ticker.stop();
        qInfo() << "failed after" << took << "ms with" << error << "; timer ticks" << ticks << "longest gap"
                << longestGap << "ms";
        QVERIFY(!error.isEmpty());
        QVERIFY(device().linkLost());
        QVERIFY2(took >= cancelAfterMs - 100 && took < cancelAfterMs + 1000, qPrintable(QString::number(took)));
        // The caller's loop ran all along (a generous bound: sanitizers and a busy machine).
        QVERIFY(ticks >= took / 10 / 4);
        QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));

        // Once the proxy answers again, the next call works.
        QCOMPARE(::kill(pid_t(m_proxy->processId()), SIGCONT), 0);
        QVERIFY2(device().listWithUsage(QStringLiteral("/"), nullptr, nullptr, &error), qPrintable(error));
        QVERIFY(!device().linkLost());
    }
};

QTEST_GUILESS_MAIN(LinkUseTest)
#include "linkuse_test.moc"
