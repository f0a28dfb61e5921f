/*
 * Polls one socket against a deadline fixed before the loop, so a signal that interrupts poll
 * (EINTR) retries with only the time left.
 */
#include <poll.h>

#include <cerrno>

#include "company_archive/socket_wait.h"

namespace korsi::company {

SocketWait waitForSocket(int socket, bool alsoWrite, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd entry{socket, static_cast<short>(POLLIN | (alsoWrite ? POLLOUT : 0)), 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // A zero limit returns Silent without polling; a negative one skips this and polls with -1.
    if (limit.count() >= 0 && left.count() <= 0) return SocketWait::Silent;
    const int n = ::poll(&entry, 1, limit.count() < 0 ? -1 : static_cast<int>(left.count()));
    if (n > 0) return SocketWait::Ready;  // an error or hang-up is for libpq to read and report
    if (n == 0) return SocketWait::Silent;
    if (errno != EINTR) return SocketWait::Failed;
  }
}

}  // namespace korsi::company
