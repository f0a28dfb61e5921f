#pragma once
// Waiting on the company archive's connection socket for as long as a link
// may stay silent. libpq's own calls would wait for ever on a link that
// stopped carrying anything (a ship's satellite link that went dark, a
// proxy that stopped forwarding), and TCP keepalives do not see a peer
// whose kernel still answers. One implementation per platform
// (socket_wait_posix.cpp, socket_wait_win32.cpp).

#include <chrono>

namespace korsi::company {

enum class SocketWait { Ready, Silent, Failed };

// Waits until the socket (PQsocket's value) can be read or, with
// `alsoWrite`, written, or until `limit` has passed with neither; a
// negative limit waits as long as it takes.
SocketWait waitForSocket(int socket, bool alsoWrite, std::chrono::milliseconds limit);

}  // namespace korsi::company
