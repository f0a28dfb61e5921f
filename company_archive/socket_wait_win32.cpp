#include <winsock2.h>

#include "company_archive/socket_wait.h"

namespace korsi::company {

SocketWait waitForSocket(int socket, bool alsoWrite, std::chrono::milliseconds limit) {
  WSAPOLLFD entry{};
  entry.fd = static_cast<SOCKET>(socket);
  entry.events = static_cast<SHORT>(POLLRDNORM | (alsoWrite ? POLLWRNORM : 0));
  const int n = WSAPoll(&entry, 1, limit.count() < 0 ? -1 : static_cast<INT>(limit.count()));
  if (n > 0) return SocketWait::Ready;  // an error or hang-up is for libpq to read and report
  return n == 0 ? SocketWait::Silent : SocketWait::Failed;
}

}  // namespace korsi::company
