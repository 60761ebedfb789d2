#pragma once

// Waits on a link's socket for what a test expects of it, each up to a deadline: no sleeping,
// so a busy machine makes a wait longer, never wrong.

#include "tcp.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// True once COUNT bytes are queued for reading on CONNECTION; false at the deadline, or when the
// peer closes with fewer queued.
inline bool waitForQueued(const tcp_connection *connection, int count,
                          std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    using Clock = std::chrono::steady_clock;
    // The socket reports itself readable only once COUNT bytes are there.
    int previous = 1;
    socklen_t size = sizeof previous;
    ::getsockopt(connection->socket, SOL_SOCKET, SO_RCVLOWAT, &previous, &size);
    ::setsockopt(connection->socket, SOL_SOCKET, SO_RCVLOWAT, &count, sizeof count);
    const auto deadline = Clock::now() + limit;
    bool queued = false;
    for (;;) {
        int available = 0;
        if (::ioctl(connection->socket, FIONREAD, &available) == 0 && available >= count) {
            queued = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry{connection->socket, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&entry, 1, int(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            queued = ::ioctl(connection->socket, FIONREAD, &available) == 0 && available >= count;
            break;
        }
    }
    ::setsockopt(connection->socket, SOL_SOCKET, SO_RCVLOWAT, &previous, sizeof previous);
    return queued;
}

// True once CONNECTION hears that its peer has closed; false when the deadline passes first.
inline bool waitForPeerClose(const tcp_connection *connection, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    pollfd entry{connection->socket, POLLRDHUP, 0};
    return ::poll(&entry, 1, int(limit.count())) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}
