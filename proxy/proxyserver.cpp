/*
 * Serves the proxy protocol over TCP from one thread, with a poll loop in run. Each connection is
 * a Client that gathers bytes through receiveFrom until requestSize reports a whole request. On
 * each pass run picks one complete request and has serveRequest answer it through the backend and
 * sendTo: the flash holder's if an operation is open, otherwise the one that arrived first.
 * m_holder is the shared state: serveRequest sets and clears it on mode commands, and run's drop
 * clears it when the holder leaves or goes silent. All sockets are non-blocking, so the stop flag
 * is checked at least once per PollSliceMs.
 */
#include "proxyserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace proxy {

namespace {

constexpr uint32_t Sector = ROMFS_SECTOR_SIZE;

// How often a waiting server looks at its stop flag.
constexpr int PollSliceMs = 100;
// A client that has sent nothing for this long is between operations.
constexpr int IdleAfterMs = 1000;

using Clock = std::chrono::steady_clock;

std::string formatAddress(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    char formatted[INET6_ADDRSTRLEN + 16] = {};
    if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        std::snprintf(formatted, sizeof formatted, "[%s]:%u", text, unsigned(ntohs(v6.sin6_port)));
    } else {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        std::snprintf(formatted, sizeof formatted, "%s:%u", text, unsigned(ntohs(v4.sin_port)));
    }
    return formatted;
}

// Replies go out at once rather than waiting for an acknowledgement. Keep-alive
// probes notice a client whose machine vanished, which would otherwise hold the proxy forever.
void configureClientSocket(int socket)
{
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // The first probe goes after 60 s without traffic, then one every 10 s, and 6 unanswered
    // probes drop the link: a dead peer is noticed about 60 + 6 × 10 = 120 s after it went quiet.
    const int idleSeconds = 60, intervalSeconds = 10, probes = 6;
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

bool sectorInside(uint32_t offset, uint64_t flashSize)
{
    // The sum is taken in 64 bits so an offset near 4 GiB cannot wrap. With a 1048576-byte flash,
    // offset 1044480 passes (its sector ends exactly at the size) and 1048576 fails.
    return offset % Sector == 0 && uint64_t(offset) + Sector <= flashSize;
}

} // namespace

const char *describe(SessionEnd end)
{
    switch (end) {
    case SessionEnd::ClientClosed:
        return "client closed the connection";
    case SessionEnd::Truncated:
        return "request cut short";
    case SessionEnd::Malformed:
        return "malformed request";
    case SessionEnd::Dropped:
        return "connection dropped on purpose";
    case SessionEnd::ReadFailed:
        return "flash read failed";
    case SessionEnd::SendFailed:
        return "reply could not be sent";
    case SessionEnd::Stopped:
        return "proxy stopping";
    case SessionEnd::Silent:
        return "silent inside its operation for too long";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

ProxyServer::~ProxyServer()
{
    if (m_listener >= 0)
        ::close(m_listener);
}

bool ProxyServer::listen(const std::string &host, uint16_t port, std::string *error)
{
    // Reports through ERROR only when the caller gave one.
    auto failWith = [error](const std::string &message) {
        if (error)
            *error = message;
        return false;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV because the service is the decimal port; AF_UNSPEC lets a name or literal of
    // either family resolve.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0 || !found)
        return failWith("cannot resolve " + host + ": " + gai_strerror(lookup));

    std::string lastError = "no address";
    // Candidates are tried in resolver order and the first that binds, listens and turns
    // non-blocking is kept; each failure overwrites lastError, so the message names only the last
    // one.
    for (addrinfo *candidate = found; candidate; candidate = candidate->ai_next) {
        const int socket = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                                    candidate->ai_protocol);
        if (socket < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Non-blocking, so that accepting every waiting client never waits for one more.
        if (::bind(socket, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(socket, 64) == 0
            && ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL, 0) | O_NONBLOCK) == 0) {
            m_listener = socket;
            break;
        }
        lastError = std::strerror(errno);
        ::close(socket);
    }
    ::freeaddrinfo(found);
    // m_listener is set only on success, so it is still -1 if no candidate worked.
    if (m_listener < 0)
        return failWith("cannot listen on " + host + ":" + std::to_string(port) + ": " + lastError);
    return true;
}

std::string ProxyServer::address() const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // An empty string when nothing is bound.
    if (m_listener < 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return {};
    return formatAddress(local);
}

uint16_t ProxyServer::port() const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (m_listener < 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return 0;
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(local).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(local).sin_port);
}

bool ProxyServer::isLoopback() const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (m_listener < 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return false;
    if (local.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(local).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            return v6.s6_addr[12] == 127;
        return false;
    }
    const uint32_t v4 = ntohl(reinterpret_cast<const sockaddr_in &>(local).sin_addr.s_addr);
    return (v4 >> 24) == 127;
}

void ProxyServer::log(const std::string &line) const
{
    if (m_log) {
        std::fprintf(m_log, "flashkeep-proxy: %s\n", line.c_str());
        // Flushed after each line so log lines appear at once even when the stream is buffered.
        std::fflush(m_log);
    }
}

// One connection and the request it is sending, read as far as it has come.
struct ProxyServer::Client {
    // Counts from 1 through m_clientsSeen, so 0 in m_holder can mean that nobody holds the flash.
    uint64_t id = 0;
    int socket = -1;
    std::string name;
    std::vector<uint8_t> request;
    size_t needed = PROXY_KIND_SIZE;  // bytes of the request known so far to be due
    bool complete = false;            // a whole request, or one the protocol cannot answer
    bool malformed = false;
    // 0 while no byte of the current request has come; compared only among complete clients.
    uint64_t arrival = 0;             // order of the request's first byte among all clients
    Clock::time_point lastHeard;      // the request's latest byte, or the latest reply sent
};

namespace {

// How many bytes a request has in all, once its first bytes are in; 0 when they show that it
// cannot be answered.
size_t requestSize(const std::vector<uint8_t> &request)
{
    // Called each time the request reaches needed bytes. For a write the first call, with only the
    // kind, returns the header size; a second call, with the header, checks the length field at
    // byte 6. Erase, read and command are complete as soon as this size arrives.
    const uint16_t kind = wire::get_be16(request.data());
    if (kind == PROXY_OP_COMMAND)
        return PROXY_COMMAND_REQUEST_SIZE;
    if (kind != PROXY_OP_ERASE && kind != PROXY_OP_READ && kind != PROXY_OP_WRITE)
        return 0;
    if (kind != PROXY_OP_WRITE || request.size() < PROXY_SECTOR_HEADER_SIZE)
        return PROXY_SECTOR_HEADER_SIZE;
    // The data that follows has the length the client claims; only a sector can be taken.
    return wire::get_be32(request.data() + 6) == Sector ? PROXY_SECTOR_HEADER_SIZE + Sector : 0;
}

// Commands after which the flash is no longer the host's: the switch back, and a restart.
bool givesFlashBack(uint16_t code)
{
    return code == CMD_QUAD_MODE || code == CMD_REBOOT || code == CMD_BOOTLOADER;
}

} // namespace

void ProxyServer::acceptClients(std::vector<Client> &clients)
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // The listener is non-blocking, so accept4 fails once the backlog is empty, which ends the
        // drain; any other error ends it the same way.
        const int socket = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &length,
                                     SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        configureClientSocket(socket);
        Client client;
        client.id = ++m_clientsSeen;
        client.socket = socket;
        client.name = formatAddress(peer);
        client.lastHeard = Clock::now();
        log("client " + client.name + " connected");
        clients.push_back(std::move(client));
    }
}

// Reads no further than the current request: once it is complete, later bytes stay in the socket.
// The buffer grows to needed before each recv and shrinks back to what actually came.
bool ProxyServer::receiveFrom(Client &client, SessionEnd *end)
{
    while (!client.complete) {
        const size_t had = client.request.size();
        client.request.resize(client.needed);
        const ssize_t n = ::recv(client.socket, client.request.data() + had, client.needed - had, MSG_DONTWAIT);
        if (n <= 0) {
            client.request.resize(had);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            *end = had > 0 ? SessionEnd::Truncated : SessionEnd::ClientClosed;
            return false;
        }
        client.request.resize(had + size_t(n));
        client.lastHeard = Clock::now();
        if (had == 0)
            client.arrival = ++m_requestsSeen;
        if (client.request.size() < client.needed)
            continue;
        const size_t size = requestSize(client.request);
        client.malformed = size == 0;
        if (client.malformed || client.request.size() == size)
            client.complete = true;
        else
            client.needed = size;
    }
    return true;
}

// Waits in PollSliceMs slices and lets send with MSG_DONTWAIT decide progress; the stall timer
// restarts after each partial send, so a slow but moving client is never cut. On success lastHeard
// moves to the end of the reply, which restarts the silence count.
bool ProxyServer::sendTo(Client &client, const uint8_t *data, size_t count, const std::atomic<bool> &stop) const
{
    size_t sent = 0;
    auto lastProgress = Clock::now();
    while (sent < count) {
        if (stop || Clock::now() - lastProgress > std::chrono::milliseconds(m_stallLimitMs))
            return false;
        pollfd entry{client.socket, POLLOUT, 0};
        if (::poll(&entry, 1, PollSliceMs) < 0 && errno != EINTR)
            return false;
        const ssize_t n = ::send(client.socket, data + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        sent += size_t(n);
        lastProgress = Clock::now();
    }
    client.lastHeard = Clock::now();
    return true;
}

void ProxyServer::endOperation(const char *how)
{
    // Nothing to end when no operation is open; the duration is logged only in debug mode.
    if (m_holder == 0)
        return;
    if (m_debug) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_operationBegan);
        log("operation of " + m_holderName + " ended after " + std::to_string(ms.count()) + " ms: " + how);
    }
    m_holder = 0;
    m_holderName.clear();
}

bool ProxyServer::serveRequest(Client &client, ProxyBackend &backend, const std::atomic<bool> &stop, SessionEnd *end)
{
    // The client's state is reset before the reply, so whatever happens below it starts its next
    // request from scratch.
    const std::vector<uint8_t> request = std::move(client.request);
    const bool malformed = client.malformed;
    client.request.clear();
    client.needed = PROXY_KIND_SIZE;
    client.complete = false;
    client.malformed = false;
    client.arrival = 0;

    const uint16_t kind = wire::get_be16(request.data());
    auto fail = [end](SessionEnd why) {
        *end = why;
        return false;
    };
    auto reply = [&](const uint8_t *data, size_t count) {
        return sendTo(client, data, count, stop) || fail(SessionEnd::SendFailed);
    };
    if (malformed) {
        // beginRequest is called exactly once on every path, this one included, with its result
        // ignored here because the connection ends anyway.
        backend.beginRequest();
        if (kind == PROXY_OP_WRITE)
            log("write of " + std::to_string(wire::get_be32(request.data() + 6)) + " bytes refused");
        else
            log("unknown request kind " + std::to_string(kind));
        return fail(SessionEnd::Malformed);
    }

    if (kind == PROXY_OP_COMMAND) {
        if (!backend.beginRequest())
            return fail(SessionEnd::Dropped);
        const uint16_t code = wire::get_be16(request.data() + PROXY_KIND_SIZE);
        uint8_t ack[sizeof(ack_header)];
        wire::put_ack_be(ack, backend.command(code));
        // While an operation is open, run serves only the holder, so m_holder is nonzero here only
        // on the holder's own repeat, which keeps the original start time.
        if (code == CMD_SPI_MODE && m_holder == 0) {
            m_holder = client.id;
            m_holderName = client.name;
            m_operationBegan = Clock::now();
            if (m_debug)
                log("operation of " + client.name + " began");
        } else if (givesFlashBack(code) && m_holder == client.id) {
            endOperation("flash switched back");
        }
        return reply(ack, sizeof ack);
    }

    const uint32_t offset = wire::get_be32(request.data() + PROXY_KIND_SIZE);
    const uint32_t length = wire::get_be32(request.data() + PROXY_KIND_SIZE + 4);
    const uint64_t flashSize = backend.flashSize();

    if (kind == PROXY_OP_WRITE || kind == PROXY_OP_ERASE) {
        if (!backend.beginRequest())
            return fail(SessionEnd::Dropped);
        // Short-circuits, so a misaligned or outside sector never reaches the backend: an erase at
        // 4097 answers status 0 at once.
        const bool done = sectorInside(offset, flashSize)
                          && (kind == PROXY_OP_WRITE ? backend.write(offset, request.data() + PROXY_SECTOR_HEADER_SIZE)
                                                     : backend.erase(offset));
        const uint8_t status = done ? 1 : 0;
        return reply(&status, 1);
    }

    // A read has no status: one that cannot be served ends the connection.
    const bool proceed = backend.beginRequest();
    // The sum is 64-bit so it cannot wrap. With a 1048576-byte flash, 1000 bytes at 1048000 end at
    // 1049000 and are refused. This check comes before the backend's verdict, so such a read ends
    // as Malformed even if the backend asked for a drop.
    if (length > PROXY_MAX_READ_LENGTH || uint64_t(offset) + length > flashSize) {
        log("read of " + std::to_string(length) + " bytes at " + std::to_string(offset) + " refused");
        return fail(SessionEnd::Malformed);
    }
    if (!proceed)
        return fail(SessionEnd::Dropped);
    std::vector<uint8_t> data(length);
    if (!backend.read(offset, data.data(), length))
        return fail(SessionEnd::ReadFailed);
    return reply(data.data(), length);
}

bool ProxyServer::run(ProxyBackend &backend, const std::atomic<bool> &stop)
{
    std::vector<Client> clients;
    // The backend is told of a quiet moment once per stretch of quiet.
    auto lastActivity = Clock::now();
    // Starts true, so no idle call comes before the first activity.
    bool idleReported = true;

    // Dropping the holder frees the flash before the client is erased; erasing shifts later
    // clients, so callers pass indexes and never keep pointers past this.
    auto drop = [&](size_t index, SessionEnd end) {
        Client &client = clients[index];
        if (m_holder == client.id)
            endOperation(end == SessionEnd::Silent ? "cut, client silent" : "client gone");
        ::close(client.socket);
        log("client " + client.name + " gone: " + describe(end));
        clients.erase(clients.begin() + std::ptrdiff_t(index));
        backend.sessionEnded();
    };

    bool accepting = true;
    while (!stop && accepting) {
        // Whose request goes next: the holder's, or with the flash free the one that came first.
        Client *next = nullptr;
        for (Client &client : clients) {
            if (!client.complete)
                continue;
            // With an operation open, only the holder is served and other complete requests wait.
            // Otherwise the smallest arrival wins: A at 5 and B at 3 both complete, so B goes
            // first.
            if (m_holder != 0 ? client.id == m_holder : (!next || client.arrival < next->arrival))
                next = &client;
        }
        if (next) {
            SessionEnd end{};
            if (!serveRequest(*next, backend, stop, &end))
                drop(size_t(next - clients.data()), stop ? SessionEnd::Stopped : end);
            lastActivity = Clock::now();
            idleReported = false;
        }

        // Those with a whole request waiting are not watched further (a negative descriptor is
        // skipped): one request each is enough to queue, a closed one shows when its reply cannot
        // go, and a reset one must not wake the loop again and again until its turn.
        std::vector<pollfd> entries;
        entries.push_back({m_listener, POLLIN, 0});
        for (const Client &client : clients)
            entries.push_back({client.complete ? -1 : client.socket, POLLIN, 0});
        // Timeout 0 right after a serve, so a queued request is not held back; otherwise up to
        // PollSliceMs, which bounds how late the stop flag is seen.
        const int ready = ::poll(entries.data(), entries.size(), next ? 0 : PollSliceMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (entries[0].revents & POLLIN))
            acceptClients(clients);
        // An error on the listener ends the loop, and run then returns false.
        if (ready > 0 && (entries[0].revents & (POLLERR | POLLNVAL)))
            accepting = false;

        const auto now = Clock::now();
        // Indexes of entries match the clients that were there before the accept.
        for (size_t i = entries.size() - 1; i >= 1; --i) {
            Client &client = clients[i - 1];
            SessionEnd end{};
            // Any event counts, hangups and errors included; receiveFrom then sees the close or
            // error from recv.
            if (entries[i].revents && !client.complete) {
                if (!receiveFrom(client, &end)) {
                    drop(i - 1, end);
                    continue;
                }
                lastActivity = now;
                idleReported = false;
            }
            const auto quiet = now - client.lastHeard;
            // With the defaults, a half-sent request silent for 20000 ms ends as Truncated, and a
            // holder silent between requests for 30000 ms ends as Silent. A client with no
            // operation and no partial request is never cut for quiet.
            if (!client.request.empty() && !client.complete && quiet > std::chrono::milliseconds(m_stallLimitMs)) {
                drop(i - 1, SessionEnd::Truncated);
            } else if (client.id == m_holder && !client.complete && quiet > std::chrono::milliseconds(m_silenceLimitMs)) {
                log("operation of " + client.name + " cut: silent for more than " + std::to_string(m_silenceLimitMs)
                    + " ms");
                drop(i - 1, SessionEnd::Silent);
            }
        }
        // Nobody has asked anything for a while: a good moment to let the backend catch up.
        if (!idleReported && Clock::now() - lastActivity > std::chrono::milliseconds(IdleAfterMs)) {
            idleReported = true;
            backend.idle();
        }
    }
    // Each remaining client is dropped from the back, so any open operation ends and sessionEnded
    // runs once for each.
    while (!clients.empty())
        drop(clients.size() - 1, SessionEnd::Stopped);
    // True when the stop flag ended the loop, false when the listener reported an error.
    return accepting;
}

} // namespace proxy
