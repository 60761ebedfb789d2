// The flashkeep-proxy program, driven byte by byte over its socket: malformed and truncated
// requests, clients that vanish mid-request, clients taking turns, persistence, the default
// volume start, memory while opening an image; and the test-only flashkeep-proxy-testing with
// its faults.

#include "proxyprocess.h"
#include "romfsdevice.h"
#include "tcp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <thread>

namespace {

// Erase and write unit the tests use. The malformed-request rows show that a write whose length is
// not exactly 4096 bytes makes the proxy close the connection.
constexpr int Sector = 4096;
// 256 KiB, which is 262144 bytes, matching the "256K" in SmallFlash. A fresh image is this many
// bytes of 0xff.
constexpr int FlashSize = 256 * 1024;
// A 64K start is 0x10000. The info reply shows it as "00010000" and the flash size as "00040000".
const QStringList SmallFlash{"--size", "256K", "--start", "64K"};

// Builds expected replies from readable hex. Adjacent string literals join into one text, so
// "5432" "00000000" gives 6 bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A 10-byte sector request: a big-endian 16-bit kind at byte 0, a 32-bit offset at byte 2 and a
// 32-bit length at byte 6. The kinds used here are 1 erase, 2 read and 3 write. For example,
// header(2, 0x10000, 16) gives 0002 00010000 00000010.
QByteArray header(quint16 kind, quint32 offset, quint32 length)
{
    QByteArray bytes(10, '\0');
    qToBigEndian<quint16>(kind, bytes.data());
    qToBigEndian<quint32>(offset, bytes.data() + 2);
    qToBigEndian<quint32>(length, bytes.data() + 6);
    return bytes;
}

// An 8-byte command: the first two bytes stay zero and the code sits big-endian in bytes 2–3. So
// command(0x2345) begins 00 00 23 45, which is the "half a command" row.
QByteArray command(quint16 code)
{
    QByteArray bytes(8, '\0');
    qToBigEndian<quint16>(code, bytes.data() + 2);
    return bytes;
}

// Deterministic bytes that differ by seed. The i / 251 term shifts the 7-step sequence every 251
// bytes, so the bytes do not simply repeat every 256. With seed 1: byte 0 is 1, byte 1 is 8, byte
// 251 is char(1 + 1757 + 1).
QByteArray pattern(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7 + i / 251);
    return data;
}

// A raw protocol client over the link library.
class Client
{
public:
    // Connects to the proxy on loopback. m_link stays null when the connection fails, and ok()
    // reports that.
    explicit Client(quint16 port) : m_link(tcp_open(TCP_CLIENT, "127.0.0.1", port, 0)) {}
    // Destroying a Client ends its connection. The tests end a scope to make a client vanish
    // mid-request.
    ~Client() { tcp_close(m_link); }
    bool ok() const { return m_link != nullptr; }

    // True only when tcp_write reports the whole buffer as written.
    bool send(const QByteArray &bytes) { return tcp_write(m_link, bytes.constData(), int(bytes.size())) == bytes.size(); }
    // Exactly COUNT bytes, or fewer when the proxy closes the connection first.
    QByteArray take(int count)
    {
        // Reads until COUNT bytes have arrived. tcp_read may return fewer per call, so the loop
        // accumulates them.
        QByteArray bytes(count, '\0');
        int got = 0;
        while (got < count) {
            const int n = tcp_read(m_link, bytes.data() + got, count - got);
            // Zero or a negative count ends the wait: the proxy closed, or the read failed.
            if (n <= 0)
                break;
            got += n;
        }
        // Shortens the result to the bytes that actually came. An empty result means nothing
        // arrived at all.
        bytes.truncate(got);
        return bytes;
    }
    // The proxy has closed this connection (or reset it).
    bool closedByProxy()
    {
        char byte;
        // Any byte that does arrive makes this false.
        return tcp_read(m_link, &byte, 1) <= 0;
    }

    // A command reply is 14 bytes: 2 bytes of marker and three 32-bit words. The result is empty
    // when the send fails.
    QByteArray ack(quint16 code) { return send(command(code)) ? take(14) : QByteArray(); }
    // Erase carries length 0 and is answered by one status byte.
    QByteArray erase(quint32 offset) { return send(header(1, offset, 0)) ? take(1) : QByteArray(); }
    QByteArray write(quint32 offset, const QByteArray &data)
    {
        // Header and data go out in one send, with the header's length set to the data size.
        return send(header(3, offset, quint32(data.size())) + data) ? take(1) : QByteArray();
    }
    QByteArray read(quint32 offset, quint32 length)
    {
        // A read's reply is the data alone, with no status byte. So a read the proxy will not
        // serve can only end the connection, as aRefusedReadClosesTheConnection expects.
        return send(header(2, offset, length)) ? take(int(length)) : QByteArray();
    }

private:
    // Owned by this Client and closed in its destructor.
    tcp_connection *m_link;
};

// Accepted command: the marker 5432 and zero words. The info reply for 0x2345 has the same shape
// and carries start, size and firmware in its words. Refused commands start 0001 instead of 5432.
const QByteArray AckOk = hex("5432" "00000000" "00000000" "00000000");
// Status byte for an accepted erase or write.
const QByteArray StatusOk = hex("01");
// Status byte for a refused erase or write. The connection stays open after it.
const QByteArray StatusFailed = hex("00");

using Program = ProxyProcess::Program;

// The highest resident set size of a running process so far, in KiB; -1 when unknown.
qint64 residentPeakKib(qint64 pid)
{
    // Linux's per-process status file. When it cannot be opened the result is -1.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmHWM:   12345 kB". mid(6) and trim give "12345 kB", and the first
        // word is 12345. A missing line gives -1, and an unparsable number gives 0, which the
        // caller's > 0 check rejects.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// Lets Program be a column type in QTest data tables.
Q_DECLARE_METATYPE(ProxyProcess::Program)

class ProxyProgramTest : public QObject
{
    Q_OBJECT

private:
    // Each test uses the same file name. init() deletes it first, so every test begins without an
    // image.
    QString imagePath() const { return m_dir.filePath(QStringLiteral("cart.img")); }
    QByteArray imageBytes() const
    {
        QFile file(imagePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The default is SmallFlash; {} leaves every choice to the proxy's own defaults. The error
    // text is logged so a failed QVERIFY shows why the start failed.
    bool startProxy(const QStringList &extra = SmallFlash)
    {
        const bool started = m_proxy.start(imagePath(), extra);
        if (!started)
            qWarning() << m_proxy.errorText();
        return started;
    }
    // The test-only proxy, with faults.
    bool startFaultyProxy(const QStringList &faults)
    {
        // Faults are appended to SmallFlash, so the faulty proxy always runs the 256 KiB flash
        // with its volume at 64K.
        const bool started = m_faulty.start(imagePath(), SmallFlash + faults);
        if (!started)
            qWarning() << m_faulty.errorText();
        return started;
    }
    // Runs PROGRAM with ARGS in the test's folder to its end; false when it did not end in time.
    bool runToEnd(Program program, const QStringList &args, QProcess *process)
    {
        // Relative paths such as "x.img" resolve in the test folder, which lets
        // commandLineFailures check that no image was left there.
        process->setWorkingDirectory(m_dir.path());
        process->start(ProxyProcess::programPath(program), args);
        // Waits up to 10 s. False means the process did not finish in that time.
        return process->waitForFinished(10000);
    }

    // One temporary folder for the whole test object, removed when the object goes away.
    QTemporaryDir m_dir;
    ProxyProcess m_proxy;
    // Runs the test-only program, which accepts the fault options.
    ProxyProcess m_faulty{Program::Testing};

private slots:
    void init()
    {
        // With no file present, the next proxy creates a fresh, all-0xff image.
        QFile::remove(imagePath());
        // Set per test and put back to 0, 0 in cleanup.
        tcp_set_time_limits(0, 10000);
    }
    void cleanup()
    {
        // Both proxies are stopped after every test, including one that failed midway, so the next
        // test starts from its own process.
        m_proxy.stop();
        m_faulty.stop();
        tcp_set_time_limits(0, 0);
    }

    void newImageIsBlankAndInfoCarriesTheOptions()
    {
        // --firmware 2.7 reaches the info reply's last word as 0x0207.
        QVERIFY(startProxy({"--size", "256K", "--start", "64K", "--firmware", "2.7"}));
        // A new image is created at --size and filled with 0xff.
        QCOMPARE(imageBytes(), QByteArray(FlashSize, '\xff'));
        Client client(m_proxy.port());
        QVERIFY(client.ok());
        // Info reply: start 0x10000 (64 KiB), size 0x40000 (256 KiB), firmware 0x0207.
        QCOMPARE(client.ack(0x2345), hex("5432" "00010000" "00040000" "00000207"));
    }

    void defaultsAreSixtyFourMebibytesAtOneMebibyteVersionOnePointThree()
    {
        // Passing {} drops SmallFlash, so size, start and firmware all take the proxy's defaults.
        QVERIFY(startProxy({}));
        Client client(m_proxy.port());
        // Defaults: start 0x00100000 (1 MiB), size 0x04000000 (64 MiB), firmware 0x0103 (1.3).
        QCOMPARE(client.ack(0x2345), hex("5432" "00100000" "04000000" "00000103"));
        QCOMPARE(QFileInfo(imagePath()).size(), qint64(64 * 1024 * 1024));
    }

    void sectorOperationsAndModes()
    {
        QVERIFY(startProxy());
        Client client(m_proxy.port());
        const QByteArray data = pattern(Sector, 1);
        // Quad mode: changes are refused, reads still served.
        QCOMPARE(client.erase(0x10000), StatusFailed);
        QCOMPARE(client.write(0x10000, data), StatusFailed);
        QCOMPARE(client.read(0, 4), QByteArray(4, '\xff'));
        // 0x234C switches to the mode in which changes are accepted; 0x234D switches back.
        QCOMPARE(client.ack(0x234C), AckOk);
        QCOMPARE(client.erase(0x10000), StatusOk);
        QCOMPARE(client.write(0x10000, data), StatusOk);
        QCOMPARE(client.read(0x10000, Sector), data);
        QCOMPARE(client.read(0x10000 + 100, 10), data.mid(100, 10));
        // A zero-length read returns nothing and does not end the connection, since the next
        // command is still answered.
        QCOMPARE(client.read(0x10000, 0), QByteArray());
        QCOMPARE(client.ack(0x234D), AckOk);
        // Commands the proxy has no use for are refused, not fatal.
        QCOMPARE(client.ack(0x2348), hex("0001" "00000000" "00000000" "00000000"));
        QCOMPARE(client.ack(0x234F), AckOk);
    }

    void malformedRequestsNeverTouchTheImage_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");  // empty: the proxy closes the connection
        const QByteArray sector = pattern(Sector, 9);
        // A kind the proxy does not know ends the connection; erase is 1, read 2, write 3.
        QTest::newRow("unknown kind") << header(4, 0, 0) << QByteArray();
        // Only two bytes are sent, so the connection must close on the kind alone, without the
        // rest of a header.
        QTest::newRow("kind ffff") << hex("ffff") << QByteArray();
        // Writes of 4095, 8192 or 0 bytes all close the connection: a write must be exactly one
        // sector.
        QTest::newRow("short write") << header(3, 0x10000, 4095) + sector.left(4095) << QByteArray();
        QTest::newRow("long write") << header(3, 0x10000, 8192) + sector + sector << QByteArray();
        QTest::newRow("empty write") << header(3, 0x10000, 0) << QByteArray();
        QTest::newRow("huge read") << header(2, 0, 0x80000000u) << QByteArray();
        // FlashSize - 10 + 11 reaches one byte past the end.
        QTest::newRow("read over the end") << header(2, FlashSize - 10, 11) << QByteArray();
        // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, yet the read is still refused.
        QTest::newRow("read far out") << header(2, 0xFFFFFFFFu, 2) << QByteArray();
        // Badly placed erases and writes of the right length get status 0 and keep the connection.
        QTest::newRow("misaligned erase") << header(1, 0x10001, 0) << StatusFailed;
        QTest::newRow("erase at the end") << header(1, FlashSize, 0) << StatusFailed;
        QTest::newRow("erase far out") << header(1, 0xFFFFF000u, 0) << StatusFailed;
        QTest::newRow("write at the end") << header(3, FlashSize, Sector) + sector << StatusFailed;
        QTest::newRow("misaligned write") << header(3, 0x10800, Sector) + sector << StatusFailed;
        // 0xFFFFF000 + 4096 wraps to 0 in 32 bits, yet the write is still refused.
        QTest::newRow("write wrapping around") << header(3, 0xFFFFF000u, Sector) + sector << StatusFailed;
    }
    void malformedRequestsNeverTouchTheImage()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QVERIFY(startProxy());
        {
            Client client(m_proxy.port());
            // Changes are first allowed, so any refusal comes from the request itself and not from
            // the mode.
            QCOMPARE(client.ack(0x234C), AckOk);
            QVERIFY(client.send(request));
            if (reply.isEmpty()) {
                QVERIFY(client.closedByProxy());
            } else {
                QCOMPARE(client.take(reply.size()), reply);
                // After a status reply, the same connection still takes commands.
                QCOMPARE(client.ack(0x234D), AckOk);  // the connection carries on
            }
        }
        // The proxy is still there for the next client.
        Client next(m_proxy.port());
        // The proxy survived the bad request and serves a new client.
        QCOMPARE(next.ack(0x2345).left(2), hex("5432"));
        m_proxy.stop();
        // A clean stop exits with 0.
        QCOMPARE(m_proxy.exitCode(), 0);
        // All 0xff: no malformed request changed a byte of the image.
        QCOMPARE(imageBytes(), QByteArray(FlashSize, '\xff'));
    }

    void truncatedRequestsAndVanishingClients_data()
    {
        QTest::addColumn<QByteArray>("partial");
        // Each row stops at a different stage: inside the kind, the command, the header, before
        // the data, in the data, and one byte short.
        QTest::newRow("half a kind") << hex("00");
        QTest::newRow("half a command") << hex("00002345");
        QTest::newRow("half a header") << header(1, 0x10000, 0).left(6);
        QTest::newRow("write without data") << header(3, 0x10000, Sector);
        QTest::newRow("write cut short") << header(3, 0x10000, Sector) + pattern(1000, 3);
        QTest::newRow("write one byte short") << header(3, 0x10000, Sector) + pattern(Sector - 1, 3);
    }
    void truncatedRequestsAndVanishingClients()
    {
        QFETCH(QByteArray, partial);
        QVERIFY(startProxy());
        {
            Client client(m_proxy.port());
            QCOMPARE(client.ack(0x234C), AckOk);
            // The client leaves after switching with 0x234C but without sending 0x234D.
            QVERIFY(client.send(partial));
        }  // gone in the middle of its request
        Client next(m_proxy.port());
        // A new client can switch modes right away, so the vanished client's hold was released
        // when it left.
        QCOMPARE(next.ack(0x234C), AckOk);
        // The partial write left the sector erased.
        QCOMPARE(next.read(0x10000, Sector), QByteArray(Sector, '\xff'));
        m_proxy.stop();
        QCOMPARE(imageBytes(), QByteArray(FlashSize, '\xff'));
    }

    void imageStaysByteExactAcrossRestarts()
    {
        QVERIFY(startProxy());
        QByteArray expected(FlashSize, '\xff');
        {
            Client client(m_proxy.port());
            QCOMPARE(client.ack(0x234C), AckOk);
            for (int i = 0; i < 5; ++i) {
                // i = 0..4 gives sectors 0, 11, 22, 33 and 44 of the 64: offsets 0, 0xB000,
                // 0x16000, 0x21000 and 0x2C000. Sector 0 lies below the 64K start and is still
                // accepted.
                const quint32 offset = quint32((i * 11 % 64) * Sector);
                const QByteArray data = pattern(Sector, i + 40);
                QCOMPARE(client.erase(offset), StatusOk);
                QCOMPARE(client.write(offset, data), StatusOk);
                // Mirrors each accepted write in the expected image.
                expected.replace(int(offset), Sector, data);
            }
            QCOMPARE(client.ack(0x234D), AckOk);
        }
        m_proxy.stop();
        QCOMPARE(m_proxy.exitCode(), 0);
        // After a clean stop the file holds exactly the writes.
        QCOMPARE(imageBytes(), expected);

        // No --size is given, so the size comes from the existing 256 KiB file. The firmware falls
        // back to 1.3.
        QVERIFY(startProxy({"--start", "64K"}));  // an existing image keeps its size
        Client client(m_proxy.port());
        QCOMPARE(client.ack(0x2345), hex("5432" "00010000" "00040000" "00000103"));
        QCOMPARE(client.ack(0x234C), AckOk);
        QByteArray back;
        // 64 reads of one sector each, covering the whole flash.
        for (quint32 offset = 0; offset < FlashSize; offset += Sector)
            back += client.read(offset, Sector);
        QCOMPARE(back, expected);
    }

    void imageIsWrittenOutWhenAClientLeavesAndOnSigint()
    {
        QVERIFY(startProxy());
        const QByteArray data = pattern(Sector, 77);
        {
            Client client(m_proxy.port());
            QCOMPARE(client.ack(0x234C), AckOk);
            QCOMPARE(client.erase(0x20000), StatusOk);
            QCOMPARE(client.write(0x20000, data), StatusOk);
        }
        // The client is gone: the image is on disk while the proxy still runs.
        QTRY_COMPARE(imageBytes().mid(0x20000, Sector), data);

        Client client(m_proxy.port());
        QCOMPARE(client.ack(0x234C), AckOk);
        QCOMPARE(client.erase(0x30000), StatusOk);
        QCOMPARE(client.write(0x30000, data), StatusOk);
        // Interrupted while the client is still connected.
        ::kill(pid_t(m_proxy.processId()), SIGINT);
        QVERIFY(m_proxy.waitForExit(10000));
        QCOMPARE(m_proxy.exitCode(), 0);
        QCOMPARE(imageBytes().mid(0x30000, Sector), data);
    }

    void aPausingClientsChangesSurviveAKilledProxy()
    {
        QVERIFY(startProxy());
        const QByteArray data = pattern(Sector, 91);
        Client client(m_proxy.port());
        QCOMPARE(client.ack(0x234C), AckOk);
        QCOMPARE(client.erase(0x28000), StatusOk);
        QCOMPARE(client.write(0x28000, data), StatusOk);
        // Still connected, just quiet for a moment.
        QTRY_COMPARE_WITH_TIMEOUT(imageBytes().mid(0x28000, Sector), data, 10000);
        ::kill(pid_t(m_proxy.processId()), SIGKILL);
        QVERIFY(m_proxy.waitForExit(10000));
        QCOMPARE(imageBytes().mid(0x28000, Sector), data);
        // The killed proxy left the file at its full size.
        QCOMPARE(imageBytes().size(), FlashSize);
    }

    // The flash is the first client's from its switch to SPI mode to its switch back; a second
    // client's request waits meanwhile, and is served, not refused.
    void secondClientWaitsForTheFirstsOperation()
    {
        // --verbose makes the proxy log each operation's end to stderr, which the check below
        // counts.
        QVERIFY(startProxy(SmallFlash + QStringList{"--verbose"}));
        Client first(m_proxy.port());
        QCOMPARE(first.ack(0x234C), AckOk);
        Client second(m_proxy.port());
        // Only sent, not read. The reply is held while the first client has the flash switched.
        QVERIFY(second.send(command(0x234C)));
        const QByteArray data = pattern(Sector, 17);
        QCOMPARE(first.erase(0x20000), StatusOk);
        QCOMPARE(first.write(0x20000, data), StatusOk);
        QCOMPARE(first.ack(0x234D), AckOk);
        // The second client's switch is answered only after the first switched back.
        QCOMPARE(second.take(14), AckOk);
        // The second one's operation sees the first one's change.
        QCOMPARE(second.read(0x20000, Sector), data);
        QCOMPARE(second.ack(0x234D), AckOk);
        // One "ended after" line per operation, two in all. Polled because stderr is collected as
        // it comes.
        QTRY_VERIFY(m_proxy.errorOutput().count(QStringLiteral("ended after")) == 2);
        // The waiting client was held, never refused.
        QVERIFY(!m_proxy.errorOutput().contains(QStringLiteral("turned away")));
    }

    void refusesTheNthSectorOperation()
    {
        // Sector operations are counted across kinds: the erase is the first, so the second, a
        // write, is refused. The third goes through.
        QVERIFY(startFaultyProxy(QStringList{"--refuse-sector-op", "2"}));
        Client client(m_faulty.port());
        QCOMPARE(client.ack(0x234C), AckOk);
        const QByteArray data = pattern(Sector, 5);
        QCOMPARE(client.erase(0x10000), StatusOk);
        QCOMPARE(client.write(0x10000, data), StatusFailed);
        QCOMPARE(client.write(0x10000, data), StatusOk);
        QCOMPARE(client.read(0x10000, 16), data.left(16));
    }

    void aRefusedReadClosesTheConnection()
    {
        // The read is the first sector operation. A read has no status byte, so its refusal closes
        // the connection. No 0x234C is needed, since reads are served in either mode.
        QVERIFY(startFaultyProxy(QStringList{"--refuse-sector-op", "1"}));
        Client client(m_faulty.port());
        QVERIFY(client.send(header(2, 0, 16)));
        QVERIFY(client.closedByProxy());
    }

    void dropsTheNthRequest()
    {
        // The third request gets no reply. Here that is the second 0x2345, so take() returns
        // empty.
        QVERIFY(startFaultyProxy(QStringList{"--drop-at-request", "3"}));
        {
            Client client(m_faulty.port());
            QCOMPARE(client.ack(0x2345).left(2), hex("5432"));
            QCOMPARE(client.ack(0x234C), AckOk);
            QCOMPARE(client.ack(0x2345), QByteArray());
        }
        Client again(m_faulty.port());
        // The dropped request did not stop the proxy; a new client is answered.
        QCOMPARE(again.ack(0x234D), AckOk);
    }

    void refusesCommandsAsAsked()
    {
        // "0x234C:2" refuses only the second 0x234C. A bare "0x234F" refuses every 0x234F.
        QVERIFY(startFaultyProxy(QStringList{"--refuse-command", "0x234C:2", "--refuse-command", "0x234F"}));
        Client client(m_faulty.port());
        const QByteArray refused = hex("0001" "00000000" "00000000" "00000000");
        QCOMPARE(client.ack(0x234C), AckOk);
        QCOMPARE(client.ack(0x234C), refused);
        QCOMPARE(client.ack(0x234C), AckOk);
        QCOMPARE(client.ack(0x234F), refused);
        QCOMPARE(client.ack(0x234F), refused);
    }

    void delaysEachKindOfOperation()
    {
        // Three delays, one per kind of sector operation. The timings below show the 400 ms falls
        // on the write only.
        QVERIFY(startProxy(SmallFlash + QStringList{"--delay-ms", "0,400,0"}));
        Client client(m_proxy.port());
        QCOMPARE(client.ack(0x234C), AckOk);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(client.erase(0x10000), StatusOk);
        QCOMPARE(client.read(0x10000, 16), QByteArray(16, '\xff'));
        // Erase and read together stay under the write's delay.
        QVERIFY(timer.elapsed() < 400);
        timer.restart();
        QCOMPARE(client.write(0x10000, pattern(Sector, 0)), StatusOk);
        QVERIFY(timer.elapsed() >= 400);
    }

    void warnsWhenListeningBeyondLoopback()
    {
        // Port 0 lets the system pick the port, which port() reports.
        QVERIFY(startProxy(SmallFlash + QStringList{"--listen", "0.0.0.0:0"}));
        // The warning names the address; polled because stderr arrives asynchronously.
        QTRY_VERIFY(m_proxy.errorOutput().contains(QStringLiteral("warning: listening on 0.0.0.0:")));
        Client client(m_proxy.port());
        QCOMPARE(client.ack(0x234C), AckOk);
    }

    void staysQuietOnLoopback()
    {
        QVERIFY(startProxy());
        Client client(m_proxy.port());
        QCOMPARE(client.ack(0x234C), AckOk);
        // On loopback no warning of any kind is printed.
        QVERIFY(!m_proxy.errorOutput().contains(QStringLiteral("warning")));
    }

    void commandLineFailures_data()
    {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const Program shipped = Program::Installed;
        const Program testing = Program::Testing;
        // Every row must exit 2, print nothing on stdout, show its message on stderr and create no
        // x.img.
        QTest::newRow("no cartridge") << shipped << QStringList{} << "give --image PATH or --usb";
        QTest::newRow("unknown option") << shipped << QStringList{"--image", "x.img", "--frobnicate"}
                                        << "unknown option --frobnicate";
        QTest::newRow("delay with usb") << shipped << QStringList{"--usb", "--delay-ms", "1,1,1"}
                                        << "apply to --image only";
        QTest::newRow("start outside the flash")
            << shipped << QStringList{"--image", "x.img", "--size", "1M", "--start", "1M"}
            << "--start must lie inside the flash";
        QTest::newRow("listen without a port") << shipped << QStringList{"--image", "x.img", "--listen", "localhost"}
                                               << "invalid value for --listen: localhost (it needs a port";
        QTest::newRow("listen on a bad port") << shipped << QStringList{"--image", "x.img", "--listen=[::1]:65536"}
                                              << "the port must be a number from 0 to 65535";
        QTest::newRow("bare ipv6 listen") << shipped << QStringList{"--image", "x.img", "--listen", "::1:6464"}
                                          << "invalid value for --listen: ::1:6464";
        QTest::newRow("old version option") << shipped << QStringList{"--image", "x.img", "--version", "1.3"}
                                            << "--firmware X.Y";
        // The shipped proxy knows no fault at all.
        for (const char *fault : {"--refuse-sector-op", "--drop-at-request", "--refuse-command"})
            QTest::newRow(fault) << shipped << QStringList{"--image", "x.img", fault, "1"}
                                 << QStringLiteral("unknown option %1").arg(QLatin1String(fault));
        // The testing program still limits faults to --image.
        QTest::newRow("fault with usb") << testing << QStringList{"--usb", "--drop-at-request", "1"}
                                        << "apply to --image only";
        QTest::newRow("sector op 0") << testing << QStringList{"--image", "x.img", "--refuse-sector-op", "0"}
                                     << "invalid value for --refuse-sector-op: 0";
        QTest::newRow("request 0") << testing << QStringList{"--image", "x.img", "--drop-at-request", "0"}
                                   << "invalid value for --drop-at-request: 0";
        // 0x12345 does not fit the 16-bit command code.
        QTest::newRow("code too big") << testing << QStringList{"--image", "x.img", "--refuse-command", "0x12345"}
                                      << "invalid value for --refuse-command: 0x12345";
        QTest::newRow("occurrence 0") << testing << QStringList{"--image", "x.img", "--refuse-command", "0x234C:0"}
                                      << "invalid value for --refuse-command: 0x234C:0";
        // Only one :N occurrence may follow the code.
        QTest::newRow("two occurrences") << testing
                                         << QStringList{"--image", "x.img", "--refuse-command=0x234C:1:2"}
                                         << "invalid value for --refuse-command: 0x234C:1:2";
    }
    void commandLineFailures()
    {
        QFETCH(Program, program);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess process;
        QVERIFY(runToEnd(program, args, &process));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        const QString printed = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(printed.contains(message), qPrintable(printed));
        // Checked in the folder runToEnd uses as working directory.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.img"))));
    }

    void existingImageOfAnotherSizeIsLeftAlone()
    {
        {
            QFile file(imagePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A 128 KiB image, half the 256K that SmallFlash asks for.
            file.write(QByteArray(128 * 1024, '\x5a'));
        }
        QVERIFY(!m_proxy.start(imagePath(), SmallFlash));
        // 262144 is 256 KiB in bytes; a size clash is refused rather than resized.
        QVERIFY2(m_proxy.errorText().contains(QStringLiteral("not the 262144 that --size asks for")),
                 qPrintable(m_proxy.errorText()));
        // The refused start left the file's contents as they were.
        QCOMPARE(imageBytes(), QByteArray(128 * 1024, '\x5a'));
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        // Text that both programs' help must contain.
        const QStringList everyone{"--image", "--size", "--start", "--firmware", "--delay-ms", "--usb",
                                   "--listen", "--help", "--version", "127.0.0.1:6464", "authentication",
                                   "SIGTERM", "flash"};
        const QStringList faults{"Testing", "--refuse-sector-op", "--drop-at-request", "--refuse-command"};
        // The shipped help must not mention any fault; the testing help shows all of them and
        // "Testing".
        QTest::newRow("shipped") << Program::Installed << "flashkeep-proxy" << everyone << faults;
        QTest::newRow("testing") << Program::Testing << "flashkeep-proxy-testing" << everyone + faults
                                 << QStringList{};
    }
    void helpAndVersion()
    {
        QFETCH(Program, program);
        QFETCH(QString, name);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QProcess help;
        QVERIFY(runToEnd(program, {"--help"}, &help));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
        // Help begins with a usage line naming the program.
        QVERIFY2(text.startsWith(QStringLiteral("Usage: %1 --image PATH").arg(name)), qPrintable(text));
        for (const QString &option : shown)
            QVERIFY2(text.contains(option), qPrintable(option));
        for (const QString &option : hidden)
            QVERIFY2(!text.contains(option), qPrintable(option));

        QProcess version;
        QVERIFY(runToEnd(program, {"--version"}, &version));
        QCOMPARE(version.exitCode(), 0);
        // --version prints the program name, the build's FLASHKEEP_VERSION and a newline.
        QCOMPARE(QString::fromLocal8Bit(version.readAllStandardOutput()),
                 QStringLiteral("%1 %2\n").arg(name, QLatin1String(FLASHKEEP_VERSION)));
    }

    // Without --start the volume begins at 1 MiB when a volume fits behind it, else at 32 KiB;
    // either way the device can format it.
    void defaultStartFitsTheFlash_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<qint64>("existingImage");  // bytes of an image made beforehand, or 0
        QTest::addColumn<quint32>("start");
        // 64K and 1M give 0x8000, 32 KiB. 1032K is 1 MiB plus 8 KiB and still gives 0x8000, while
        // 1036K, 4 KiB more, gives 0x100000. The existing 1 MiB file sets the size and gives
        // 0x8000, and an explicit --start wins.
        QTest::newRow("smallest flash") << QStringList{"--size", "64K"} << qint64(0) << 0x8000u;
        QTest::newRow("1 MiB") << QStringList{"--size", "1M"} << qint64(0) << 0x8000u;
        QTest::newRow("tables but no data behind 1 MiB") << QStringList{"--size", "1032K"} << qint64(0) << 0x8000u;
        QTest::newRow("one data sector behind 1 MiB") << QStringList{"--size", "1036K"} << qint64(0) << 0x100000u;
        QTest::newRow("2 MiB") << QStringList{"--size", "2M"} << qint64(0) << 0x100000u;
        QTest::newRow("existing 1 MiB image") << QStringList{} << qint64(1024 * 1024) << 0x8000u;
        QTest::newRow("explicit start") << QStringList{"--size", "1M", "--start", "0x10000"} << qint64(0) << 0x10000u;
    }
    void defaultStartFitsTheFlash()
    {
        QFETCH(QStringList, args);
        QFETCH(qint64, existingImage);
        QFETCH(quint32, start);
        if (existingImage > 0) {
            QFile file(imagePath());
            // Creates a file of that size, filled with zeros, whose size the proxy takes.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(existingImage));
        }
        QVERIFY(startProxy(args));
        RomfsDevice device;
        // The start comes from the proxy's info reply, through the device layer.
        QVERIFY2(device.connectRemote(QHostAddress::LocalHost, m_proxy.port()), qPrintable(device.lastError()));
        QCOMPARE(device.info().start, start);
        QString error;
        // The volume at that start must format and leave at least one data sector free.
        QVERIFY2(device.format(&error), qPrintable(error));
        // Room for data, too.
        QVERIFY(device.freeSpace(&error) >= ROMFS_SECTOR_SIZE);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Disconnects before cleanup() stops the proxy.
        device.disconnect();
    }

    // The proxy reads and writes its image by the sector: serving a large one, the ends of its
    // flash and a change in its middle, takes no memory of the image's size. (VmHWM of the proxy's
    // own memory: the peak a child reports to wait4 also counts what the forked test process held
    // before the exec.)
    void servingALargeImageTakesNoMemoryOfItsSize()
    {
        // 1 GiB: the proxy would need about this much memory if it held the image.
        constexpr qint64 ImageSize = 1024 * 1024 * 1024;
        {
            QFile file(imagePath());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(ImageSize));  // sparse: no disk used
        }
        QVERIFY(startProxy({}));
        Client client(m_proxy.port());
        // Start 0x00100000 (1 MiB default), size 0x40000000 (1 GiB) taken from the file.
        QCOMPARE(client.ack(0x2345), hex("5432" "00100000" "40000000" "00000103"));
        QCOMPARE(client.ack(0x234C), AckOk);
        // The sparse file reads as zeros: an existing image is served as it is, not as blank
        // flash.
        QCOMPARE(client.read(0, ROMFS_SECTOR_SIZE), QByteArray(ROMFS_SECTOR_SIZE, '\0'));
        // The last sector; 1 GiB still fits a 32-bit offset.
        QCOMPARE(client.read(quint32(ImageSize - ROMFS_SECTOR_SIZE), ROMFS_SECTOR_SIZE), QByteArray(ROMFS_SECTOR_SIZE, '\0'));
        const QByteArray data(ROMFS_SECTOR_SIZE, '\x5A');
        // The middle, at 512 MiB.
        QCOMPARE(client.erase(quint32(ImageSize / 2)), QByteArray(1, '\1'));
        QCOMPARE(client.write(quint32(ImageSize / 2), data), QByteArray(1, '\1'));
        QCOMPARE(client.ack(0x234D), AckOk);
        // Read back after switching modes again.
        QCOMPARE(client.read(quint32(ImageSize / 2), ROMFS_SECTOR_SIZE), data);

        // Taken after every operation, so it covers the whole run.
        const qint64 peakKib = residentPeakKib(m_proxy.processId());
        QVERIFY(peakKib > 0);
        // Well above what the proxy and the sanitizers take by themselves, far below the image.
        const qint64 limitKib = ImageSize / 8 / 1024;
        QVERIFY2(peakKib < limitKib, qPrintable(QStringLiteral("peak %1 KiB, limit %2 KiB").arg(peakKib).arg(limitKib)));
        QFile file(imagePath());
        // The change reached the file at the same offset.
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(ImageSize / 2));
        QCOMPARE(file.read(ROMFS_SECTOR_SIZE), data);
    }
};

QTEST_GUILESS_MAIN(ProxyProgramTest)
#include "proxyprogram_test.moc"
