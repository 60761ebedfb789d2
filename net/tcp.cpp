/*
 * Wraps POSIX sockets in heap records that tcp_open and tcp_accept create and tcp_close releases,
 * and puts a deadline on every step that can block. A connect runs non-blocking until poll reports
 * its outcome, and the socket is then made blocking again. Reads and writes poll first and then
 * call recv or send with MSG_DONTWAIT, so time passes only inside a wait. Time limits live in
 * process-wide atomics that a connection's own io_limit_ms can replace, and a connection's cancel
 * flag is checked between poll slices. Failures return null, 0 or -1 and leave their text in a
 * per-thread string for tcp_last_error.
 */
#include "tcp.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int DefaultConnectLimitMs = 5000;
constexpr int DefaultIoLimitMs = 20000;

// Atomic so that tcp_set_time_limits on one thread and waits on others can use the value at the
// same moment; each wait reads it once, when it starts.
std::atomic<int> g_connectLimitMs{DefaultConnectLimitMs};
std::atomic<int> g_ioLimitMs{DefaultIoLimitMs};

// Per thread, as errno is: two links on two threads fail apart.
thread_local std::string t_lastError;

// Only failures call this, so the text stays until the next failure on this thread, not until the
// next call.
void report(const std::string &text)
{
    t_lastError = text;
}

// TEXT and the reason errno gives.
std::string withErrno(const char *text, int error)
{
    return std::string(text) + ": " + std::strerror(error);
}

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for EVENTS or the deadline passes. With CANCEL, a slice that
// passes with nothing ready ends the wait once *CANCEL is true, so a link that answers is always
// heard out. EINTR only shortens the wait.
bool waitFor(int socket, short events, Clock::time_point deadline, const std::atomic<bool> *cancel = nullptr)
{
    for (;;) {
        // The remaining time is worked out again from the fixed deadline on each pass, so an EINTR
        // or a slice that ends early never lengthens the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // With a cancel flag, 20000 ms left becomes polls of at most TCP_WAIT_SLICE_MS each, and
        // the flag is checked after each empty one; without a flag, one poll covers the whole
        // remainder.
        const int slice = cancel ? std::min<int>(int(left.count()), TCP_WAIT_SLICE_MS) : int(left.count());
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, slice);
        if (ready > 0)
            return true;  // ready, or an error that the next call will report
        // Any poll failure other than an interrupted call ends the wait as if time had run out.
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && cancel && cancel->load())
            return false;
    }
}

Clock::time_point deadlineIn(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// The wait for one step of a read or write on CONNECTION.
bool waitForIo(const tcp_connection *connection, short events)
{
    // A connection's own limit above 0 wins; 0, which calloc leaves in a new record, falls back to
    // the process-wide limit.
    const int limit = connection->io_limit_ms > 0 ? connection->io_limit_ms : g_ioLimitMs.load();
    return waitFor(connection->socket, events, deadlineIn(limit), connection->cancel);
}

// A wait that ended because its caller asked, not because the peer went quiet.
bool cancelled(const tcp_connection *connection)
{
    // Callers use this only after a wait has failed, to tell a cancel apart from a timeout in the
    // message.
    return connection->cancel && connection->cancel->load();
}

bool setBlocking(int socket, bool blocking)
{
    // Reads the current flags first so that only O_NONBLOCK changes and the other file status
    // flags are kept.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Connects within the time limit; the socket is blocking again afterwards. REASON tells why not.
bool connectWithin(int socket, const sockaddr *address, socklen_t length, int limitMs, std::string *reason)
{
    // Non-blocking so that connect returns at once and the wait below can enforce the limit.
    if (!setBlocking(socket, false)) {
        *reason = std::strerror(errno);
        return false;
    }
    // A connect that succeeds at once, as it can on loopback, skips the wait and the SO_ERROR
    // check.
    if (::connect(socket, address, length) != 0) {
        // EINTR is treated like EINPROGRESS, because the connection attempt goes on after the
        // interruption.
        if (errno != EINPROGRESS && errno != EINTR) {
            *reason = std::strerror(errno);
            return false;
        }
        // POLLOUT means only that the attempt has ended, in success or failure; SO_ERROR below
        // tells which.
        if (!waitFor(socket, POLLOUT, deadlineIn(limitMs))) {
            *reason = "no answer in time";
            return false;
        }
        int status = 0;
        socklen_t size = sizeof status;
        // A nonzero status is the attempt's own errno, such as a refused connection; the errno of
        // getsockopt is used only when getsockopt itself fails.
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &status, &size) != 0 || status != 0) {
            *reason = std::strerror(status != 0 ? status : errno);
            return false;
        }
    }
    // On a failure return the socket may still be non-blocking; every caller closes it then.
    if (!setBlocking(socket, true)) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

tcp_connection *newRecord(int type, const char *host)
{
    // calloc leaves cancel null and io_limit_ms 0, so a new record never cancels and uses the
    // library's limits until its owner sets them.
    auto *record = static_cast<tcp_connection *>(std::calloc(1, sizeof(tcp_connection)));
    if (!record)
        return nullptr;
    // Set to -1 because 0 is a valid descriptor; freeRecord and the other calls test socket >= 0.
    record->socket = -1;
    record->type = uint32_t(type);
    record->open_type = uint32_t(type);
    if (host)
        record->name = ::strdup(host);
    return record;
}

void freeRecord(tcp_connection *record)
{
    if (record->socket >= 0)
        ::close(record->socket);
    std::free(record->name);
    std::free(record);
}

void setNoDelay(int socket)
{
    // Requests and replies are small and strictly alternate; do not let them wait for an ACK.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

tcp_connection *openClient(int type, const char *host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    // The port is cut to 16 bits, so 70000 becomes 4464; AI_NUMERICSERV keeps getaddrinfo from
    // looking the text up as a service name.
    const std::string service = std::to_string(uint16_t(port));
    addrinfo *found = nullptr;
    // A null host is never passed on and is reported as "(no host)", since a client needs an
    // address to go to.
    const int resolved = host ? ::getaddrinfo(host, service.c_str(), &hints, &found) : EAI_NONAME;
    if (resolved != 0 || !found) {
        report(std::string("cannot resolve ") + (host ? host : "(no host)") + ": "
               + (resolved != 0 ? ::gai_strerror(resolved) : "no address"));
        return nullptr;
    }

    tcp_connection *record = newRecord(type, host);
    if (!record) {
        ::freeaddrinfo(found);
        report("out of memory");
        return nullptr;
    }
    // Each failed candidate overwrites this, so the report gives the reason for the last address
    // tried.
    std::string reason = "no address to try";
    // Addresses are tried in the order getaddrinfo returns them, each with the full connect limit,
    // so a name with several addresses can take several limits in all.
    for (addrinfo *candidate = found; candidate; candidate = candidate->ai_next) {
        const int socket = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                                    candidate->ai_protocol);
        if (socket < 0) {
            reason = std::strerror(errno);
            continue;
        }
        if (connectWithin(socket, candidate->ai_addr, candidate->ai_addrlen, g_connectLimitMs, &reason)) {
            record->socket = socket;
            // ai_addrlen for a TCP address always fits in the sockaddr_storage field.
            std::memcpy(&record->address, candidate->ai_addr, candidate->ai_addrlen);
            break;
        }
        ::close(socket);
    }
    ::freeaddrinfo(found);

    // host is not null here, because a null host already returned at the resolving step.
    if (record->socket < 0) {
        report("connect to " + std::string(host) + ":" + service + ": " + reason);
        freeRecord(record);
        return nullptr;
    }
    if (type == TCP_CLIENT_TLS) {
        report("TLS is not supported in this build");
        freeRecord(record);
        return nullptr;
    }
    setNoDelay(record->socket);
    return record;
}

tcp_connection *openServer(int type, const char *host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    const std::string service = std::to_string(uint16_t(port));
    // A null node together with AI_PASSIVE makes getaddrinfo return the wildcard address, so a
    // null or empty host listens on every interface.
    const char *node = (host && *host) ? host : nullptr;
    addrinfo *found = nullptr;
    const int resolved = ::getaddrinfo(node, service.c_str(), &hints, &found);
    if (resolved != 0 || !found) {
        report(std::string("cannot resolve ") + (node ? node : "(any)") + ": "
               + (resolved != 0 ? ::gai_strerror(resolved) : "no address"));
        return nullptr;
    }
    tcp_connection *record = newRecord(type, host);
    if (!record) {
        ::freeaddrinfo(found);
        report("out of memory");
        return nullptr;
    }
    // Only the first address getaddrinfo returns is bound; no other candidate is tried.
    record->socket = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (record->socket < 0) {
        ::freeaddrinfo(found);
        report(withErrno("socket", errno));
        freeRecord(record);
        return nullptr;
    }
    // SO_REUSEADDR lets a restarted server bind a port whose old connections are still in
    // TIME_WAIT; the listen goes on even if the option is refused.
    const int on = 1;
    ::setsockopt(record->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound = ::bind(record->socket, found->ai_addr, found->ai_addrlen) == 0;
    // Saved before freeaddrinfo, which may change errno.
    const int bindError = errno;
    ::freeaddrinfo(found);
    if (!bound) {
        report(withErrno(("listen on port " + service).c_str(), bindError));
        freeRecord(record);
        return nullptr;
    }
    // 10 is the backlog, the number of pending connections the kernel may hold before accept takes
    // them.
    if (::listen(record->socket, 10) != 0) {
        report(withErrno("listen", errno));
        freeRecord(record);
        return nullptr;
    }
    // Reads back the bound address, so that after port 0 the record holds the port the kernel
    // chose.
    socklen_t length = sizeof record->address;
    ::getsockname(record->socket, reinterpret_cast<sockaddr *>(&record->address), &length);
    if (type == TCP_SERVER_TLS) {
        report("TLS is not supported in this build");
        freeRecord(record);
        return nullptr;
    }
    return record;
}

} // namespace

int winsock_init()
{
    return 0;
}

// The fourth argument is ignored; the type alone selects server or client.
tcp_connection *tcp_open(int type, const char *host, int port, int /*extra*/)
{
    if (winsock_init() != 0)
        return nullptr;
    switch (type) {
    case TCP_SERVER:
    case TCP_SERVER_TLS:
        return openServer(type, host, port);
    case TCP_CLIENT:
    case TCP_CLIENT_TLS:
        return openClient(type, host, port);
    default:
        report("unknown connection type " + std::to_string(type));
        return nullptr;
    }
}

tcp_connection *tcp_accept(tcp_connection *server)
{
    if (!server || server->socket < 0) {
        report("accept: not a listening connection");
        return nullptr;
    }
    // An accepted peer gets a client record with no name, and it is used through the same read and
    // write calls as an opened client.
    tcp_connection *record = newRecord(TCP_CLIENT, nullptr);
    if (!record)
        return nullptr;
    socklen_t length = sizeof record->address;
    // accept4 is retried after a signal interrupts it; SOCK_CLOEXEC keeps the descriptor out of
    // child processes.
    do {
        record->socket = ::accept4(server->socket, reinterpret_cast<sockaddr *>(&record->address),
                                   &length, SOCK_CLOEXEC);
    } while (record->socket < 0 && errno == EINTR);
    if (record->socket < 0) {
        report(withErrno("accept", errno));
        freeRecord(record);
        return nullptr;
    }
    setNoDelay(record->socket);
    return record;
}

int tcp_local_port(const tcp_connection *connection)
{
    // 0 also means failure, so a caller cannot tell a closed record from a failed getsockname.
    if (!connection || connection->socket < 0)
        return 0;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(connection->socket, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return 0;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(local).sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(local).sin6_port);
    return 0;
}

int tcp_write(tcp_connection *connection, const void *data, int length)
{
    // A length of 0 with null data passes this check, skips the loop and returns 0, which equals
    // the length.
    if (!connection || connection->socket < 0 || length < 0 || (!data && length > 0)) {
        report("send: no connection or no data");
        return 0;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    int sent = 0;
    // The limit applies to each wait, not to the whole send: a slow peer that keeps taking bytes
    // can make one call run far longer than the limit.
    while (sent < length) {
        // Each wait gives the peer the whole limit to take at least one more byte.
        if (!waitForIo(connection, POLLOUT)) {
            report(cancelled(connection) ? "send: cancelled" : "send: the peer took nothing in time");
            return 0;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE;
        // MSG_DONTWAIT keeps send from blocking past the wait.
        const ssize_t n = ::send(connection->socket, bytes + sent, size_t(length - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // A readiness that turns out false loops back to a fresh wait with a fresh limit.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            report(withErrno("send", errno));
            // Bytes that were already sent are not reported; the caller only learns that not all
            // of them went.
            return 0;
        }
        sent += int(n);
    }
    return length;
}

int tcp_read(tcp_connection *connection, void *buffer, int length)
{
    if (!connection || connection->socket < 0 || length <= 0 || !buffer) {
        report("receive: no connection or no room");
        return -1;
    }
    for (;;) {
        if (!waitForIo(connection, POLLIN)) {
            report(cancelled(connection) ? "receive: cancelled" : "receive: nothing arrived in time");
            return -1;
        }
        // One recv per call: it may return fewer bytes than asked, and the caller loops for the
        // rest.
        const ssize_t n = ::recv(connection->socket, buffer, size_t(length), MSG_DONTWAIT);
        // n == 0 is the peer's orderly close and is returned as 0, apart from -1 for errors.
        if (n >= 0)
            return int(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        report(withErrno("receive", errno));
        return -1;
    }
}

bool tcp_peer_closed(const tcp_connection *connection)
{
    if (!connection || connection->socket < 0)
        return true;
    // A timeout of 0 makes poll only look at the current state, so this never blocks.
    pollfd entry{connection->socket, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&entry, 1, 0);
    while (ready < 0 && errno == EINTR);
    // Nothing readable means the link is quiet and still open (false); a poll failure counts as
    // closed (true).
    if (ready <= 0)
        return ready < 0;
    // POLLHUP, POLLERR and POLLNVAL count as closed without reading, even if unread bytes remain.
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
        return true;
    // Readable with nothing asked: either bytes nobody waited for (left for the reader) or the end.
    char byte = 0;
    const ssize_t n = ::recv(connection->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // MSG_PEEK leaves any byte for the next tcp_read; 0 means end of stream, and only a real
    // error, not EAGAIN or EINTR, counts as broken.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

int tcp_close(tcp_connection *connection)
{
    if (connection)
        freeRecord(connection);
    return 0;
}

void tcp_set_time_limits(int connect_ms, int io_ms)
{
    // Existing connections pick up the new limits at their next wait; a record's own io_limit_ms
    // above 0 still takes precedence.
    g_connectLimitMs = connect_ms > 0 ? connect_ms : DefaultConnectLimitMs;
    g_ioLimitMs = io_ms > 0 ? io_ms : DefaultIoLimitMs;
}

const char *tcp_last_error()
{
    // The pointer stays valid until the next failure on this thread replaces the string.
    return t_lastError.c_str();
}
