#pragma once

// A small blocking TCP link. Every failure is reported through the result, and what went wrong
// in words through tcp_last_error(); the library prints nothing.

#include <atomic>
#include <cstdint>
#include <sys/socket.h>

enum : uint32_t {
    TCP_SERVER = 0,      // listening socket
    TCP_SERVER_TLS = 1,  // refused: no TLS in this build
    TCP_CLIENT = 2,
    TCP_CLIENT_TLS = 3,  // refused: no TLS in this build
};

// One connection; allocated by tcp_open or tcp_accept, released by tcp_close.
struct tcp_connection {
    int socket;
    sockaddr_storage address;  // the peer of a client, the bound address of a listening socket
    uint32_t type;
    uint32_t open_type;
    char *name;                // copy of the host text given to tcp_open (may be null)
    // Set by the owner, read by every wait: a wait that hears nothing for TCP_WAIT_SLICE_MS ends
    // once *cancel is true (null: never), and io_limit_ms replaces the library's limit when above 0.
    const std::atomic<bool> *cancel;
    int io_limit_ms;
};

// How often a wait looks at its connection's cancel flag.
constexpr int TCP_WAIT_SLICE_MS = 100;

// Nothing to start on POSIX systems; kept so callers need not know the platform. Returns 0.
int winsock_init();

// Opens a client connection to HOST:PORT (type 2), or a listening socket on PORT (type 0; HOST
// null or empty means every interface, port 0 a free one). HOST may be a name, IPv4 or IPv6
// text; every address it resolves to is tried in turn. EXTRA is not read. Null on failure.
tcp_connection *tcp_open(int type, const char *host, int port, int extra);

// Waits for the next client of a listening socket. Null on failure.
tcp_connection *tcp_accept(tcp_connection *server);

// The local port of a connection (useful after listening on port 0); 0 on failure.
int tcp_local_port(const tcp_connection *connection);

// Sends all LENGTH bytes: returns LENGTH, or 0 when they could not all be sent.
int tcp_write(tcp_connection *connection, const void *data, int length);

// Receives at most LENGTH bytes: the count received (at least 1), 0 when the peer closed the
// connection, -1 on an error or when nothing arrived within the time limit.
int tcp_read(tcp_connection *connection, void *buffer, int length);

// Whether the peer has closed the connection, or it broke, while nothing was asked of it. Looks
// without waiting and takes no bytes; true for null.
bool tcp_peer_closed(const tcp_connection *connection);

// Closes the socket and frees the record. Accepts null. Returns 0.
int tcp_close(tcp_connection *connection);

// Time limits in milliseconds: for a connection to be made, and for a read or write to make any
// progress at all. Defaults: 5000 and 20000. Values of 0 or less restore the defaults.
void tcp_set_time_limits(int connect_ms, int io_ms);

// What the latest failed call on this thread ran into, in words ("connect to 127.0.0.1:1:
// Connection refused"); empty before any failure. Kept until the next failure on this thread.
const char *tcp_last_error();
