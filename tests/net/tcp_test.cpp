/*
 * Exercises the tcp connection layer over loopback: opening clients and servers, accepting,
 * reading and writing, the time limits set by tcp_set_time_limits, a connection's own limit and
 * cancel flag, and the reason kept by tcp_last_error. LoopbackPair opens a listener on a
 * system-chosen port in SetUp, and connectBoth adds a client and the accepted peer; Link owns each
 * connection and closes it through tcp_close. tcp_set_time_limits is process-wide, so TearDown and
 * the one plain test that sets it reset it to 0, 0 before the next test runs. Waits go through
 * linkwait helpers or poll with deadlines rather than sleeps, and stderr is captured to show that
 * nothing is printed on failure.
 */
#include "linkwait.h"
#include "tcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Deleter for Link; unique_ptr calls it only for a non-null pointer, at reset or scope end.
struct Closer {
    void operator()(tcp_connection *c) const { tcp_close(c); }
};
using Link = std::unique_ptr<tcp_connection, Closer>;

// A listening socket on a free loopback port, with its accepted peer.
struct LoopbackPair : ::testing::Test {
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so parallel test runs do not collide.
        server.reset(tcp_open(TCP_SERVER, "127.0.0.1", 0, 0));
        ASSERT_TRUE(server);
        // Reads back the port the system chose; connectBoth and the tests connect to it.
        port = tcp_local_port(server.get());
        ASSERT_GT(port, 0);
    }
    // Limits are global state, so one test's short limit would otherwise shorten waits in later
    // tests.
    void TearDown() override { tcp_set_time_limits(0, 0); }

    // The client connects first so that a pending connection is already queued when tcp_accept is
    // called on the listener.
    void connectBoth()
    {
        client.reset(tcp_open(TCP_CLIENT, "127.0.0.1", port, 0));
        ASSERT_TRUE(client);
        peer.reset(tcp_accept(server.get()));
        ASSERT_TRUE(peer);
    }

    // server is the listener, client the connecting end, peer the server-side end of that same
    // connection.
    Link server, client, peer;
    int port = 0;
};


// A port where nothing listens: bound to pick a free number, then closed.
int deadPort()
{
    // The probe is closed when it goes out of scope after its port is read; 0 means the open
    // failed, and callers assert a positive port.
    Link probe(tcp_open(TCP_SERVER, "127.0.0.1", 0, 0));
    return probe ? tcp_local_port(probe.get()) : 0;
}

} // namespace

// winsock_init may be called more than once, and tcp_close accepts null and reports 0, which later
// loops rely on.
TEST(TcpInit, StartsOnceAndAlwaysSucceeds)
{
    EXPECT_EQ(winsock_init(), 0);
    EXPECT_EQ(winsock_init(), 0);
    EXPECT_EQ(tcp_close(nullptr), 0);
}

// A library prints nothing: the caller words the failure, with tcp_last_error() as the reason.
TEST(TcpOpen, FailuresReturnNullAndKeepTheirReason)
{
    // reason is matched as a prefix, since resolver messages after the colon differ between
    // systems.
    struct Case {
        const char *what;
        int type;
        const char *host;
        int port;
        std::string reason;  // the start of tcp_last_error()
    };
    const int dead = deadPort();
    ASSERT_GT(dead, 0);
    const Case cases[] = {
        {"nothing listens", TCP_CLIENT, "127.0.0.1", dead, "connect to 127.0.0.1:" + std::to_string(dead) + ": Connection refused"},
        {"unknown host", TCP_CLIENT, "no-such-host.invalid", 6464, "cannot resolve no-such-host.invalid: "},
        {"malformed address", TCP_CLIENT, "127.0.0.1.5", 6464, "cannot resolve 127.0.0.1.5: "},
        {"null host", TCP_CLIENT, nullptr, 6464, "cannot resolve (no host): "},
        {"unknown type", 7, "127.0.0.1", dead, "unknown connection type 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        tcp_connection *link = tcp_open(c.type, c.host, c.port, 0);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(link, nullptr);
        // Harmless on null, as TcpInit shows; it closes anything a failed expectation let through.
        tcp_close(link);
        EXPECT_EQ(printed, "");
        // rfind(reason, 0) is 0 only when tcp_last_error() starts with reason.
        EXPECT_EQ(std::string(tcp_last_error()).rfind(c.reason, 0), 0u) << tcp_last_error();
    }
}

TEST_F(LoopbackPair, TlsClientConnectsThenIsRefused)
{
    testing::internal::CaptureStderr();
    // The TCP connect succeeds before TLS is refused, so the client returns null while the
    // listener still holds a completed connection.
    Link link(tcp_open(TCP_CLIENT_TLS, "127.0.0.1", port, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(tcp_last_error(), "TLS is not supported in this build");
    EXPECT_FALSE(link);
    Link accepted(tcp_accept(server.get()));
    EXPECT_TRUE(accepted);  // the connection was made before the refusal
}

TEST_F(LoopbackPair, HostNamesResolve)
{
    client.reset(tcp_open(TCP_CLIENT, "localhost", port, 0));
    // localhost may resolve to ::1 first; the IPv4 address is tried next.
    ASSERT_TRUE(client);
    // name keeps the host as given, not the address it resolved to.
    EXPECT_STREQ(client->name, "localhost");
    EXPECT_EQ(client->type, uint32_t(TCP_CLIENT));
    EXPECT_EQ(client->open_type, uint32_t(TCP_CLIENT));
}

TEST(TcpOpen, ConnectsOverIpv6)
{
    // Skipped rather than failed where the machine has no IPv6 loopback.
    Link server(tcp_open(TCP_SERVER, "::1", 0, 0));
    if (!server)
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    Link client(tcp_open(TCP_CLIENT, "::1", tcp_local_port(server.get()), 0));
    ASSERT_TRUE(client);
    // The address family shows the connection really went over IPv6.
    EXPECT_EQ(client->address.ss_family, AF_INET6);
    Link peer(tcp_accept(server.get()));
    ASSERT_TRUE(peer);
    EXPECT_EQ(tcp_write(client.get(), "v6", 2), 2);
    char buffer[2];
    EXPECT_EQ(tcp_read(peer.get(), buffer, 2), 2);
    EXPECT_EQ(std::memcmp(buffer, "v6", 2), 0);
}

TEST_F(LoopbackPair, ReadReturnsWhatArrivedAndZeroAfterClose)
{
    connectBoth();
    const char message[] = "0123456789";
    ASSERT_EQ(tcp_write(peer.get(), message, 10), 10);
    // Waiting until all 10 bytes are queued makes the single read below return all of them instead
    // of a partial count.
    ASSERT_TRUE(waitForQueued(client.get(), 10));
    std::vector<char> buffer(4096, 0);
    EXPECT_EQ(tcp_read(client.get(), buffer.data(), 4096), 10);
    EXPECT_EQ(std::memcmp(buffer.data(), message, 10), 0);
    // Closing the peer makes the next read see end of stream, reported as 0 rather than -1.
    peer.reset();
    EXPECT_EQ(tcp_read(client.get(), buffer.data(), 4096), 0);
}

TEST_F(LoopbackPair, ReadGivesUpWhenNothingArrives)
{
    connectBoth();
    // The second value is the read and write limit in ms; a connect limit is set through the
    // first, as in ConnectGivesUpWhenNobodyAnswers.
    tcp_set_time_limits(0, 300);
    char byte;
    const auto begin = Clock::now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(tcp_read(client.get(), &byte, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(tcp_last_error(), "receive: nothing arrived in time");
    const auto waited = Clock::now() - begin;
    // 250 ms rather than 300 leaves room for clock granularity; 5 s only catches a read that
    // ignores the limit.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 5s);
}

// A wait ends early when its connection asks for it: a cancel seen within a slice, or a limit of
// its own; data that is there is still read at once.
TEST_F(LoopbackPair, AWaitEndsOnCancelOrItsOwnLimit)
{
    connectBoth();
    // The read polls this flag; the byte written and read first shows that queued data is returned
    // while a cancel flag is attached.
    std::atomic<bool> cancel{false};
    client->cancel = &cancel;
    char byte = 0;
    ASSERT_EQ(tcp_write(peer.get(), "x", 1), 1);
    EXPECT_EQ(tcp_read(client.get(), &byte, 1), 1);

    // atLeast bounds how early the read may end; heardWithin bounds how late it may notice the
    // event.
    struct Case {
        const char *what;
        int ownLimitMs;
        bool cancelLater;
        std::chrono::milliseconds atLeast;  // from the start of the read
        std::chrono::milliseconds heardWithin;  // from the cancel, or from the start
        const char *reason;
    };
    // The first case has no own limit and relies on the cancel; the second has no cancel and ends
    // at its own 300 ms limit.
    const Case cases[] = {
        {"canceled from another thread", 0, true, 200ms, 800ms, "receive: cancelled"},
        {"a limit of its own", 300, false, 250ms, 2000ms, "receive: nothing arrived in time"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, since the first case leaves it true.
        cancel = false;
        client->io_limit_ms = c.ownLimitMs;
        const auto begin = Clock::now();
        // Held as a tick count so the thread can publish the cancel time through an atomic; it is
        // turned back into a time point below.
        std::atomic<Clock::rep> canceledAt{0};
        std::thread canceler;
        if (c.cancelLater)
            canceler = std::thread([&] {
                // Not a wait for anything: the cancel comes 200 ms into a read that would
                // otherwise wait the whole default limit, so the read must last until it.
                std::this_thread::sleep_for(200ms);
                canceledAt = Clock::now().time_since_epoch().count();
                cancel = true;
            });
        testing::internal::CaptureStderr();
        EXPECT_EQ(tcp_read(client.get(), &byte, 1), -1) << c.what;
        // The output is captured only to keep the run quiet; it is not checked here.
        testing::internal::GetCapturedStderr();
        const auto end = Clock::now();
        // Joined before canceledAt is read, so the stored time is final.
        if (canceler.joinable())
            canceler.join();
        // For the cancel case lateness is measured from the cancel, e.g. a cancel at 200 ms seen
        // at 500 ms counts as 300 ms, under the 800 ms bound.
        const auto from = c.cancelLater ? Clock::time_point(Clock::duration(canceledAt.load())) : begin;
        EXPECT_GE(end - begin, c.atLeast) << c.what;
        EXPECT_LT(end - from, c.heardWithin) << c.what;
        EXPECT_STREQ(tcp_last_error(), c.reason) << c.what;
    }
}

TEST_F(LoopbackPair, WriteGivesUpWhenThePeerStopsReading)
{
    connectBoth();
    tcp_set_time_limits(0, 300);
    // Far more than the socket buffers of both ends can hold.
    const std::vector<char> block(64 * 1024 * 1024, 'x');
    testing::internal::CaptureStderr();
    // A write that cannot finish reports 0, unlike read's -1; the peer never reads, so the buffers
    // fill and the 300 ms limit ends it.
    EXPECT_EQ(tcp_write(client.get(), block.data(), int(block.size())), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(tcp_last_error(), "send: the peer took nothing in time");
}

TEST_F(LoopbackPair, WriteToAClosedPeerFailsWithoutKillingTheProcess)
{
    connectBoth();
    peer.reset();
    // The close must reach the client first, so the writes below are made on a connection the peer
    // has already closed.
    ASSERT_TRUE(waitForPeerClose(client.get()));
    const std::vector<char> block(1024 * 1024, 'y');
    testing::internal::CaptureStderr();
    // The first send may still be taken by the kernel; the reset shows on a later one.
    int result = int(block.size());
    // Up to 10 tries, stopping at the first 0; on POSIX a send after a reset raises SIGPIPE by
    // default, so reaching the checks shows tcp_write avoids ending the process.
    for (int attempt = 0; attempt < 10 && result != 0; ++attempt)
        result = tcp_write(client.get(), block.data(), int(block.size()));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(std::string(tcp_last_error()).rfind("send: ", 0), 0u) << tcp_last_error();
}

// An idle link tells a peer that has gone from one that merely sent something nobody asked for.
TEST_F(LoopbackPair, AnIdleLinkKnowsWhenItsPeerHasGone)
{
    connectBoth();
    // Waits up to 5 s for the socket to become readable, so tcp_peer_closed is asked only once the
    // byte or the close has arrived.
    const auto readable = [&] {
        pollfd entry{client->socket, POLLIN, 0};
        return ::poll(&entry, 1, 5000) == 1;
    };
    EXPECT_FALSE(tcp_peer_closed(client.get()));
    ASSERT_EQ(tcp_write(peer.get(), "x", 1), 1);
    ASSERT_TRUE(readable());
    EXPECT_FALSE(tcp_peer_closed(client.get())) << "a byte waiting is no end";
    char byte = 0;
    ASSERT_EQ(tcp_read(client.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    peer.reset();
    ASSERT_TRUE(readable());
    EXPECT_TRUE(tcp_peer_closed(client.get()));
    // A null connection counts as closed.
    EXPECT_TRUE(tcp_peer_closed(nullptr));
}

TEST_F(LoopbackPair, WholeBlocksTravelBothWays)
{
    connectBoth();
    // 12305 bytes, not a multiple of 4096, so a partial last block travels too; i * 31 cut to a
    // byte makes misordered data show in the comparison.
    std::vector<unsigned char> out(3 * 4096 + 17);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(i * 31);
    // Writing on its own thread lets the loop below drain the data meanwhile, so the write need
    // not fit in the socket buffers.
    std::thread writer([&] { EXPECT_EQ(tcp_write(client.get(), out.data(), int(out.size())), int(out.size())); });
    std::vector<unsigned char> in(out.size());
    size_t received = 0;
    while (received < in.size()) {
        // tcp_read may return fewer bytes than asked, so reads continue at the offset reached.
        const int n = tcp_read(peer.get(), in.data() + received, int(in.size() - received));
        ASSERT_GT(n, 0);
        received += size_t(n);
    }
    writer.join();
    EXPECT_EQ(in, out);
}

TEST(TcpOpen, ConnectGivesUpWhenNobodyAnswers)
{
    // A listener whose backlog is full drops further connection attempts silently.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A backlog of 0 with no accept ever called leaves connection attempts pending, so one of them
    // eventually gets no answer.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int port = ntohs(address.sin_port);

    // A 300 ms connect limit; the read and write limit stays unlimited.
    tcp_set_time_limits(300, 0);
    std::vector<Link> fillers;
    bool timedOut = false;
    // Connections that succeed are kept in fillers so they go on occupying the backlog; at most 8
    // attempts are made.
    for (int i = 0; i < 8 && !timedOut; ++i) {
        testing::internal::CaptureStderr();
        const auto begin = Clock::now();
        Link link(tcp_open(TCP_CLIENT, "127.0.0.1", port, 0));
        const auto waited = Clock::now() - begin;
        const std::string printed = testing::internal::GetCapturedStderr();
        if (link) {
            fillers.push_back(std::move(link));
            continue;
        }
        EXPECT_EQ(printed, "");
        EXPECT_EQ(std::string(tcp_last_error()), "connect to 127.0.0.1:" + std::to_string(port) + ": no answer in time");
        EXPECT_GE(waited, 250ms);
        EXPECT_LT(waited, 5s);
        timedOut = true;
    }
    // This plain test has no fixture TearDown, so the global limits are reset here before the next
    // test.
    tcp_set_time_limits(0, 0);
    ::close(listener);
    EXPECT_TRUE(timedOut) << "the backlog never filled";
}
