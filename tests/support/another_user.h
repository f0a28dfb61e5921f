#pragma once
// A step run as a user who may not write what root made read-only (root
// writes everything, so a test of a read-only folder run as root would show
// nothing). POSIX only.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace korsi::test {

// Runs `open` in a child process as the user nobody and returns what it reports.
inline std::string asAnotherUser(const std::function<std::string()>& open) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    std::string report;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      report = "cannot change user";
    } else {
      report = open();
    }
    [[maybe_unused]] const auto written = write(ends[1], report.data(), report.size());
    _exit(0);
  }
  close(ends[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return report;
}

}  // namespace korsi::test
