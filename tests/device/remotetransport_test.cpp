// RemoteTransport byte for byte against a scripted fake proxy in a thread of the test.

#include "linkwait.h"
#include "remotetransport.h"
#include "tcp.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace {

// One accepted connection as a script sees it.
class Peer
{
public:
    // Keeps the link without owning it: FakeProxy::serve closes it once the script has returned,
    // so a script never closes its own connection.
    explicit Peer(tcp_connection *link) : m_link(link) {}

    // Reads exactly COUNT bytes; fewer when the client closes first.
    QByteArray take(int count)
    {
        // tcp_read may hand back fewer bytes than asked, so the loop keeps reading until COUNT
        // bytes are in or a read returns zero or less because the client closed or the read
        // failed.
        QByteArray bytes(count, '\0');
        int got = 0;
        while (got < count) {
            const int n = tcp_read(m_link, bytes.data() + got, count - got);
            if (n <= 0)
                break;
            got += n;
        }
        // Truncating to what arrived lets a script see a short read. Every byte taken is also
        // added to the transcript that FakeProxy keeps for the connection.
        bytes.truncate(got);
        m_received += bytes;
        return bytes;
    }
    // The result of tcp_write is not checked, so a script cannot tell that a send failed; the
    // client side shows it instead.
    void send(const QByteArray &bytes) { tcp_write(m_link, bytes.constData(), int(bytes.size())); }
    // True when the client has closed its end (nothing more arrives).
    bool clientClosed()
    {
        // A byte that does arrive here is read and dropped, not added to received(). Each script
        // calls this only after its last expected request, so it just blocks until the client
        // disconnects.
        char byte;
        return tcp_read(m_link, &byte, 1) <= 0;
    }
    QByteArray received() const { return m_received; }
    const tcp_connection *link() const { return m_link; }
    // Aborts the connection: the client's next send fails instead of being buffered.
    void reset()
    {
        // Linger on with a zero timeout makes the close that follows in serve a reset instead of
        // an orderly shutdown.
        const linger abort{1, 0};
        ::setsockopt(m_link->socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }

private:
    tcp_connection *m_link;
    QByteArray m_received;
};

// Accepts connections one after the other and runs the next script on each; the connection is
// closed when its script returns.
class FakeProxy
{
public:
    using Script = std::function<void(Peer &)>;

    // Port 0 lets the system choose a free port, which tcp_local_port reads back. The thread
    // starts last because serve uses m_server and the scripts.
    explicit FakeProxy(std::vector<Script> scripts) : m_scripts(std::move(scripts))
    {
        m_server = tcp_open(TCP_SERVER, "127.0.0.1", 0, 0);
        m_port = quint16(tcp_local_port(m_server));
        m_thread = std::thread([this] { serve(); });
    }
    // A test that failed early leaves scripts unserved: stop waiting for their clients.
    ~FakeProxy()
    {
        if (m_server)
            ::shutdown(m_server->socket, SHUT_RDWR);
        // After an explicit finish, m_server is already null, so the shutdown is skipped and only
        // the joinable check runs again.
        finish();
    }

    quint16 port() const { return m_port; }

    // Waits for every script to end; afterwards received() and connections() are stable.
    void finish()
    {
        // The join comes before the close because the serving thread may still be blocked in
        // tcp_accept on m_server. m_received is written by that thread without the mutex, so it is
        // read only after this join.
        if (m_thread.joinable())
            m_thread.join();
        tcp_close(m_server);
        m_server = nullptr;
    }
    // One entry is added per served connection, even when the script received nothing, so this
    // counts connections the scripts have finished with.
    int connections() const { return int(m_received.size()); }
    // An index with no connection behind it gives an empty array, not a crash.
    QByteArray received(int connection) const { return m_received.value(connection); }

    // Waits until COUNT connections have been closed by their scripts; false after 10 s.
    bool waitForClosed(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a count that was reached before the wait began, and it also covers
        // spurious wakeups.
        return m_closedChanged.wait_for(lock, std::chrono::seconds(10), [&] { return m_closed >= count; });
    }

private:
    void serve()
    {
        // Scripts are used in order, one per accepted connection, so a client that reconnects
        // after a failure meets the next script.
        for (const Script &script : m_scripts) {
            tcp_connection *link = tcp_accept(m_server);
            // A failed accept, such as after the destructor's shutdown, ends serving and leaves
            // the later scripts unrun.
            if (!link)
                return;
            Peer peer(link);
            script(peer);
            // The link is closed before the count goes up, so waitForClosed returning true means
            // the client's peer really is gone.
            tcp_close(link);
            m_received.append(peer.received());
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_closed;
            m_closedChanged.notify_all();
        }
    }

    std::vector<Script> m_scripts;
    tcp_connection *m_server = nullptr;
    quint16 m_port = 0;
    std::thread m_thread;
    QList<QByteArray> m_received;
    std::mutex m_mutex;
    std::condition_variable m_closedChanged;
    // Guarded by m_mutex; m_closedChanged is notified on each increment.
    int m_closed = 0;
};

QByteArray hex(const char *text)
{
    // Adjacent literals such as "5432" "0010..." join into one string at compile time, so a
    // message can be written field by field.
    return QByteArray::fromHex(text);
}

QByteArray sectorOf(char seed)
{
    // The fill depends on the seed, so sectors made from different seeds differ and a mixed-up
    // buffer shows in a comparison.
    QByteArray data(ROMFS_SECTOR_SIZE, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(seed + i * 13);
    return data;
}

// A port where nothing listens.
quint16 deadPort()
{
    // Listening on port 0 and closing again leaves a port that was just free and now has no
    // listener, so a connect to it is refused.
    tcp_connection *probe = tcp_open(TCP_SERVER, "127.0.0.1", 0, 0);
    const quint16 port = quint16(tcp_local_port(probe));
    tcp_close(probe);
    return port;
}

} // namespace

class RemoteTransportTest : public QObject
{
    Q_OBJECT

private slots:
    // Several tests change the link's time limits; resetting them here keeps one test's limits
    // from carrying into the next.
    void cleanup() { tcp_set_time_limits(0, 0); }

    void infoRequestAndReplyLayout()
    {
        // The script reads the 8-byte request, answers, then holds the connection until the client
        // closes.
        FakeProxy proxy({[](Peer &peer) {
            peer.take(8);
            // A two-byte type and then three four-byte fields, most significant byte first, as the
            // comparisons with 0x00100000, 0x04000000 and 0x0103 below show.
            peer.send(hex("5432" "00100000" "04000000" "00000103"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        ack_header reply{};
        QString error;
        QVERIFY(transport.sendCommand(CMD_INFO, &reply, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(reply.type, quint16(ACK_OK));
        QCOMPARE(reply.start, 0x00100000u);
        QCOMPARE(reply.size, 0x04000000u);
        QCOMPARE(reply.version, 0x0103u);
        // The script is blocked in clientClosed, so without this disconnect finish would wait for
        // the join indefinitely.
        transport.disconnectDevice();
        proxy.finish();
        // The request the proxy saw is compared whole, so a wrong byte order or a wrong length
        // fails here.
        QCOMPARE(proxy.received(0), hex("0000234500000000"));
    }

    void commandCodesTravelBigEndian_data()
    {
        QTest::addColumn<quint16>("command");
        QTest::addColumn<QByteArray>("request");
        // Each command is an 8-byte request, and the whole request is compared, not just the code.
        QTest::newRow("spi") << quint16(CMD_SPI_MODE) << hex("0000234c00000000");
        QTest::newRow("quad") << quint16(CMD_QUAD_MODE) << hex("0000234d00000000");
        QTest::newRow("bootloader") << quint16(CMD_BOOTLOADER) << hex("0000234e00000000");
        QTest::newRow("reboot") << quint16(CMD_REBOOT) << hex("0000234f00000000");
    }
    void commandCodesTravelBigEndian()
    {
        QFETCH(quint16, command);
        QFETCH(QByteArray, request);
        FakeProxy proxy({[](Peer &peer) {
            peer.take(8);
            peer.send(hex("5432" "00000000" "00000000" "00000000"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        // With a null reply pointer, the ack is still read and its type still decides success.
        QVERIFY(transport.sendCommand(command, nullptr));
        transport.disconnectDevice();
        proxy.finish();
        QCOMPARE(proxy.received(0), request);
    }

    void refusalsKeepTheReplyAndTheLink_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<quint16>("type");
        QTest::addColumn<QString>("message");
        // The message shows the type in lowercase hex without padding, for example 0x1 and 0xbeef.
        QTest::newRow("one") << hex("0001" "00000002" "00000003" "00000004") << quint16(1)
                             << QStringLiteral("Remote command failed (0x1)");
        QTest::newRow("beef") << hex("beef" "00000002" "00000003" "00000004") << quint16(0xbeef)
                              << QStringLiteral("Remote command failed (0xbeef)");
        // The success type with its two bytes swapped counts as a refusal, so the type is compared
        // in big-endian order.
        QTest::newRow("byte-swapped ok") << hex("3254" "00000002" "00000003" "00000004")
                                         << quint16(0x3254)
                                         << QStringLiteral("Remote command failed (0x3254)");
    }
    void refusalsKeepTheReplyAndTheLink()
    {
        QFETCH(QByteArray, reply);
        QFETCH(quint16, type);
        QFETCH(QString, message);
        // Two exchanges on one connection: the refusal, then a second command that must still be
        // answered on the same link.
        FakeProxy proxy({[reply](Peer &peer) {
            peer.take(8);
            peer.send(reply);
            peer.take(8);
            peer.send(hex("5432" "00000000" "00000000" "00000000"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        ack_header ack{};
        QString error;
        QVERIFY(!transport.sendCommand(CMD_SPI_MODE, &ack, &error));
        QCOMPARE(error, message);
        QCOMPARE(transport.lastError(), message);
        // A refusal still copies every field of the reply into the caller's ack, not only the
        // type.
        QCOMPARE(ack.type, type);
        QCOMPARE(ack.start, 2u);
        QCOMPARE(ack.size, 3u);
        QCOMPARE(ack.version, 4u);
        // A complete refusal leaves the stream in step: the same connection carries on.
        QVERIFY(transport.isConnected());
        QVERIFY(transport.sendCommand(CMD_QUAD_MODE, nullptr));
        transport.disconnectDevice();
        proxy.finish();
        // One connection proves that the refusal caused no reconnect.
        QCOMPARE(proxy.connections(), 1);
    }

    void nullReplyStillReadsTheWholeAck()
    {
        FakeProxy proxy({[](Peer &peer) {
            peer.take(8);
            // If the transport skipped reading the rest of this refusal, the leftover bytes would
            // be read as the start of the next reply, and ack.size would not be 7.
            peer.send(hex("0005" "11111111" "22222222" "33333333"));
            peer.take(8);
            peer.send(hex("5432" "00000000" "00000007" "00000000"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        QVERIFY(!transport.sendCommand(CMD_REBOOT, nullptr));
        QCOMPARE(transport.lastError(), QStringLiteral("Remote command failed (0x5)"));
        ack_header ack{};
        QVERIFY(transport.sendCommand(CMD_INFO, &ack));
        QCOMPARE(ack.size, 7u);
    }

    void sectorRequestLayouts()
    {
        const QByteArray data = sectorOf(3);
        const QByteArray flash = sectorOf(40).left(100);
        // Sector requests are 10 bytes: a two-byte operation, a four-byte address and a four-byte
        // length, as the expected transcript below spells out. Erase and write get one status byte
        // back; a read gets exactly the bytes it asked for.
        FakeProxy proxy({[flash](Peer &peer) {
            peer.take(10);
            peer.send(hex("01"));
            peer.take(10 + int(ROMFS_SECTOR_SIZE));
            peer.send(hex("ff"));
            peer.take(10);
            peer.send(flash);
            // A zero-length read gets no reply, so the client must not wait for one. The 8 bytes
            // taken next are the quad request, showing the stream stayed in step.
            peer.take(10);  // a read of nothing gets nothing back
            peer.take(8);
            peer.send(hex("5432" "00000000" "00000000" "00000000"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        QVERIFY(transport.eraseSector(0x8000));
        QVERIFY(transport.writeSector(0x8000, reinterpret_cast<const quint8 *>(data.constData())));
        QByteArray buffer(100, '\0');
        QVERIFY(transport.readSector(0x12345, reinterpret_cast<quint8 *>(buffer.data()), 100));
        QCOMPARE(buffer, flash);
        QByteArray untouched(4, 'u');
        QVERIFY(transport.readSector(0x4000, reinterpret_cast<quint8 *>(untouched.data()), 0));
        // The zero-length read must not write into the buffer at all.
        QCOMPARE(untouched, QByteArray(4, 'u'));
        QVERIFY(transport.sendCommand(CMD_QUAD_MODE, nullptr));
        transport.disconnectDevice();
        proxy.finish();

        QByteArray expected = hex("0001" "00008000" "00000000");
        // The write's request carries the sector's bytes straight after its 10-byte header.
        expected += hex("0003" "00008000" "00001000") + data;
        // The read's length field holds the 100 bytes asked for, in hex.
        expected += hex("0002" "00012345" "00000064");
        expected += hex("0002" "00004000" "00000000");
        expected += hex("0000234d00000000");
        QCOMPARE(proxy.received(0), expected);
        QCOMPARE(proxy.connections(), 1);
    }

    void zeroStatusIsARefusal_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("message");
        // Status byte 00 fails the operation; 01, answered next, succeeds on the same connection.
        QTest::newRow("erase") << false << QStringLiteral("Remote erase command failed");
        QTest::newRow("write") << true << QStringLiteral("Remote write command failed");
    }
    void zeroStatusIsARefusal()
    {
        QFETCH(bool, write);
        QFETCH(QString, message);
        const int requestSize = write ? 10 + int(ROMFS_SECTOR_SIZE) : 10;
        FakeProxy proxy({[requestSize](Peer &peer) {
            peer.take(requestSize);
            peer.send(hex("00"));
            peer.take(requestSize);
            peer.send(hex("01"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        const QByteArray data = sectorOf(1);
        auto run = [&](QString *error) {
            return write ? transport.writeSector(0, reinterpret_cast<const quint8 *>(data.constData()), error)
                         : transport.eraseSector(0, error);
        };
        QString error;
        QVERIFY(!run(&error));
        QCOMPARE(error, message);
        QCOMPARE(transport.lastError(), message);
        // Passing no error pointer still works; a later success is not blocked by the earlier
        // refusal.
        QVERIFY(run(nullptr));
        transport.disconnectDevice();
        proxy.finish();
        QCOMPARE(proxy.connections(), 1);
    }

    void refusedConnectionFailsEveryOperation_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ipv4") << QStringLiteral("127.0.0.1");
        QTest::newRow("ipv6") << QStringLiteral("::1");
    }
    void refusedConnectionFailsEveryOperation()
    {
        QFETCH(QString, address);
        const quint16 port = deadPort();
        // The link library's reason follows in brackets.
        const QString message = QStringLiteral("Cannot connect to ROMFS proxy at %1:%2 (connect to %1:%2: Connection refused)")
                                    .arg(address)
                                    .arg(port);
        RemoteTransport transport(QHostAddress(address), port);
        // A full sector, because writeSector sends ROMFS_SECTOR_SIZE bytes from it.
        quint8 sector[ROMFS_SECTOR_SIZE] = {};
        const std::vector<std::function<bool(QString *)>> operations = {
            [&](QString *e) { return transport.connectDevice(e); },
            [&](QString *e) { return transport.sendCommand(CMD_INFO, nullptr, e); },
            [&](QString *e) { return transport.eraseSector(0, e); },
            [&](QString *e) { return transport.writeSector(0, sector, e); },
            [&](QString *e) { return transport.readSector(0, sector, 16, e); },
        };
        // Each operation tries to connect on its own, and each failure leaves the same message, in
        // both the error out-parameter and lastError, and leaves the link down.
        for (const auto &operation : operations) {
            QString error;
            QVERIFY(!operation(&error));
            QCOMPARE(error, message);
            QCOMPARE(transport.lastError(), message);
            QVERIFY(!transport.isConnected());
        }
    }

    void proxyClosingMidReplyGivesReadErrorAndReconnects()
    {
        // The first connection breaks halfway through the ack; the second one serves the command
        // retried after the failure.
        FakeProxy proxy({[](Peer &peer) {
                             peer.take(8);
                             peer.send(hex("5432" "000000"));  // half an ack, then gone
                         },
                         [](Peer &peer) {
                             peer.take(8);
                             peer.send(hex("5432" "00000000" "00000000" "00000000"));
                             peer.clientClosed();
                         }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        // Values that the reply never contains, so any partial copy into the caller's ack would
        // show.
        ack_header ack{0x1111, 0x2222, 0x3333, 0x4444};
        QString error;
        QVERIFY(!transport.sendCommand(CMD_INFO, &ack, &error));
        QCOMPARE(error, QStringLiteral("TCP read error"));
        QCOMPARE(transport.lastError(), QStringLiteral("TCP read error"));
        QCOMPARE(ack.type, quint16(0x1111));  // a partial reply never reaches the caller
        QVERIFY(!transport.isConnected());
        // The next command opens a fresh connection, which the second script serves.
        QVERIFY(transport.sendCommand(CMD_INFO, &ack));
        transport.disconnectDevice();
        proxy.finish();
        QCOMPARE(proxy.connections(), 2);
    }

    void proxyThatStopsAnsweringTimesOut()
    {
        // The script reads the erase request, never answers, and returns only once the client
        // drops the link, which the timeout causes.
        FakeProxy proxy({[](Peer &peer) {
            peer.take(10);
            peer.clientClosed();  // answers nothing, waits for the client to give up
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        // A limit the caller sets holds even for the wait before a reply begins.
        transport.setWaitLimit(300);
        QElapsedTimer timer;
        timer.start();
        QString error;
        QVERIFY(!transport.eraseSector(0, &error));
        QCOMPARE(error, QStringLiteral("TCP read error"));
        // The limit of 300 ms is checked with some slack for timer granularity, showing the call
        // waited for the limit rather than failing at once.
        QVERIFY(timer.elapsed() >= 250);
        QVERIFY(!transport.isConnected());
    }

    // A late byte of an abandoned read must never pass for the status of the next write.
    void staleBytesAfterAFailureAreNeverTakenAsAReply()
    {
        // A limit of 300 ms makes the read give up after the first 4 of its 10 bytes have come.
        tcp_set_time_limits(0, 300);
        std::promise<void> gaveUp, lateBytesSent;
        std::shared_future<void> clientGaveUp = gaveUp.get_future().share();
        std::future<void> lateBytesOut = lateBytesSent.get_future();
        FakeProxy proxy({[&](Peer &peer) {
                             peer.take(10);
                             peer.send(hex("01020304"));
                             // Silent until the client has given up on the rest.
                             clientGaveUp.wait_for(std::chrono::seconds(10));
                             peer.send(hex("010101010101"));  // too late
                             lateBytesSent.set_value();
                             peer.clientClosed();
                         },
                         [](Peer &peer) {
                             peer.take(10 + int(ROMFS_SECTOR_SIZE));
                             peer.send(hex("00"));  // this write failed
                             peer.clientClosed();
                         }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        quint8 buffer[10];
        QString error;
        const bool read = transport.readSector(0, buffer, 10, &error);
        // Released straight after the read returns, whatever the outcome, so the script goes on to
        // send its late bytes.
        gaveUp.set_value();
        QVERIFY(!read);
        QCOMPARE(error, QStringLiteral("TCP read error"));
        // The late bytes are surely on the old connection before the write starts. A write that
        // reused that stream would read 01 as success; the expected failure shows it read the 00
        // from the new connection.
        QCOMPARE(lateBytesOut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        tcp_set_time_limits(0, 10000);  // from here on, only a wrong byte can fail the test
        const QByteArray data = sectorOf(9);
        QVERIFY(!transport.writeSector(0, reinterpret_cast<const quint8 *>(data.constData()), &error));
        QCOMPARE(error, QStringLiteral("Remote write command failed"));
        transport.disconnectDevice();
        proxy.finish();
        QCOMPARE(proxy.connections(), 2);
    }

    // A proxy that serves one operation at a time makes a client wait for its turn, which may
    // be far longer than the link's limit for a stalled reply.
    void aReplyMayStartLateWhileAnotherProgramIsServed()
    {
        // The wait below is three times this limit, so a client that counted the silence before
        // the first reply byte as a stall would already have ended.
        constexpr int LimitMs = 300;
        tcp_set_time_limits(0, LimitMs);
        // Another program's operation: the turn comes when the test says so, once it has seen
        // the client still waiting well past the link's limit.
        std::promise<void> turnCame;
        std::shared_future<void> turn = turnCame.get_future().share();
        FakeProxy proxy({[turn](Peer &peer) {
            peer.take(8);
            turn.wait();
            peer.send(hex("5432" "00000000" "00000000" "00000000"));
            peer.clientClosed();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        QString error;
        std::future<bool> call =
            std::async(std::launch::async, [&] { return transport.sendCommand(CMD_SPI_MODE, nullptr, &error); });
        // A client that took the silence for a stall would end here, after one limit.
        const bool ended = call.wait_for(std::chrono::milliseconds(3 * LimitMs)) == std::future_status::ready;
        // The turn is released before any check, because the future from std::async waits in its
        // destructor for the call; a failed check that left the script blocked would hang the
        // test.
        turnCame.set_value();
        QVERIFY2(!ended, qPrintable(error));
        QVERIFY2(call.get(), qPrintable(error));
        transport.disconnectDevice();
        proxy.finish();
    }

    // A user who set a time limit gets it for every wait, a turn behind another program too:
    // a proxy that stopped answering is told within it, however the link's own limits stand.
    void aLimitTheCallerSetBoundsTheTurnWait()
    {
        constexpr int LimitMs = 300;
        // The link's own limit is a minute, so only the caller's limit set below can end the call
        // within the bound checked here.
        tcp_set_time_limits(0, 60000);
        std::promise<void> released;
        std::shared_future<void> release = released.get_future().share();
        FakeProxy proxy({[release](Peer &peer) {
            peer.take(8);
            release.wait();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        transport.setCallerLimit(LimitMs);
        QString error;
        QElapsedTimer clock;
        clock.start();
        std::future<bool> call =
            std::async(std::launch::async, [&] { return transport.sendCommand(CMD_SPI_MODE, nullptr, &error); });
        const bool ended = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        const qint64 took = clock.elapsed();
        // The script never replies; releasing it after the call ended lets it return, so finish
        // can join.
        released.set_value();
        QVERIFY2(ended, "the call waited on past the caller's limit");
        QVERIFY(!call.get());
        QVERIFY2(took < 10 * LimitMs, qPrintable(QString::number(took)));
        QCOMPARE(error, QStringLiteral("TCP read error"));
        proxy.finish();
        tcp_set_time_limits(0, 0);
    }

    // A proxy from before turn-taking accepts a second client and closes it straight away.
    void aProxyThatTurnsTheClientAwayIsNamed_data()
    {
        QTest::addColumn<int>("how");
        // 0 closes at once, 1 closes after waitForQueued on the link, and 2 resets the connection.
        QTest::newRow("closed before the request") << 0;
        QTest::newRow("closed with the request unread") << 1;
        QTest::newRow("reset") << 2;
    }

    void aProxyThatTurnsTheClientAwayIsNamed()
    {
        QFETCH(int, how);
        std::promise<void> connected;
        std::shared_future<void> clientConnected = connected.get_future().share();
        FakeProxy proxy({[clientConnected, how](Peer &peer) {
            // The script closes only after the client has finished connectDevice, so the open
            // succeeds in every row.
            clientConnected.wait();
            if (how == 1)
                waitForQueued(peer.link(), 8);
            // Zero linger makes the close that follows the script a reset.
            if (how == 2)
                peer.reset();
        }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        const bool opened = transport.connectDevice();
        connected.set_value();
        QVERIFY(opened);
        // Closed with the request unread: the proxy closes while the client waits for a reply.
        if (how != 1)
            QVERIFY(proxy.waitForClosed(1));
        QString error;
        // The first command after the close is where the turn-away shows; the message names the
        // proxy's address and port.
        QVERIFY(!transport.sendCommand(CMD_INFO, nullptr, &error));
        QCOMPARE(error, QStringLiteral("The proxy at 127.0.0.1:%1 is serving another program; try again when it "
                                       "has finished.")
                            .arg(proxy.port()));
        // The link is dropped, so a later call connects again.
        QVERIFY(!transport.isConnected());
        proxy.finish();
    }

    void sendFailureGivesWriteErrorAndReconnects()
    {
        // The reset comes after a first exchange: a proxy that answered has not turned the
        // client away, so its failure is the link's.
        std::promise<void> answered;
        std::shared_future<void> clientAnswered = answered.get_future().share();
        FakeProxy proxy({[clientAnswered](Peer &peer) {
                             peer.take(8);
                             peer.send(hex("5432" "00000000" "00000000" "00000000"));
                             // The reset happens only after the client has its first answer, so
                             // that exchange succeeds.
                             clientAnswered.wait();
                             peer.reset();
                         },
                         [](Peer &peer) {
                             peer.take(8);
                             peer.send(hex("5432" "00000000" "00000000" "00000000"));
                             peer.clientClosed();
                         }});
        RemoteTransport transport(QHostAddress::LocalHost, proxy.port());
        const bool first = transport.sendCommand(CMD_INFO, nullptr);
        answered.set_value();
        QVERIFY(first);
        // The reset has reached the client's socket, so the next send fails, as Peer::reset
        // describes, rather than being buffered.
        QVERIFY(proxy.waitForClosed(1));  // the reset has been sent
        QString error;
        QVERIFY(!transport.sendCommand(CMD_SPI_MODE, nullptr, &error));
        QCOMPARE(error, QStringLiteral("TCP write error"));
        QVERIFY(!transport.isConnected());
        // The retry reconnects and is served by the second script, which makes two connections.
        QVERIFY(transport.sendCommand(CMD_SPI_MODE, nullptr, &error));
        transport.disconnectDevice();
        proxy.finish();
        QCOMPARE(proxy.connections(), 2);
    }

    void failuresWithoutAnErrorStringStillRecordTheMessage()
    {
        RemoteTransport transport(QHostAddress::LocalHost, deadPort());
        QVERIFY(!transport.eraseSector(0));
        // Only the prefix is compared because the port differs on each run; the message is kept
        // even with no error pointer.
        QVERIFY(transport.lastError().startsWith(QStringLiteral("Cannot connect to ROMFS proxy at 127.0.0.1:")));
    }
};

// Runs the slots with a QCoreApplication and no GUI, so the transport's Qt types work without a
// display.
QTEST_GUILESS_MAIN(RemoteTransportTest)
#include "remotetransport_test.moc"
