// Measures a whole-archive read as the window does it: the reading worker
// against the simulated gauge on a pseudo-terminal, each measurement handed
// over to the window thread, added to the real SQLite archive table and shown
// by the grid of the real main window. Prints
//  1. the mean time per measurement beside the 32 ms floor of the master's
//     fixed waits (30 ms, then two 1 ms silence sleeps) and their ratio;
//  2. the longest time the window thread was kept from its events during the
//     read (a 1 ms timer that notes how late each of its ticks comes).
//
// With --fast the master takes each reply as soon as it is whole; the floor
// is then the wire time of a measurement's request and reply at 115200 bit/s.
// With --busy-window the window thread is kept busy 200 ms once a second
// during the read (a repaint, a dragged window, a slow machine): the reading
// must not wait for it. The gauge answers on a pseudo-terminal where there is
// one, else (Windows, or --in-process) on the line inside the program that
// the training mode uses.
//
// Then, with the program's own windows and commands (command_blocks.h), the
// longest time the window thread was kept from its events during a search
// and during "Весь архив" on a noisy line (target at most 100 ms each);
// --read-only leaves this out, --commands-only does only this.
//
// --no-window reads the same way with no window at all (the rows counted on
// the worker's thread, as korsi7-transfer does): the line's and the master's
// own cost on this platform.
//
//   korsi7-read-bench [--fast] [--busy-window] [--in-process] [--no-window] [--read-only | --commands-only]
//                     [measurements]
//   (default 500 measurements)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "instrument/read_meashs_thread.h"
#include "link/comm_port.h"
#include "link/modbus_master.h"
#include "link/port_resolver.h"
#include "storage/archive/archive_schema.h"
#include "storage/archive/archive_store.h"
#include "simulator/gauge_archive.h"
#include "simulator/gauge_simulator.h"
#include "simulator/in_process_line.h"
#include "ui/main_window/archive_actions.h"
#include "ui/main_window/main_window.h"
#include "ui/dialogs/progress_window.h"
#include "ui/main_window/window_view.h"
#include "ui/main_window/worker_hand_over.h"
#include "instrument/worker.h"
#include "tools/read_bench/command_blocks.h"

namespace {

constexpr int kPort = 7;
constexpr double kFixedFloorMs = 32.0;

// The whole-archive read through the window's path; 0 when every
// measurement arrived.
struct ReadOptions {
  bool fast = false;
  bool busyWindow = false;
  bool inProcess = false;
  bool noWindow = false;
  int count = 500;
};

// The reading without the window, as korsi7-transfer has it: each step run at
// once on the worker's thread, the rows only counted. What the same line and
// master cost on this platform, for the window's figure to be set beside.
class CountingView final : public korsi::WorkerView {
 public:
  void showProgress() override {}
  void setProgress(int) override {}
  void closeProgress() override {}
  void setCommandsEnabled(korsi::CommandGroup, bool) override {}
  void setStatusText(const std::string&) override {}
  void setCaption(const std::string&) override {}
  void clearRows() override { rows = 0; }
  void addRow(const Meash&) override { ++rows; }
  void showMessage(const std::string&, const std::string&, korsi::MessageIcon) override {}
  void endProgram(int) override {}
  std::size_t rows = 0;
};

int measureRead(const ReadOptions& options) {
  const bool fast = options.fast;
  const int count = options.count;
  // Request and reply: 8 + 18 bytes of 10 bits each.
  const double floorMs = fast ? (8 + 18) * 10 * 1000.0 / 115200.0 : kFixedFloorMs;

  // A working folder of its own with a fresh archive database.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korsi7-read-bench-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(folder);
  korsi::archive::StorePaths paths{(folder / "korsi7.mdb").string(), (folder / "korsi7.mdb.backup").string()};
  if (const std::string error = korsi::archive::provideBackup(paths.backup); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::filesystem::copy_file(paths.backup, paths.database);

  korsi::sim::SimulatorConfig config;
  config.archive = korsi::sim::generateArchive(static_cast<std::size_t>(count), 1);
  korsi::sim::GaugeSimulator gauge(config);
  korsi::PortResolver resolver;
  bool inProcess = options.inProcess;
  if (!inProcess) {
    try {
      gauge.start();
      resolver.setPath(kPort, gauge.devicePath());
    } catch (const std::system_error&) {
      inProcess = true;  // no pseudo-terminal here
    }
  }
  if (inProcess) {
    auto line = std::make_unique<korsi::sim::InProcessLine>();
    korsi::serial::DeviceFactory open = line->deviceFactory();
    gauge.start(std::move(line));
    resolver.setDevice(kPort, gauge.devicePath(), open);
  }
  std::printf("gauge line:             %s%s\n", inProcess ? "inside the program" : "pseudo-terminal",
              options.busyWindow ? "; window thread busy 200 ms once a second" : "");
  TCommPort port(resolver);
  Modbus::MBSlave slave(port);
  Modbus::MBMaster master(port);
  master.setFastExchange(fast);
  port.setPortNumber(kPort);
  port.setActive(true);

  int status = 0;
  if (options.noWindow) {
    CountingView view;
    QElapsedTimer elapsed;
    elapsed.start();
    auto worker = korsi::ReadMeashsThread::start(master, korsi::ReadRange::of(1, count), view,
                                                 std::make_shared<korsi::DirectHandOver>());
    worker->wait();
    const double perMeasurement = static_cast<double>(elapsed.nsecsElapsed()) / 1e6 / count;
    std::printf("measurements read:      %zu of %d, without the window\n", view.rows, count);
    std::printf("time per measurement:   %.2f ms (floor %.2f ms, ratio %.3f)\n", perMeasurement, floorMs,
                perMeasurement / floorMs);
    if (view.rows != static_cast<std::size_t>(count)) status = 1;
  } else {
    std::unique_ptr<korsi::archive::ArchiveStore> table = korsi::archive::ArchiveStore::openAtStartup(paths);
    korsi::CurrentWorkers workers;
    korsi::TMainForm window;
    korsi::ArchiveActions archive(*table, window, {});
    korsi::TProgressForm progress(workers, window);
    korsi::WindowView view(window, progress, archive, {});
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN")) window.show();

    // How late the window thread answers a 1 ms timer while the read runs.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });

    // The window thread busy 200 ms once a second, from the read's start.
    QTimer busy;
    busy.setTimerType(Qt::PreciseTimer);
    busy.setInterval(1000);
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });

    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    tick.start();
    if (options.busyWindow) busy.start();
    auto worker =
        korsi::ReadMeashsThread::start(master, korsi::ReadRange::of(1, count), view, korsi::QtHandOver::make());
    workers.setReading(worker);
    while (worker->isRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    tick.stop();
    busy.stop();
    const double totalMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;

    const std::size_t rows = table->rowCount();
    const double perMeasurement = totalMs / count;
    std::printf("measurements read:      %zu of %d (rows in the table and the grid: %d)\n", rows, count,
                window.grid()->model()->rowCount());
    std::printf("time per measurement:   %.2f ms (floor %.2f ms%s, ratio %.3f; target <= %s)\n", perMeasurement,
                floorMs, fast ? " of wire time, fast exchange" : "", perMeasurement / floorMs,
                fast ? "1.25" : (options.busyWindow ? "1.05" : "1.03"));
    std::printf("whole read:             %.2f s\n", totalMs / 1000.0);
    std::printf("window thread blocked:  at most %lld ms (target < 50 ms%s)\n", static_cast<long long>(longestGapMs),
                options.busyWindow ? "; here 200 ms by the switch" : "");
    if (rows != static_cast<std::size_t>(count)) status = 1;
  }
  port.setActive(false);
  gauge.stop();
  std::filesystem::remove_all(folder);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ReadOptions options;
  bool read = true;
  bool commands = true;
  int& count = options.count;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--fast") {
      options.fast = true;
    } else if (a == "--busy-window") {
      options.busyWindow = true;
    } else if (a == "--no-window") {
      options.noWindow = true;
    } else if (a == "--in-process") {
      options.inProcess = true;
    } else if (a == "--read-only") {
      commands = false;
    } else if (a == "--commands-only") {
      read = false;
    } else {
      count = std::atoi(argv[i]);
    }
  }
  if (count <= 0 || count > 65535 || (!read && !commands)) {
    std::fprintf(stderr,
                 "usage: %s [--fast] [--busy-window] [--in-process] [--no-window] [--read-only | --commands-only] "
                 "[measurements 1-65535]\n",
                 argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  int status = 0;
  if (read) status = measureRead(options);
  if (commands && !korsi::bench::measureCommandBlocks()) status = 1;
  return status;
}
