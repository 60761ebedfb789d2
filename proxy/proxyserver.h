#pragma once

// The network proxy's side of the proxy protocol (the PROXY_OP_* requests of
// cartridgeprotocol.h): a listening socket that serves any number of clients and carries their
// requests to a cartridge behind ProxyBackend (a virtual one, or a real one on USB). No Qt.
//
// The flash goes to one operation at a time. An operation runs from a client's CMD_SPI_MODE to
// its CMD_QUAD_MODE (or a restart of the cartridge, which also gives the flash back), or until
// that client leaves or stays silent inside it for longer than the silence limit, which closes
// its connection as a pulled cable would. Requests of other clients wait meanwhile, in the
// order they arrived; none is refused for it. A client between operations holds nothing.
//
// A request that cannot be answered in the protocol (unknown kind, a write length other than
// 4096, a read outside the flash or longer than PROXY_MAX_READ_LENGTH, a read the cartridge
// fails) ends the connection; a sector change outside the flash or misaligned is refused with
// status 0. No request ever reaches bytes outside the flash.

#include "cartridgeprotocol.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace proxy {

// What the proxy forwards requests to.
class ProxyBackend {
public:
    virtual ~ProxyBackend() = default;

    // Size of the flash behind the proxy; requests outside it never reach the backend.
    virtual uint64_t flashSize() const = 0;
    // Called once per complete request; false closes the connection instead of answering.
    virtual bool beginRequest() { return true; }
    virtual ack_header command(uint16_t code) = 0;
    virtual bool erase(uint32_t offset) = 0;                       // aligned, inside the flash
    virtual bool write(uint32_t offset, const uint8_t *data) = 0;  // aligned, inside the flash
    virtual bool read(uint32_t offset, uint8_t *buffer, uint32_t length) = 0;  // inside the flash
    // The client has been quiet for a while between requests, or has gone: good moments to make
    // changes durable.
    virtual void idle() {}
    virtual void sessionEnded() {}
};

enum class SessionEnd {
    ClientClosed,  // the client closed the connection between requests
    Truncated,     // the client closed or stalled in the middle of a request
    Malformed,     // a request that cannot be answered in the protocol
    Dropped,       // the backend asked to drop the connection
    ReadFailed,    // the backend failed a read, which the protocol cannot refuse
    SendFailed,    // the reply could not be sent
    Stopped,       // the server was told to stop
    Silent,        // silent inside its operation for longer than the silence limit
};

const char *describe(SessionEnd end);

class ProxyServer {
public:
    // A request that sees no byte for this long is abandoned, as is a reply the client won't take.
    static constexpr int DefaultStallLimitMs = 20000;
    // An operation whose client sends nothing for this long loses the flash and its connection.
    static constexpr int DefaultSilenceLimitMs = 30000;

    ProxyServer() = default;
    ~ProxyServer();
    ProxyServer(const ProxyServer &) = delete;
    ProxyServer &operator=(const ProxyServer &) = delete;

    // Binds HOST:PORT (numeric IPv4 or IPv6, or a name); port 0 picks a free one.
    bool listen(const std::string &host, uint16_t port, std::string *error);
    // The bound address as "HOST:PORT", IPv6 in brackets.
    std::string address() const;
    uint16_t port() const;
    // Whether the bound address can only be reached from this machine.
    bool isLoopback() const;

    void setStallLimitMs(int ms) { m_stallLimitMs = ms; }
    void setSilenceLimitMs(int ms) { m_silenceLimitMs = ms; }
    // Where connection events are written (one line each); null keeps quiet. DEBUG adds a line
    // per operation.
    void setLog(std::FILE *log, bool debug = false)
    {
        m_log = log;
        m_debug = debug;
    }

    // Serves clients until STOP becomes true. Returns false when accepting itself fails.
    bool run(ProxyBackend &backend, const std::atomic<bool> &stop);

private:
    struct Client;

    void log(const std::string &line) const;
    void acceptClients(std::vector<Client> &clients);
    // False when the client's connection is to end, with the reason in END.
    bool receiveFrom(Client &client, SessionEnd *end);
    bool serveRequest(Client &client, ProxyBackend &backend, const std::atomic<bool> &stop, SessionEnd *end);
    bool sendTo(Client &client, const uint8_t *data, size_t count, const std::atomic<bool> &stop) const;
    void endOperation(const char *how);

    int m_listener = -1;
    int m_stallLimitMs = DefaultStallLimitMs;
    int m_silenceLimitMs = DefaultSilenceLimitMs;
    std::FILE *m_log = nullptr;
    bool m_debug = false;
    uint64_t m_clientsSeen = 0;
    uint64_t m_requestsSeen = 0;
    // The client whose operation has the flash (its id), 0 when none.
    uint64_t m_holder = 0;
    std::string m_holderName;
    std::chrono::steady_clock::time_point m_operationBegan;
};

} // namespace proxy
