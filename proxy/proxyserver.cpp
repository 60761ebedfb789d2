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
#include <functional>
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

enum class Io { Ok, Closed, Stalled, Stopped, Failed };

// The byte stream of one client, with the server's stop flag and stall limit applied to every wait.
class Channel {
public:
    Channel(int socket, int listener, int stallLimitMs, const std::atomic<bool> &stop,
            std::function<void()> turnAway, std::function<void()> idle)
        : m_socket(socket), m_listener(listener), m_stallLimitMs(stallLimitMs), m_stop(stop),
          m_turnAway(std::move(turnAway)), m_idle(std::move(idle))
    {
    }

    // Receives exactly COUNT bytes. Before the first byte of a request (IDLEOK) the client may
    // take as long as it likes; once a request has begun, a stall ends it.
    Io receive(uint8_t *buffer, size_t count, bool idleOk)
    {
        size_t got = 0;
        auto lastProgress = Clock::now();
        while (got < count) {
            const Io waited = wait(POLLIN, idleOk && got == 0, lastProgress);
            if (waited != Io::Ok)
                return waited;
            const ssize_t n = ::recv(m_socket, buffer + got, count - got, MSG_DONTWAIT);
            if (n == 0)
                return Io::Closed;
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                return Io::Failed;
            }
            got += size_t(n);
            lastProgress = Clock::now();
            m_idleReported = false;
        }
        return Io::Ok;
    }

    Io send(const uint8_t *data, size_t count)
    {
        size_t sent = 0;
        auto lastProgress = Clock::now();
        while (sent < count) {
            const Io waited = wait(POLLOUT, false, lastProgress);
            if (waited != Io::Ok)
                return waited;
            const ssize_t n = ::send(m_socket, data + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                return Io::Failed;
            }
            sent += size_t(n);
            lastProgress = Clock::now();
        }
        return Io::Ok;
    }

private:
    Io wait(short events, bool unlimited, Clock::time_point lastProgress)
    {
        for (;;) {
            if (m_stop)
                return Io::Stopped;
            if (!unlimited && Clock::now() - lastProgress > std::chrono::milliseconds(m_stallLimitMs))
                return Io::Stalled;
            pollfd entries[2] = {{m_socket, events, 0}, {m_listener, POLLIN, 0}};
            const nfds_t count = m_listener >= 0 ? 2 : 1;
            const int ready = ::poll(entries, count, PollSliceMs);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return Io::Failed;
            }
            // The client first: one that has just left must not have its successor turned away.
            if (entries[0].revents)
                return Io::Ok;  // ready, or an error that the next call reports
            if (count == 2 && (entries[1].revents & POLLIN))
                m_turnAway();
            // Waiting for the next request: a quiet moment to let the backend catch up.
            if (unlimited && !m_idleReported && Clock::now() - lastProgress > std::chrono::milliseconds(IdleAfterMs)) {
                m_idleReported = true;
                m_idle();
            }
        }
    }

    int m_socket;
    int m_listener;
    int m_stallLimitMs;
    const std::atomic<bool> &m_stop;
    std::function<void()> m_turnAway;
    std::function<void()> m_idle;
    bool m_idleReported = false;
};

SessionEnd endFor(Io io, bool midRequest)
{
    switch (io) {
    case Io::Closed:
        return midRequest ? SessionEnd::Truncated : SessionEnd::ClientClosed;
    case Io::Stalled:
        return SessionEnd::Truncated;
    case Io::Stopped:
        return SessionEnd::Stopped;
    case Io::Ok:
    case Io::Failed:
        break;
    }
    return midRequest ? SessionEnd::Truncated : SessionEnd::ClientClosed;
}

// Replies go out at once rather than waiting for an acknowledgement. Keep-alive
// probes notice a client whose machine vanished, which would otherwise hold the proxy forever.
void configureClientSocket(int socket)
{
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    const int idleSeconds = 60, intervalSeconds = 10, probes = 6;
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

bool sectorInside(uint32_t offset, uint64_t flashSize)
{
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
    }
    return "unknown";
}

ProxyServer::~ProxyServer()
{
    if (m_listener >= 0)
        ::close(m_listener);
}

bool ProxyServer::listen(const std::string &host, uint16_t port, std::string *error)
{
    auto failWith = [error](const std::string &message) {
        if (error)
            *error = message;
        return false;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0 || !found)
        return failWith("cannot resolve " + host + ": " + gai_strerror(lookup));

    std::string lastError = "no address";
    for (addrinfo *candidate = found; candidate; candidate = candidate->ai_next) {
        const int socket = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                                    candidate->ai_protocol);
        if (socket < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Non-blocking, so that turning away waiting clients never waits for one more.
        if (::bind(socket, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(socket, 4) == 0
            && ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL, 0) | O_NONBLOCK) == 0) {
            m_listener = socket;
            break;
        }
        lastError = std::strerror(errno);
        ::close(socket);
    }
    ::freeaddrinfo(found);
    if (m_listener < 0)
        return failWith("cannot listen on " + host + ":" + std::to_string(port) + ": " + lastError);
    return true;
}

std::string ProxyServer::address() const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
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
        std::fflush(m_log);
    }
}

void ProxyServer::turnAwayWaitingClients()
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int socket = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &length,
                                     SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        log("turned away " + formatAddress(peer) + ": another client is being served");
        ::close(socket);
    }
}

bool ProxyServer::run(ProxyBackend &backend, const std::atomic<bool> &stop)
{
    while (!stop) {
        pollfd entry{m_listener, POLLIN, 0};
        const int ready = ::poll(&entry, 1, PollSliceMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int socket = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            return false;
        }
        configureClientSocket(socket);
        const std::string who = formatAddress(peer);
        log("client " + who + " connected");
        const SessionEnd end = serve(socket, backend, stop);
        ::close(socket);
        log("client " + who + " gone: " + describe(end));
        backend.sessionEnded();
    }
    return true;
}

SessionEnd ProxyServer::serve(int socket, ProxyBackend &backend, const std::atomic<bool> &stop)
{
    Channel channel(socket, m_listener, m_stallLimitMs, stop, [this] { turnAwayWaitingClients(); },
                    [&backend] { backend.idle(); });
    std::vector<uint8_t> data;

    for (;;) {
        uint8_t kindBytes[PROXY_KIND_SIZE];
        Io io = channel.receive(kindBytes, sizeof kindBytes, true);
        if (io != Io::Ok)
            return endFor(io, false);
        const uint16_t kind = wire::get_be16(kindBytes);

        if (kind == PROXY_OP_COMMAND) {
            uint8_t body[PROXY_COMMAND_REQUEST_SIZE - PROXY_KIND_SIZE];
            if ((io = channel.receive(body, sizeof body, false)) != Io::Ok)
                return endFor(io, true);
            if (!backend.beginRequest())
                return SessionEnd::Dropped;
            uint8_t reply[sizeof(ack_header)];
            wire::put_ack_be(reply, backend.command(wire::get_be16(body)));
            if (channel.send(reply, sizeof reply) != Io::Ok)
                return SessionEnd::SendFailed;
            continue;
        }

        if (kind != PROXY_OP_ERASE && kind != PROXY_OP_READ && kind != PROXY_OP_WRITE) {
            backend.beginRequest();
            log("unknown request kind " + std::to_string(kind));
            return SessionEnd::Malformed;
        }

        uint8_t header[PROXY_SECTOR_HEADER_SIZE - PROXY_KIND_SIZE];
        if ((io = channel.receive(header, sizeof header, false)) != Io::Ok)
            return endFor(io, true);
        const uint32_t offset = wire::get_be32(header);
        const uint32_t length = wire::get_be32(header + 4);
        const uint64_t flashSize = backend.flashSize();

        if (kind == PROXY_OP_WRITE) {
            // The data that follows has the length the client claims; only a sector can be taken.
            if (length != Sector) {
                backend.beginRequest();
                log("write of " + std::to_string(length) + " bytes refused");
                return SessionEnd::Malformed;
            }
            data.resize(Sector);
            if ((io = channel.receive(data.data(), Sector, false)) != Io::Ok)
                return endFor(io, true);
            if (!backend.beginRequest())
                return SessionEnd::Dropped;
            const uint8_t status = sectorInside(offset, flashSize) && backend.write(offset, data.data()) ? 1 : 0;
            if (channel.send(&status, 1) != Io::Ok)
                return SessionEnd::SendFailed;
            continue;
        }

        if (kind == PROXY_OP_ERASE) {
            if (!backend.beginRequest())
                return SessionEnd::Dropped;
            const uint8_t status = sectorInside(offset, flashSize) && backend.erase(offset) ? 1 : 0;
            if (channel.send(&status, 1) != Io::Ok)
                return SessionEnd::SendFailed;
            continue;
        }

        // A read has no status: one that cannot be served ends the connection.
        const bool proceed = backend.beginRequest();
        if (length > PROXY_MAX_READ_LENGTH || uint64_t(offset) + length > flashSize) {
            log("read of " + std::to_string(length) + " bytes at " + std::to_string(offset) + " refused");
            return SessionEnd::Malformed;
        }
        if (!proceed)
            return SessionEnd::Dropped;
        data.resize(length);
        if (!backend.read(offset, data.data(), length))
            return SessionEnd::ReadFailed;
        if (channel.send(data.data(), length) != Io::Ok)
            return SessionEnd::SendFailed;
    }
}

} // namespace proxy
