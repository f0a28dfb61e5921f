// Every save and open a user does from the windows, in folders and under
// names as a Russian inspector has them: Cyrillic, «», №, ё, and a letter no
// Russian code page holds (Ø). The names go through the program's own file
// dialogs (answered as a user would, by typing the name and pressing Save or
// Open), so what is tested is the dialog's result, the program's conversion
// and the file. Under Wine with the Russian code page and a Cyrillic profile
// (scripts/wine-russian-test.sh) the temporary folder is Cyrillic too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/utf8_path.h"
#include "storage/archive/archive_store.h"
#include "storage/recordset/data_file.h"
#include "tests/storage/archive/database_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/tempdir.h"
#include "ui/inspection/inspection_job_panel.h"
#include "ui/inspection/inspection_window.h"
#include "ui/main_window/archive_actions.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/report_commands.h"
#include "ui/main_window/spreadsheet_export.h"

namespace {

using korsi::ArchiveRow;
using korsi::DateTime;
using korsi::utf8Path;

// Answers each file dialog that comes up with the next name, as a user who
// types it into the dialog's name field and presses its button.
class FileDialogAnswers {
 public:
  FileDialogAnswers() {
    timer_.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      ++shown;
      if (names.empty()) {
        dialog->reject();
        return;
      }
      dialog->selectFile(names.front());
      names.pop_front();
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept takes the chosen file
    });
    timer_.start();
  }
  std::deque<QString> names;
  int shown = 0;

 private:
  QTimer timer_;
};

QString qtName(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

bool startsWith(const std::string& path, std::string_view head) {
  const std::string bytes = korsi::test::readFile(path);
  return bytes.rfind(head, 0) == 0;
}

// The folders and names of the cases: each letter a Russian user's names
// may hold, and one outside code page 1251.
struct Place {
  const char* folder;
  const char* name;
};
constexpr Place kPlaces[] = {
    {"Проверка", "Окно"},
    {"Танк «Север» № 3", "ёмкость №2 «левый борт»"},
    {"Øresund ёлка", "Øvre палуба"},
};

class CyrillicFiles : public ::testing::Test {
 protected:
  // The main window over its own table, with the program's own dialogs.
  struct Window {
    explicit Window(const korsi::test::TempDir& dir)
        : paths{dir.file("korsi7.mdb"), dir.file("korsi7.mdb.backup")},
          store((korsi::test::makeDatabase(paths.database), korsi::archive::ArchiveStore::openAtStartup(paths))),
          actions(*store, form, korsi::programFileDialogs(&form)),
          spreadsheet(*store, form, korsi::programExportDialog(&form)) {
      form.show();
    }
    korsi::archive::StorePaths paths;
    std::unique_ptr<korsi::archive::ArchiveStore> store;
    korsi::TMainForm form;
    korsi::ArchiveActions actions;
    korsi::SpreadsheetExport spreadsheet;
  };

  std::string folder(const Place& place) {
    const std::string path = dir.file(place.folder);
    std::filesystem::create_directories(utf8Path(path));
    return path;
  }

  static std::vector<ArchiveRow> someRows() {
    return {ArchiveRow{1, DateTime{2026, 12, 13, 9, 0, 1}, 0.125, std::string("Окно «№1», ёлка")},
            ArchiveRow{2, DateTime{2026, 12, 13, 9, 0, 2}, 0.25, std::string("Øvre")},
            ArchiveRow{3, DateTime{2026, 12, 13, 9, 0, 3}, 1.5, std::nullopt}};
  }

  // Puts the rows in the window's table as a user does: "Открыть" on a file.
  void fill(Window& window) {
    const std::string source = dir.file("замеры.ks");
    ASSERT_EQ(korsi::recordset::writeDataFile(source, someRows()), "");
    dialogs.names = {qtName(source)};
    window.form.command("N8")->trigger();
    ASSERT_EQ(window.store->rows(), someRows());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }

  korsi::test::TempDir dir;
  korsi::test::LogCapture log;
  korsi::test::BoxCloser boxes;
  FileDialogAnswers dialogs;
};

TEST_F(CyrillicFiles, TheTableIsSavedAndOpenedAgainAsKsAndXml) {
  for (const Place& place : kPlaces) {
    for (const char* suffix : {".ks", ".xml"}) {
      SCOPED_TRACE(std::string(place.folder) + "/" + place.name + suffix);
      const std::string path = korsi::utf8Text(utf8Path(folder(place)) / utf8Path(std::string(place.name) + suffix));
      Window window(dir);
      fill(window);

      dialogs.names = {qtName(path)};
      window.form.command("N6")->trigger();  // Сохранить
      ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
      EXPECT_EQ(window.form.windowTitle(), QDir::toNativeSeparators(qtName(path)));
      const korsi::recordset::RowsResult written = korsi::recordset::readDataFile(path);
      ASSERT_TRUE(written.ok()) << written.error;
      EXPECT_EQ(written.rows, someRows());

      ASSERT_TRUE(window.store->clear());
      dialogs.names = {qtName(path)};
      window.form.command("N8")->trigger();  // Открыть
      ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
      EXPECT_EQ(window.store->rows(), someRows());
    }
  }
}

TEST_F(CyrillicFiles, TheTableIsExportedToAWorkbook) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(std::string(place.folder) + "/" + place.name);
    const std::string path = korsi::utf8Text(utf8Path(folder(place)) / utf8Path(std::string(place.name) + ".xlsx"));
    Window window(dir);
    fill(window);
    dialogs.names = {qtName(path)};
    window.form.command("Excel1")->trigger();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    // A whole zip with the sheet (its names stand uncompressed in the file);
    // the cells are read back from korsi7-transfer's workbook under Wine and
    // from this one by spreadsheet_export_test.
    const std::string bytes = korsi::test::readFile(path);
    EXPECT_EQ(bytes.rfind("PK\x03\x04", 0), 0u);
    EXPECT_NE(bytes.find("xl/worksheets/sheet1.xml"), std::string::npos);
    EXPECT_NE(bytes.find("PK\x05\x06"), std::string::npos);
  }
}

TEST_F(CyrillicFiles, TheReportsArePrintedToPdf) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(std::string(place.folder) + "/" + place.name);
    const std::string where = folder(place);
    Window window(dir);
    fill(window);

    // The table's report, with no printer: the question, then the PDF's dialog.
    const std::string report = korsi::utf8Text(utf8Path(where) / utf8Path(std::string(place.name) + " отчёт.pdf"));
    korsi::TRepForm form(*window.store, window.form,
                         korsi::TRepForm::Printing{[] { return QString(); },
                                                   korsi::TRepForm::systemPrinting(&window.form).askPdfFile});
    boxes.answer = QMessageBox::Yes;
    dialogs.names = {qtName(report)};
    window.form.command("N15")->trigger();
    EXPECT_TRUE(startsWith(report, "%PDF"));

    // The inspection's record and the job's report.
    korsi::InspectionWindow inspection(*window.store, window.form, &window.form);
    inspection.showInspection();
    inspection.NdftEdit->setText(QStringLiteral("100"));
    inspection.updateNow();
    const std::string record = korsi::utf8Text(utf8Path(where) / utf8Path(std::string(place.name) + " протокол.pdf"));
    dialogs.names = {qtName(record)};
    inspection.PdfRecordButton->click();
    EXPECT_TRUE(startsWith(record, "%PDF"));
    const std::string jobReport =
        korsi::utf8Text(utf8Path(where) / utf8Path(std::string(place.name) + " проверка.pdf"));
    dialogs.names = {qtName(jobReport)};
    inspection.JobPanel->PdfReportButton->click();
    EXPECT_TRUE(startsWith(jobReport, "%PDF"));
    boxes.answer = QMessageBox::NoButton;
    EXPECT_EQ(boxes.boxes.size(), 1u);  // only the question about the printer
    boxes.boxes.clear();
  }
}

TEST_F(CyrillicFiles, TheJobIsSavedAndOpenedAgain) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(std::string(place.folder) + "/" + place.name);
    const std::string path = korsi::utf8Text(utf8Path(folder(place)) / utf8Path(std::string(place.name) + ".kjob"));
    Window window(dir);
    fill(window);
    korsi::InspectionWindow inspection(*window.store, window.form, &window.form);
    inspection.showInspection();
    inspection.NdftEdit->setText(QStringLiteral("100"));
    inspection.updateNow();
    korsi::InspectionJobPanel& panel = *inspection.JobPanel;
    ASSERT_EQ(panel.addArea(korsi::job::JobArea{"Палуба «Øvre» №1", std::nullopt,
                                                korsi::job::parseNumberRanges("1-3").ranges, {}, {}}),
              QString());
    const korsi::job::InspectionJob saved = panel.job();

    dialogs.names = {qtName(path)};
    ASSERT_TRUE(panel.askAndSaveJob());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(utf8Path(path)));

    while (!panel.job().areas.empty()) panel.removeArea(0);
    boxes.answer = QMessageBox::Discard;  // the change since the save is dropped
    dialogs.names = {qtName(path)};
    panel.askAndOpenJob();
    boxes.answer = QMessageBox::NoButton;
    for (const korsi::test::SeenBox& box : boxes.boxes) {
      EXPECT_EQ(box.icon, QMessageBox::Question) << box.text.toStdString();
    }
    boxes.boxes.clear();
    ASSERT_EQ(panel.job().areas.size(), 1u);
    EXPECT_EQ(panel.job().areas[0].name, "Палуба «Øvre» №1");
    EXPECT_EQ(panel.job().readings.size(), saved.readings.size());
  }
}

// Why a save failed, named in Russian with the file; the rows stay.
struct FailedSaveCase {
  const char* name;
  // Makes the folder fail; false when this system lets the test write there
  // anyway (root on Linux; Windows has no read-only folders).
  bool (*prepare)(const std::filesystem::path& folder);
};

bool folderRefusesWrites(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "проба";
  std::ofstream(probe) << "x";
  std::error_code ignored;
  const bool written = std::filesystem::exists(probe, ignored);
  std::filesystem::remove(probe, ignored);
  return !written;
}

class FailedSave : public CyrillicFiles, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, SaysWhyInRussianNamingTheFileAndKeepsTheTable) {
  const std::filesystem::path where = utf8Path(dir.file("Только чтение «№1» ёж"));
  std::filesystem::create_directories(where);
  // The folder can be removed with the rest when the test ends.
  struct Writable {
    std::filesystem::path folder;
    ~Writable() {
      std::error_code ignored;
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
    }
  } writable{where};
  if (!GetParam().prepare(where)) GTEST_SKIP() << "this system lets the test write into the folder anyway";
  const std::string path = korsi::utf8Text(where / utf8Path("Замеры Øvre.ks"));
  const std::string xlsx = korsi::utf8Text(where / utf8Path("Замеры Øvre.xlsx"));
  Window window(dir);
  fill(window);
  const QString caption = window.form.windowTitle();

  dialogs.names = {qtName(path), qtName(xlsx)};
  window.form.command("N6")->trigger();
  window.form.command("Excel1")->trigger();

  ASSERT_EQ(boxes.boxes.size(), 2u);
  const QString shown = QDir::toNativeSeparators(qtName(path));
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Не удалось сохранить «") + shown + QStringLiteral("»: ")))
      << boxes.boxes[0].text.toStdString();
  EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("Не удалось сохранить таблицу в файл «") +
                                             QDir::toNativeSeparators(qtName(xlsx)) + QStringLiteral("».\n")))
      << boxes.boxes[1].text.toStdString();
  for (const korsi::test::SeenBox& box : boxes.boxes) {
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // The cause is the program's own Russian, never a system's or a library's English.
    const QString cause = box.text.mid(box.text.lastIndexOf(QStringLiteral("»")) + 1);
    EXPECT_FALSE(cause.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << box.text.toStdString();
  }
  EXPECT_EQ(window.store->rows(), someRows());
  EXPECT_EQ(window.form.grid()->model()->rowCount(), 3);
  EXPECT_EQ(window.form.windowTitle(), caption);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSave,
    ::testing::Values(FailedSaveCase{"ReadOnlyFolder",
                                     [](const std::filesystem::path& folder) {
                                       std::filesystem::permissions(folder, std::filesystem::perms::owner_write |
                                                                                std::filesystem::perms::group_write |
                                                                                std::filesystem::perms::others_write,
                                                                    std::filesystem::perm_options::remove);
                                       return folderRefusesWrites(folder);
                                     }},
                      FailedSaveCase{"FolderRemoved",
                                     [](const std::filesystem::path& folder) {
                                       std::filesystem::remove(folder);
                                       return true;
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
