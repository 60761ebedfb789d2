// The proxy server in-process: time limits, stopping, addresses, and what reaches the backend.

#include "linkwait.h"
#include "proxyserver.h"
#include "tcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Records the requests that reach it; every sector operation succeeds.
class RecordingBackend : public proxy::ProxyBackend {
public:
    uint64_t flashSize() const override { return 16 * 4096; }
    ack_header command(uint16_t code) override
    {
        calls.push_back("command " + std::to_string(code));
        return {0x5432, 1, 2, 3};
    }
    bool erase(uint32_t offset) override
    {
        calls.push_back("erase " + std::to_string(offset));
        return true;
    }
    bool write(uint32_t offset, const uint8_t *) override
    {
        calls.push_back("write " + std::to_string(offset));
        return true;
    }
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length) override
    {
        calls.push_back("read " + std::to_string(offset) + " " + std::to_string(length));
        std::fill(buffer, buffer + length, 0x42);
        return true;
    }
    void sessionEnded() override { ++sessions; }

    std::vector<std::string> calls;
    int sessions = 0;
};

// A server on a free loopback port, running in a thread until the fixture ends.
struct RunningServer : ::testing::Test {
    static constexpr std::chrono::milliseconds StallLimit{300};

    void SetUp() override
    {
        ASSERT_TRUE(server.listen("127.0.0.1", 0, nullptr));
        server.setStallLimitMs(int(StallLimit.count()));
        done = std::async(std::launch::async, [this] { return server.run(backend, stop); });
    }
    void TearDown() override
    {
        stop = true;
        if (done.valid()) {
            EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
        }
        tcp_set_time_limits(0, 0);
    }
    tcp_connection *connect() { return tcp_open(TCP_CLIENT, "127.0.0.1", server.port(), 0); }

    proxy::ProxyServer server;
    RecordingBackend backend;
    std::atomic<bool> stop{false};
    std::future<bool> done;
};

const uint8_t InfoRequest[] = {0x00, 0x00, 0x23, 0x45, 0x00, 0x00, 0x00, 0x00};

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

} // namespace

TEST_F(RunningServer, AnIdleClientKeepsItsConnection)
{
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    // Idle between requests for well past the stall limit: the proxy must not close the link.
    EXPECT_FALSE(waitForPeerClose(link, 2 * StallLimit + 100ms));
    ASSERT_EQ(tcp_write(link, InfoRequest, 8), 8);
    uint8_t reply[14];
    ASSERT_TRUE(readExactly(link, reply, 14));
    const uint8_t expected[14] = {0x54, 0x32, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(reply, expected, 14), 0);
    tcp_close(link);
}

TEST_F(RunningServer, AClientThatStallsInARequestIsCutOff)
{
    tcp_set_time_limits(0, 5000);
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(tcp_write(link, InfoRequest, 5), 5);
    const auto begin = Clock::now();
    uint8_t byte;
    EXPECT_LE(tcp_read(link, &byte, 1), 0);
    EXPECT_LT(Clock::now() - begin, 3s);
    tcp_close(link);
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(RunningServer, StoppingEndsASessionAndTheServer)
{
    tcp_connection *link = connect();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(tcp_write(link, InfoRequest, 8), 8);
    uint8_t reply[14];
    ASSERT_TRUE(readExactly(link, reply, 14));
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
    auto sectorRequest = [&](uint16_t kind, uint32_t offset) {
        uint8_t request[10] = {uint8_t(kind >> 8), uint8_t(kind), uint8_t(offset >> 24), uint8_t(offset >> 16),
                               uint8_t(offset >> 8), uint8_t(offset), 0, 0, 0, 0};
        uint8_t status = 0xEE;
        EXPECT_EQ(tcp_write(link, request, 10), 10);
        EXPECT_TRUE(readExactly(link, &status, 1));
        return status;
    };
    EXPECT_EQ(sectorRequest(1, 0x3000), 1);
    EXPECT_EQ(sectorRequest(1, 0x3001), 0);
    EXPECT_EQ(sectorRequest(1, 0x10000), 0);
    EXPECT_EQ(sectorRequest(1, 0xF000), 1);
    tcp_close(link);
    stop = true;
    done.wait();
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"erase 12288", "erase 61440"}));
}

TEST(ProxyServerAddress, LoopbackOrNot)
{
    struct Case {
        const char *host;
        bool loopback;
        const char *prefix;
    };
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
        EXPECT_EQ(server.address().rfind(c.prefix, 0), 0u) << server.address();
        EXPECT_EQ(server.address().substr(server.address().rfind(':') + 1), std::to_string(server.port()));
    }
}

TEST(ProxyServerAddress, UnknownHostFails)
{
    proxy::ProxyServer server;
    std::string error;
    EXPECT_FALSE(server.listen("no-such-host.invalid", 0, &error));
    EXPECT_FALSE(error.empty());
}
