// The reading hands its rows to the window without waiting for the window's
// thread. Whatever that thread is doing (here: kept busy 200 ms at a time at
// random moments, as a repaint, a dragged window or a slow machine would),
// the rows shown are exactly the rows stored in the archive database, in the
// gauge's order; after Cancel no further row is shown and at most the
// request already on its way reaches the gauge; Exit during a read ends
// within a measurement. Over the in-process line, on Linux and under Wine.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "simulator/gauge_simulator.h"
#include "tests/storage/archive/database_files.h"
#include "tests/support/qt_helpers.h"
#include "tests/ui/main_window/gauge_window.h"
#include "ui/dialogs/progress_window.h"
#include "ui/main_window/worker_wait.h"

namespace {

constexpr std::size_t kMeasurements = 60;

enum class End { Whole, Cancel, Exit };

struct HandOverCase {
  const char* name;
  End end;
};

void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.name; }

class ReadingHandOver : public korsi::test::GaugeWindow, public ::testing::WithParamInterface<HandOverCase> {
 protected:
  // The numbers of the rows stored in the database file, in table order.
  static std::vector<int> storedNumbers() {
    std::vector<int> out;
    for (const std::string& num : korsi::test::queryRows("korsi7.mdb", "SELECT num FROM archive ORDER BY rowid")) {
      out.push_back(std::stoi(num));
    }
    return out;
  }
  // The rows the grid shows, by their number column.
  std::vector<int> gridNumbers() {
    const QAbstractItemModel* model = main().grid()->model();
    std::vector<int> out;
    for (int row = 0; row < model->rowCount(); ++row) out.push_back(model->index(row, 0).data().toInt());
    return out;
  }
};

TEST_P(ReadingHandOver, RowsShownAreTheRowsStoredInOrderWhileTheWindowThreadIsBusy) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  korsi::sim::GaugeFaults faults;
  faults.delay = std::chrono::milliseconds(4);
  startGauge(kMeasurements, faults);
  openWindows(korsi::test::kGaugePort, 1);
  findGauge();

  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // The window's thread kept busy 200 ms at a time, at random moments.
    QTimer busy;
    busy.setSingleShot(true);
    QObject::connect(&busy, &QTimer::timeout, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      busy.start(std::uniform_int_distribution<int>(0, 120)(random));
    });
    busy.start(std::uniform_int_distribution<int>(0, 60)(random));

    // Cancel or Exit at a random moment of the read.
    bool ended = false;
    std::size_t rowsAtEnd = 0;
    std::uint64_t requestsAtEnd = 0;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&] {
      rowsAtEnd = windows->ArchTable->rowCount();
      requestsAtEnd = gauge->counters().requestsSeen;
      ended = true;
      if (GetParam().end == End::Cancel) {
        windows->ProgressForm->Button1->click();
      } else {
        korsi::finishWorkers(objects->workers());
      }
    });
    if (GetParam().end != End::Whole) end.start(std::uniform_int_distribution<int>(5, 400)(random));

    trigger("N17");
    waitIdle();
    busy.stop();
    // Anything a stopped reading might still have handed over arrives now.
    korsi::test::processUntil([] { return false; }, 200);
    end.stop();

    const std::vector<int> shown = rowNumbers();
    EXPECT_EQ(storedNumbers(), shown);
    EXPECT_EQ(gridNumbers(), shown);
    if (GetParam().end == End::Whole || !ended) {
      std::vector<int> all(kMeasurements);
      std::iota(all.begin(), all.end(), 1);
      EXPECT_EQ(shown, all);
      EXPECT_EQ(windows->ProgressForm->ProgressBar1->value(), 100);
    } else {
      // No row after the end; the rows before it are the gauge's first ones.
      EXPECT_EQ(shown.size(), rowsAtEnd);
      std::vector<int> first(shown.size());
      std::iota(first.begin(), first.end(), 1);
      EXPECT_EQ(shown, first);
      // Only the request already on its way when the reading was stopped.
      EXPECT_LE(gauge->counters().requestsSeen, requestsAtEnd + 1);
      if (GetParam().end == End::Cancel) {
        EXPECT_FALSE(windows->ProgressForm->isVisible());
      }
    }
    EXPECT_TRUE(workersIdle());
    // The read commands are back for the next trial (after Exit too, as
    // Cancel gives them back; the program would have ended).
    if (GetParam().end == End::Exit && ended) return;
    ASSERT_TRUE(enabled("N16"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, ReadingHandOver,
                         ::testing::Values(HandOverCase{"WholeRead", End::Whole},
                                           HandOverCase{"CancelAtARandomMoment", End::Cancel},
                                           HandOverCase{"ExitAtARandomMoment", End::Exit}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
