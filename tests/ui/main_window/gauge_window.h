#pragma once
// The program's windows and process-wide objects in a temporary working
// folder, with the simulated gauge answering on a line inside the test
// (simulator/in_process_line.h) as port 200, the way the training mode has
// it: the same port, threads, master and windows as with a real gauge, on
// Linux and under Wine alike. The converter's driver is installed without
// devices where each platform's search looks for it, so a search scans the
// port numbers, and every other number names no device.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "services/utf16.h"
#endif

#include "app/process_objects.h"
#include "instrument/converter_driver.h"
#include "link/comm_port.h"
#include "link/port_resolver.h"
#include "services/error_box.h"
#include "simulator/gauge_archive.h"
#include "simulator/gauge_simulator.h"
#include "simulator/in_process_line.h"
#include "tests/storage/archive/database_files.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/tempdir.h"
#include "ui/application.h"
#include "ui/dialogs/number_dialog.h"
#include "ui/dialogs/range_dialog.h"
#include "ui/main_routine.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/worker_wait.h"

namespace korsi::test {

inline constexpr int kGaugePort = 200;

// The converter's driver, installed and without devices: a sysfs tree in
// folder on Linux, keys of the test's own under HKEY_CURRENT_USER on Windows.
class InstalledConverterDriver {
 public:
  explicit InstalledConverterDriver(const std::filesystem::path& folder) {
#ifdef _WIN32
    base_ = "Software\\korsi7-test-" + std::to_string(::GetCurrentProcessId());
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, win32::widen(base_ + "\\FTDIBUS").c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      ::RegCloseKey(key);
    }
    roots_.driverKey = "HKCU\\" + base_ + "\\FTDIBUS";
    roots_.enumKey = "HKCU\\" + base_ + "\\Enum";
    roots_.serialCommKey = "HKCU\\" + base_ + "\\SERIALCOMM";
#else
    std::filesystem::create_directories(folder / "sys/bus/usb-serial/drivers/ftdi_sio");
    roots_ = {(folder / "sys").string(), (folder / "no-modules").string(), (folder / "no-dir").string()};
#endif
  }
  ~InstalledConverterDriver() {
#ifdef _WIN32
    ::RegDeleteTreeW(HKEY_CURRENT_USER, win32::widen(base_).c_str());
#endif
  }
  InstalledConverterDriver(const InstalledConverterDriver&) = delete;
  InstalledConverterDriver& operator=(const InstalledConverterDriver&) = delete;

  const ConverterDriverRoots& roots() const noexcept { return roots_; }

 private:
  ConverterDriverRoots roots_;
  std::string base_;
};

class GaugeWindow : public ::testing::Test {
 protected:
  void startGauge(sim::SimulatorConfig config) {
    gauge = std::make_unique<sim::GaugeSimulator>(std::move(config));
    auto line = std::make_unique<sim::InProcessLine>("simulated gauge");
    gaugeDevice = line->deviceFactory();
    gauge->start(std::move(line));
  }
  void startGauge(std::size_t count, sim::GaugeFaults faults = {}) {
    sim::SimulatorConfig config;
    config.archive = sim::generateArchive(count, 3);
    config.faults = faults;
    startGauge(std::move(config));
  }

  // The configuration remembers `remembered` (and fast_exchange, when given);
  // the gauge, when started, is port 200.
  void openWindows(int remembered = kGaugePort, std::optional<int> fastExchange = std::nullopt) {
    std::string conf = "log_file korsi7.log\ndefault_comport " + std::to_string(remembered) + "\n";
    if (fastExchange) conf += "fast_exchange " + std::to_string(*fastExchange) + "\n";
    // No other number names a device here, so a search passes them quickly.
    for (int n = 1; n <= 255; ++n) {
      if (n != kGaugePort) conf += "COM" + std::to_string(n) + " " + dir.file("none") + "\n";
    }
    writeFile("kestro.conf", conf);
    makeDatabase("korsi7.mdb");
    ProcessObjects::Options options;
    if (gauge) options.temporaryPort = ProcessObjects::TemporaryPort{kGaugePort, gauge->devicePath(), gaugeDevice};
    objects.emplace(std::move(options));
    windows = std::make_unique<Windows>(*objects, Windows::Created{}, driver.roots());
    windows->MainForm->show();
  }

  // Replaces the gauge by one of this configuration on a new line, with the
  // port opened on it as a search would leave it.
  void replaceGauge(sim::SimulatorConfig config) {
    gauge->stop();
    startGauge(std::move(config));
    objects->commPort().setActive(false);
    PortResolver resolver;
    resolver.setDevice(kGaugePort, gauge->devicePath(), gaugeDevice);
    objects->commPort().setPortResolver(resolver);
    objects->commPort().setPortNumber(kGaugePort);
    objects->commPort().setActive(true);
  }

  void SetUp() override { installMessageBoxHook(); }
  void TearDown() override {
    setErrorBoxHook({});
    if (objects) finishWorkers(objects->workers());
    windows.reset();
    objects.reset();
  }

  TMainForm& main() { return *windows->MainForm; }
  DeviceCommands& device() { return *windows->Device; }
  void trigger(const char* name) { main().command(name)->trigger(); }
  bool enabled(const std::string& name) { return enabledInItself(main().command(name)); }

  // The watched commands (watched) that are enabled, in their order.
  std::vector<std::string> enabledCommands() {
    static const std::vector<std::string> watched = {"ToolButton1", "N8",  "ToolButton2", "N6",
                                                     "ToolButton4", "N2",  "ToolButton12", "N16",
                                                     "N22",         "N23", "Excel1"};
    std::vector<std::string> out;
    for (const std::string& name : watched) {
      if (enabled(name)) out.push_back(name);
    }
    return out;
  }

  bool workersIdle() { return !objects->workers().anyRunning(); }
  void waitIdle() { ASSERT_TRUE(processUntil([&] { return workersIdle(); })); }

  std::vector<int> rowNumbers() {
    std::vector<int> out;
    for (const auto& row : windows->ArchTable->rows()) out.push_back(row.num.value_or(-1));
    return out;
  }
  static std::vector<std::string> logged() { return logMessages(readFile("korsi7.log")); }
  static long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  }

  // Answers a dialog once it is up (its own loop runs then), whenever that is.
  void answerWhenShown(QDialog& dialog, std::function<void()> answer) {
    auto* poll = new QTimer(&dialog);
    poll->setInterval(std::chrono::milliseconds(1));
    QObject::connect(poll, &QTimer::timeout, [poll, &dialog, answer = std::move(answer)] {
      if (!dialog.isVisible()) return;
      poll->stop();
      poll->deleteLater();
      answer();
    });
    poll->start();
  }
  void answerRange(const QString& from, const QString& to) {
    answerWhenShown(*windows->RangeForm1, [this, from, to] {
      windows->RangeForm1->Edit1->setText(from);
      windows->RangeForm1->Edit2->setText(to);
      windows->RangeForm1->accept();
    });
  }
  void answerNumber(const QString& number) {
    answerWhenShown(*windows->NumForm1, [this, number] {
      windows->NumForm1->Edit1->setText(number);
      windows->NumForm1->accept();
    });
  }

  // Finds the gauge, closing the found box, and waits for the search's end.
  void findGauge() {
    BoxCloser closer;
    trigger("N2");
    waitIdle();
    ASSERT_EQ(closer.boxes.size(), 1u);
  }

  TempDir dir;
  WorkingDirectory cwd{QString::fromStdString(dir.path().string())};
  InstalledConverterDriver driver{dir.path()};
  std::unique_ptr<sim::GaugeSimulator> gauge;
  serial::DeviceFactory gaugeDevice;
  std::optional<ProcessObjects> objects;
  std::unique_ptr<Windows> windows;
};

}  // namespace korsi::test
