// The proxy server in-process: time limits, stopping, addresses, what reaches the backend, and
// how several clients take turns with the flash.

#include "linkwait.h"
#include "proxyserver.h"
#include "tcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Records the requests that reach it; every sector operation succeeds.
class RecordingBackend : public proxy::ProxyBackend {
public:
    // 16 sectors of 4096 bytes, 65536 in all, so 0x10000 is the first offset past the end in
    // OnlyRequestsInsideTheFlashReachTheBackend.
    uint64_t flashSize() const override { return 16 * 4096; }
    // The code is logged in decimal, so SpiRequest's code bytes 0x23 0x4C show up as "command
    // 9036". The fixed reply reaches the client as the 14 bytes AnIdleClientKeepsItsConnection
    // expects: 0x54 0x32, then 1, 2 and 3 as four-byte words, high byte first.
    ack_header command(uint16_t code) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("command " + std::to_string(code));
        return {0x5432, 1, 2, 3};
    }
    bool erase(uint32_t offset) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("erase " + std::to_string(offset));
        return true;
    }
    bool write(uint32_t offset, const uint8_t *) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("write " + std::to_string(offset));
        return true;
    }
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("read " + std::to_string(offset) + " " + std::to_string(length));
        std::fill(buffer, buffer + length, 0x42);
        return true;
    }
    // StoppingEndsASessionAndTheServer expects exactly one after a single client's session has
    // been ended by the stop flag.
    void sessionEnded() override { ++sessions; }

    // The calls so far; the server runs in another thread.
    std::vector<std::string> callsSoFar()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // Appended under mutex from the server's thread. OnlyRequestsInsideTheFlashReachTheBackend
    // reads it after done.wait(), when run has returned and can append no more.
    std::vector<std::string> calls;
    std::atomic<int> sessions = 0;
    std::mutex mutex;
};

// A server on a free loopback port, running in a thread until the fixture ends.
struct RunningServer : ::testing::Test {
    // Going by the tests below, the stall limit cuts a client that stops partway through a
    // request. The silence limit frees the flash from a client that goes quiet inside an
    // operation.
    static constexpr std::chrono::milliseconds StallLimit{300};
    static constexpr std::chrono::milliseconds SilenceLimit{600};

    void SetUp() override
    {
        // Port 0 lets the system pick a free port, read back with server.port(). Both limits are
        // set before run starts on its thread.
        ASSERT_TRUE(server.listen("127.0.0.1", 0, nullptr));
        server.setStallLimitMs(int(StallLimit.count()));
        server.setSilenceLimitMs(int(SilenceLimit.count()));
        // run blocks on its own thread until stop turns true, and its result comes back through
        // the future.
        done = std::async(std::launch::async, [this] { return server.run(backend, stop); });
    }
    void TearDown() override
    {
        stop = true;
        if (done.valid()) {
            // valid() is false once a test has already called done.get(), as
            // StoppingEndsASessionAndTheServer does.
            EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
        }
        // Clears the tcp limits that AClientThatStallsInARequestIsCutOff sets, so they do not
        // carry over into later tests in the same process.
        tcp_set_time_limits(0, 0);
    }
    tcp_connection *connect() { return tcp_open(TCP_CLIENT, "127.0.0.1", server.port(), 0); }

    proxy::ProxyServer server;
    RecordingBackend backend;
    std::atomic<bool> stop{false};
    // Declared last so it is destroyed first: a future from std::async blocks in its destructor
    // until run returns, while backend and server still exist.
    std::future<bool> done;
};

const uint8_t InfoRequest[] = {0x00, 0x00, 0x23, 0x45, 0x00, 0x00, 0x00, 0x00};
const uint8_t SpiRequest[] = {0x00, 0x00, 0x23, 0x4C, 0x00, 0x00, 0x00, 0x00};
const uint8_t QuadRequest[] = {0x00, 0x00, 0x23, 0x4D, 0x00, 0x00, 0x00, 0x00};
const uint8_t EraseRequest[] = {0x00, 0x01, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr int AckSize = 14;

// tcp_read may deliver fewer bytes than asked for, so this loops until count bytes are in. A
// return of zero or less (link closed or failed) gives false and leaves the buffer partly filled.
bool readExactly(tcp_connection *link, uint8_t *buffer, int count)
{
    int got = 0;
    while (got < count) {
        const int n = tcp_read(link, buffer + got, count - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Sends a whole request; false when the link failed.
template <size_t N>
bool ask(tcp_connection *link, const uint8_t (&request)[N])
{
    return tcp_write(link, request, int(N)) == int(N);
}

// Sends REQUEST and takes its whole reply of REPLYSIZE bytes.
template <size_t N>
bool exchange(tcp_connection *link, const uint8_t (&request)[N], int replySize)
{
    // The reply goes into a throwaway buffer; only that it arrives in full is checked.
    std::vector<uint8_t> reply(static_cast<size_t>(replySize));
    return ask(link, request) && readExactly(link, reply.data(), replySize);
}

} // namespace

TEST_F(RunningServer, AnIdleClientKeepsItsConnection)
{
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    // Idle between requests for well past the stall limit: the proxy must not close the link.
    EXPECT_FALSE(waitForPeerClose(link, 2 * StallLimit + 100ms));
    // A full 8-byte request after the long idle must still get the 14-byte ack built from
    // RecordingBackend::command's fixed reply.
    ASSERT_EQ(tcp_write(link, InfoRequest, 8), 8);
    uint8_t reply[14];
    ASSERT_TRUE(readExactly(link, reply, 14));
    const uint8_t expected[14] = {0x54, 0x32, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(reply, expected, 14), 0);
    tcp_close(link);
}

TEST_F(RunningServer, AClientThatStallsInARequestIsCutOff)
{
    // Limits for this client's own tcp calls; TearDown resets them to zero.
    tcp_set_time_limits(0, 5000);
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    // Five of the eight bytes leave the server in the middle of a request, so the 300 ms stall
    // limit applies.
    ASSERT_EQ(tcp_write(link, InfoRequest, 5), 5);
    const auto begin = Clock::now();
    uint8_t byte;
    // The server closing the link makes this read return zero or less; 3 s leaves ample room over
    // the 300 ms limit.
    EXPECT_LE(tcp_read(link, &byte, 1), 0);
    EXPECT_LT(Clock::now() - begin, 3s);
    tcp_close(link);
    // A request never completed never reaches the backend.
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(RunningServer, StoppingEndsASessionAndTheServer)
{
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(tcp_write(link, InfoRequest, 8), 8);
    uint8_t reply[14];
    ASSERT_TRUE(readExactly(link, reply, 14));
    // The session is open after a finished exchange; raising stop must end it and make run return
    // true within 3 s.
    stop = true;
    ASSERT_EQ(done.wait_for(3s), std::future_status::ready);
    EXPECT_TRUE(done.get());
    EXPECT_EQ(backend.sessions, 1);
    uint8_t byte;
    EXPECT_LE(tcp_read(link, &byte, 1), 0);
    tcp_close(link);
}

TEST_F(RunningServer, OnlyRequestsInsideTheFlashReachTheBackend)
{
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    // A sector request is 10 bytes: kind in two bytes and offset in four, both high byte first,
    // then four zero bytes. The reply is one status byte, and status keeps 0xEE if nothing is
    // read.
    auto sectorRequest = [&](uint16_t kind, uint32_t offset) {
        uint8_t request[10] = {uint8_t(kind >> 8), uint8_t(kind), uint8_t(offset >> 24), uint8_t(offset >> 16),
                               uint8_t(offset >> 8), uint8_t(offset), 0, 0, 0, 0};
        uint8_t status = 0xEE;
        EXPECT_EQ(tcp_write(link, request, 10), 10);
        EXPECT_TRUE(readExactly(link, &status, 1));
        return status;
    };
    // Kind 1 is an erase, as the recorded calls show. 0x3000 is a multiple of 4096 inside the
    // flash and is logged as "erase 12288". 0x3001 is not a multiple of 4096 and 0x10000 equals
    // the flash size, so both get status 0 and are never logged. 0xF000 = 61440 is the last
    // sector.
    EXPECT_EQ(sectorRequest(1, 0x3000), 1);
    EXPECT_EQ(sectorRequest(1, 0x3001), 0);
    EXPECT_EQ(sectorRequest(1, 0x10000), 0);
    EXPECT_EQ(sectorRequest(1, 0xF000), 1);
    tcp_close(link);
    stop = true;
    // Waits for run to return, so the list compared below is final.
    done.wait();
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"erase 12288", "erase 61440"}));
}

// How long a reply may take when nothing holds it back.
constexpr auto Prompt = 3s;

TEST_F(RunningServer, AClientBetweenOperationsHoldsNothing)
{
    tcp_connection *idle = connect();
    ASSERT_NE(idle, nullptr);
    // A whole operation, then connected and quiet for longer than the silence limit.
    ASSERT_TRUE(exchange(idle, SpiRequest, AckSize));
    ASSERT_TRUE(exchange(idle, QuadRequest, AckSize));
    tcp_connection *other = connect();
    ASSERT_NE(other, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round must be answered within Prompt, which could not happen if the idle client
        // still held the flash.
        ASSERT_TRUE(ask(other, SpiRequest));
        EXPECT_TRUE(waitForQueued(other, AckSize, Prompt));
        ASSERT_TRUE(readExactly(other, std::vector<uint8_t>(AckSize).data(), AckSize));
        ASSERT_TRUE(exchange(other, QuadRequest, AckSize));
    }
    // The quiet one was never cut: the limit is for silence inside an operation.
    EXPECT_FALSE(waitForPeerClose(idle, SilenceLimit + 200ms));
    EXPECT_TRUE(exchange(idle, InfoRequest, AckSize));
    tcp_close(idle);
    tcp_close(other);
}

TEST_F(RunningServer, OthersWaitForAnOperationInTheOrderTheyAsked)
{
    tcp_connection *holder = connect();
    tcp_connection *first = connect();
    tcp_connection *second = connect();
    ASSERT_TRUE(holder && first && second);
    // The holder's SPI request begins its operation; the requests sent next by the others queue
    // behind it.
    ASSERT_TRUE(exchange(holder, SpiRequest, AckSize));
    // Information and the switch alike wait; neither is refused.
    ASSERT_TRUE(ask(first, InfoRequest));
    ASSERT_TRUE(exchange(holder, EraseRequest, 1));
    ASSERT_TRUE(ask(second, SpiRequest));
    EXPECT_FALSE(waitForQueued(first, AckSize, 300ms));
    EXPECT_FALSE(waitForQueued(second, AckSize, 300ms));
    // QUAD ends the holder's operation. The queued requests are then served in arrival order:
    // first's info, then second's SPI, which begins second's operation.
    ASSERT_TRUE(exchange(holder, QuadRequest, AckSize));
    // The holder asks again at once; those who asked before it go first.
    ASSERT_TRUE(ask(holder, SpiRequest));
    EXPECT_TRUE(waitForQueued(first, AckSize, Prompt));
    EXPECT_TRUE(waitForQueued(second, AckSize, Prompt));
    EXPECT_FALSE(waitForQueued(holder, AckSize, 300ms));
    ASSERT_TRUE(exchange(second, EraseRequest, 1));  // the second one's operation
    ASSERT_TRUE(exchange(second, QuadRequest, AckSize));
    EXPECT_TRUE(waitForQueued(holder, AckSize, Prompt));
    for (tcp_connection *link : {holder, first, second})
        tcp_close(link);
    stop = true;
    done.wait();
    // Traced: holder's SPI (9036), its erase at 0x3000 (12288) and its QUAD (9037); first's info
    // (9029); second's SPI, erase and QUAD; finally the holder's second SPI.
    EXPECT_EQ(backend.callsSoFar(),
              (std::vector<std::string>{"command 9036", "erase 12288", "command 9037", "command 9029", "command 9036",
                                        "erase 12288", "command 9037", "command 9036"}));
}

TEST_F(RunningServer, AnOperationEndsWithItsClient)
{
    struct Case {
        const char *name;
        bool silent;  // stays connected and says nothing; otherwise disconnects
    };
    // Either way of leaving must free the flash for the waiting client.
    for (const Case &c : {Case{"disconnects", false}, Case{"goes silent", true}}) {
        SCOPED_TRACE(c.name);
        tcp_connection *holder = connect();
        tcp_connection *waiting = connect();
        ASSERT_TRUE(holder && waiting);
        const auto began = Clock::now();
        ASSERT_TRUE(exchange(holder, SpiRequest, AckSize));
        ASSERT_TRUE(ask(waiting, SpiRequest));
        if (!c.silent)
            tcp_close(holder);
        // In the silent case the answer may come only once SilenceLimit has passed since began,
        // which the check below confirms.
        EXPECT_TRUE(waitForQueued(waiting, AckSize, SilenceLimit + Prompt));
        if (c.silent) {
            EXPECT_GE(Clock::now() - began, SilenceLimit);
            // Cut as a pulled cable would be.
            EXPECT_TRUE(waitForPeerClose(holder, Prompt));
            tcp_close(holder);
        }
        ASSERT_TRUE(readExactly(waiting, std::vector<uint8_t>(AckSize).data(), AckSize));
        ASSERT_TRUE(exchange(waiting, QuadRequest, AckSize));
        tcp_close(waiting);
    }
}

TEST(ProxyServerAddress, LoopbackOrNot)
{
    struct Case {
        const char *host;
        bool loopback;
        const char *prefix;
    };
    // localhost's prefix is empty, so only its loopback flag and port are checked. rfind("", 0) is
    // always 0.
    for (const Case &c : {Case{"127.0.0.1", true, "127.0.0.1:"}, Case{"::1", true, "[::1]:"},
                          Case{"0.0.0.0", false, "0.0.0.0:"}, Case{"localhost", true, ""}}) {
        SCOPED_TRACE(c.host);
        proxy::ProxyServer server;
        std::string error;
        if (!server.listen(c.host, 0, &error)) {
            EXPECT_STREQ(c.host, "::1") << error;  // only IPv6 may be missing on a machine
            continue;
        }
        EXPECT_EQ(server.isLoopback(), c.loopback);
        EXPECT_NE(server.port(), 0);
        // rfind(prefix, 0) is 0 only when the address starts with the prefix, e.g. "[::1]:" for
        // the IPv6 loopback.
        EXPECT_EQ(server.address().rfind(c.prefix, 0), 0u) << server.address();
        // The text after the last colon must be the port. This also holds for "[::1]:port",
        // because the bracket closes before that colon.
        EXPECT_EQ(server.address().substr(server.address().rfind(':') + 1), std::to_string(server.port()));
    }
}

TEST(ProxyServerAddress, UnknownHostFails)
{
    proxy::ProxyServer server;
    std::string error;
    // Names under .invalid never resolve, so listen must fail and fill error.
    EXPECT_FALSE(server.listen("no-such-host.invalid", 0, &error));
    EXPECT_FALSE(error.empty());
}
