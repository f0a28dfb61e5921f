#pragma once
// Waiting in the window tests of the company archive for its calls to the
// server, which run in the background.

#include <QApplication>
#include <chrono>
#include <thread>

#include "ui/company_archive/company_archive_commands.h"

namespace korsi::test {

// Delivers events until the archive's work is done (a guard of a minute).
inline void settle(const CompanyArchiveCommands& commands) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (commands.busy() && std::chrono::steady_clock::now() < until);
  QApplication::processEvents();
}

}  // namespace korsi::test
