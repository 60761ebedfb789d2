#pragma once

// The network proxy's side of the proxy protocol (the PROXY_OP_* requests of
// cartridgeprotocol.h): a listening socket that serves one client at a time and carries its
// requests to a cartridge behind ProxyBackend (a virtual one, or a real one on USB). No Qt.
//
// A request that cannot be answered in the protocol (unknown kind, a write length other than
// 4096, a read outside the flash or longer than PROXY_MAX_READ_LENGTH, a read the cartridge
// fails) ends the connection; a sector change outside the flash or misaligned is refused with
// status 0. No request ever reaches bytes outside the flash.

#include "cartridgeprotocol.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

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
};

const char *describe(SessionEnd end);

class ProxyServer {
public:
    // A request that sees no byte for this long is abandoned, as is a reply the client won't take.
    static constexpr int DefaultStallLimitMs = 20000;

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
    // Where connection events are written (one line each); null keeps quiet.
    void setLog(std::FILE *log) { m_log = log; }

    // Accepts clients one at a time until STOP becomes true; a client that arrives while
    // another is served is turned away at once. Returns false when accepting itself fails.
    bool run(ProxyBackend &backend, const std::atomic<bool> &stop);

    // Serves one connected socket until the client leaves, breaks the protocol, or STOP.
    SessionEnd serve(int socket, ProxyBackend &backend, const std::atomic<bool> &stop);

private:
    void log(const std::string &line) const;
    void turnAwayWaitingClients();

    int m_listener = -1;
    int m_stallLimitMs = DefaultStallLimitMs;
    std::FILE *m_log = nullptr;
};

} // namespace proxy
