// The window "Статистика и приёмка" with real widgets over the main window's
// grid and a real archive database: the entries give the verdict with every
// criterion, failing readings are marked in the grid, and the window follows
// changes of the entries, the table and the selection.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QProgressBar>
#include <QTableWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "inspection/job_file.h"
#include "tests/support/error_box_recorder.h"
#include "tests/support/tempdir.h"

#include "tests/support/pdf_rows.h"
#include "tests/support/pdf_words.h"
#include "tests/ui/main_window/archive_window.h"
#include "ui/dialogs/file_progress_window.h"
#include "ui/main_window/archive_grid.h"
#include "ui/inspection/area_dialog.h"
#include "ui/inspection/inspection_job_panel.h"
#include "ui/inspection/inspection_window.h"
#include "ui/inspection/thickness_histogram.h"

namespace {

using korsi::InspectionWindow;

class InspectionWindowTest : public korsi::test::ArchiveWindow {
 protected:
  void addThicknesses(std::initializer_list<double> mm) {
    int num = static_cast<int>(store->rowCount());
    for (double h : mm) {
      ++num;
      ASSERT_TRUE(actions.addMeasurement(num, korsi::measurementDateText(10, 12, 26, 9, 0, num % 60), h));
    }
  }

  // Waits for the window to take in what changed, without asking it to.
  bool settled() {
    bool updated = false;
    auto connection = QObject::connect(&window, &InspectionWindow::updated, [&] { updated = true; });
    const bool done = korsi::test::processUntil([&] { return updated; }, 2000);
    QObject::disconnect(connection);
    return done;
  }

  void type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    edit->del();
    korsi::test::typeText(edit, text);
  }

  std::string verdict() const { return window.VerdictLabel->text().toStdString(); }
  std::vector<std::string> outcomes() const {
    std::vector<std::string> out;
    for (int r = 0; r < window.CriteriaTable->rowCount(); ++r) {
      out.push_back(window.CriteriaTable->item(r, 0)->text().toStdString() + " " +
                    window.CriteriaTable->item(r, 2)->text().toStdString());
    }
    return out;
  }
  // Marked grid rows and the word on each.
  std::map<int, std::string> marks() const {
    std::map<int, std::string> out;
    for (const auto& [row, mark] : form.gridModel()->rowMarks()) out[row] = mark.note.toStdString();
    return out;
  }
  QColor rowBackground(int row) const {
    return form.grid()->model()->index(row, 2).data(Qt::BackgroundRole).value<QColor>();
  }
  void selectRows(int first, int last) {
    const QModelIndex from = grid()->model()->index(first, 0);
    const QModelIndex to = grid()->model()->index(last, 3);
    grid()->selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
  }

  InspectionWindow window{*store, form, &form};
};

TEST_F(InspectionWindowTest, EntriesGiveTheVerdictAndFailingRowsAreMarked) {
  // NDFT 120 µm, maximum 360: 96 on 80 %, 90 under it, 400 over the maximum.
  addThicknesses({0.096, 0.144, 0.120, 0.120, 0.120, 0.120, 0.120, 0.120, 0.090, 0.400});
  window.showInspection();
  ASSERT_TRUE(korsi::test::processUntil([&] { return window.isVisible(); }));
  EXPECT_TRUE(window.AllRowsButton->isChecked());
  EXPECT_EQ(verdict(), "Введите номинальную толщину NDFT");
  EXPECT_TRUE(marks().empty());

  type(window.NdftEdit, QStringLiteral("120"));
  type(window.MaximumEdit, QStringLiteral("360"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Не соответствует ISO 19840: не выполнено (b), (d)");
  EXPECT_TRUE(window.VerdictLabel->styleSheet().contains(QStringLiteral("#c62828")));
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"(a) выполнено", "(b) не выполнено", "(c) выполнено",
                                                  "(d) не выполнено"}));
  EXPECT_EQ(window.CriteriaTable->item(2, 3)->text().toStdString(),
            "1 из 10 замеров (10,0 %) от 80 % до 100 % NDFT (96,0 мкм – 120,0 мкм)");
  EXPECT_EQ(marks(), (std::map<int, std::string>{
                         {0, "Ниже NDFT"}, {8, "Ниже 80 % NDFT"}, {9, "Выше максимальной толщины"}}));
  EXPECT_EQ(rowBackground(8), rowBackground(9));
  EXPECT_NE(rowBackground(8), rowBackground(0));
  EXPECT_EQ(form.grid()->model()->index(9, 1).data(Qt::ToolTipRole).toString().toStdString(),
            "Выше максимальной толщины");
  EXPECT_TRUE(window.StatisticsLabel->text().contains(QStringLiteral("145,0 мкм")));  // the mean

  // The user corrects two readings in the grid and clears the maximum.
  ASSERT_TRUE(grid()->model()->setData(grid()->model()->index(8, 2), QStringLiteral("0,120")));
  ASSERT_TRUE(grid()->model()->setData(grid()->model()->index(9, 2), QStringLiteral("0,120")));
  type(window.MaximumEdit, QString());
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
  EXPECT_TRUE(window.VerdictLabel->styleSheet().contains(QStringLiteral("#2e7d32")));
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"(a) выполнено", "(b) выполнено", "(c) выполнено",
                                                  "(d) не проверялось"}));
  EXPECT_EQ(marks(), (std::map<int, std::string>{{0, "Ниже NDFT"}}));

  // The other rule on the same readings: 9 of 10 at NDFT, 96 under 90 % of it.
  window.RuleBox->setCurrentIndex(1);
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Не соответствует IMO PSPC 90/10: не выполнено 10 %");
  EXPECT_EQ(marks(), (std::map<int, std::string>{{0, "Ниже 90 % NDFT"}}));

  window.close();
  EXPECT_TRUE(marks().empty());
  EXPECT_FALSE(form.grid()->model()->index(0, 2).data(Qt::BackgroundRole).isValid());
}

TEST_F(InspectionWindowTest, HistogramShowsTheReadingsAndTheLimitLines) {
  addThicknesses({0.096, 0.144, 0.120, 0.120, 0.120, 0.120, 0.120, 0.120, 0.090, 0.400});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("120"));
  type(window.MaximumEdit, QStringLiteral("360"));
  ASSERT_TRUE(settled());
  const auto lines = [this] {
    std::map<std::string, double> out;
    for (const auto& line : window.Histogram->lines()) out[line.name.toStdString()] = line.position;
    return out;
  };
  // Only the limits of the rule in force.
  EXPECT_EQ(lines(), (std::map<std::string, double>{{"80 % NDFT", 96.0}, {"NDFT", 120.0}, {"Максимум", 360.0}}));
  int total = 0;
  for (int count : window.Histogram->counts()) total += count;
  EXPECT_EQ(total, 10);

  window.RuleBox->setCurrentIndex(window.RuleBox->findData(static_cast<int>(korsi::inspection::Rule::Pspc9010)));
  ASSERT_TRUE(settled());
  EXPECT_EQ(lines(), (std::map<std::string, double>{{"90 % NDFT", 108.0}, {"NDFT", 120.0}, {"Максимум", 360.0}}));

  // SSPC-PA 2 level 3: the spots' limits, 80 % of the minimum and 120 % of the maximum.
  window.RuleBox->setCurrentIndex(window.RuleBox->findData(static_cast<int>(korsi::inspection::Rule::SspcPa2)));
  ASSERT_TRUE(settled());
  EXPECT_EQ(lines(), (std::map<std::string, double>{{"пятно 80 % минимума", 96.0}, {"пятно 120 % максимума", 432.0}}));

  type(window.MaximumEdit, QString());
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.Histogram->lines().size(), 1u);
  window.RuleBox->setCurrentIndex(0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.Histogram->lines().size(), 2u);
}

TEST_F(InspectionWindowTest, SspcJudgesSpotsByTheLevelChosen) {
  // Spots of 80 µm (80 % of the minimum 100 µm) and 4 x 110 µm; the last reading is left over.
  addThicknesses({0.070, 0.080, 0.090, 0.100, 0.110, 0.120, 0.100, 0.110, 0.120, 0.100, 0.110, 0.120, 0.100,
                  0.110, 0.120, 0.300});
  window.showInspection();
  window.RuleBox->setCurrentIndex(window.RuleBox->findData(static_cast<int>(korsi::inspection::Rule::SspcPa2)));
  EXPECT_TRUE(window.LevelBox->isVisibleTo(&window));
  type(window.NdftEdit, QStringLiteral("100"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует SSPC-PA 2, уровень 3");
  EXPECT_NE(window.NotesLabel->text().toStdString().find("Пятна (среднее каждого), мкм: 80,0; 110,0; 110,0; 110,0; 110,0."),
            std::string::npos)
      << window.NotesLabel->text().toStdString();
  EXPECT_NE(window.NotesLabel->text().toStdString().find("Максимум не задан: толщина сверху не проверялась."),
            std::string::npos);
  EXPECT_TRUE(marks().empty());  // single readings are not limited

  window.LevelBox->setCurrentIndex(window.LevelBox->findData(1));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Не соответствует SSPC-PA 2, уровень 1: не выполнено пятна мин.; пятно вне пределов — снимите "
                      "дополнительные пятна вокруг него");
  EXPECT_NE(window.NotesLabel->text().toStdString().find("Пятно 1 вне пределов уровня 1."), std::string::npos);

  // 16 readings make 4 spots of 4: too few, but the first (85 µm) is out of range, which more spots cannot mend.
  window.SpotSizeBox->setValue(4);
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.current().assessment.verdict.judgement, korsi::inspection::Judgement::Fail);
  window.LevelBox->setCurrentIndex(window.LevelBox->findData(3));
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.current().assessment.verdict.judgement, korsi::inspection::Judgement::TooFewMeasurements);

  window.RuleBox->setCurrentIndex(0);
  EXPECT_FALSE(window.LevelBox->isVisibleTo(&window));
}

TEST_F(InspectionWindowTest, TheSelectionIsInspectedAndFollowed) {
  addThicknesses({0.050, 0.120, 0.130, 0.125, 0.050});
  selectRows(1, 3);
  window.showInspection();
  EXPECT_TRUE(window.SelectedRowsButton->isChecked());
  type(window.NdftEdit, QStringLiteral("120"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
  EXPECT_EQ(window.current().rows, (std::vector<int>{1, 2, 3}));

  selectRows(3, 4);  // takes in the thin last reading
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.current().rows, (std::vector<int>{3, 4}));
  EXPECT_EQ(marks(), (std::map<int, std::string>{{4, "Ниже 80 % NDFT"}}));

  grid()->selectionModel()->clearSelection();
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Нет замеров: выберите строки с толщиной");

  window.AllRowsButton->setChecked(true);
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.current().rows.size(), 5u);
}

TEST_F(InspectionWindowTest, MilsJudgeTheSameThicknessExactly) {
  // On the 80 % limit of NDFT 120 µm: it must stay on it in mils too.
  addThicknesses({0.096, 0.144, 0.120, 0.120, 0.120, 0.120, 0.120, 0.120, 0.120, 0.120});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("120"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");

  window.UnitBox->setCurrentIndex(1);
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.NdftEdit->text().toStdString(), "4,7244");
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
  EXPECT_EQ(window.CriteriaTable->item(1, 3)->text().toStdString(),
            "наименьший замер 3,7795 мил, 80 % NDFT = 3,7795 мил");

  window.UnitBox->setCurrentIndex(0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.NdftEdit->text().toStdString(), "120,0");
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");

  // A value typed in mils is taken as typed: 4,7 mils is 119,38 µm.
  window.UnitBox->setCurrentIndex(1);
  type(window.NdftEdit, QStringLiteral("4,7"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.current().assessment.verdict.ndft, 119380);
}

TEST_F(InspectionWindowTest, RefusedEntriesSayWhyAndGiveNoVerdict) {
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("120"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Нет замеров: выберите строки с толщиной");  // an empty table

  addThicknesses({0.120, 0.130});
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");

  type(window.NdftEdit, QStringLiteral("сто"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Номинальная толщина NDFT: «сто» — не число; введите, например, 120");
  EXPECT_EQ(window.CriteriaTable->rowCount(), 0);
  EXPECT_TRUE(window.VerdictLabel->styleSheet().contains(QStringLiteral("#eeeeee")));

  type(window.NdftEdit, QStringLiteral("0"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "NDFT должна быть числом больше нуля");

  type(window.NdftEdit, QStringLiteral("120,5"));
  type(window.MaximumEdit, QStringLiteral("100"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Максимум 100,0 мкм меньше NDFT 120,5 мкм");
  // No verdict, and so no limit lines; the readings are still shown.
  EXPECT_TRUE(window.Histogram->lines().empty());
  EXPECT_FALSE(window.Histogram->counts().empty());
}

TEST_F(InspectionWindowTest, RowsWithoutThicknessAreLeftOutAndSaidSo) {
  addThicknesses({0.120, 0.130});
  korsi::ArchiveRow noted;
  noted.num = 3;
  noted.prim = "замер не сделан";
  ASSERT_TRUE(store->appendRow(noted));
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("120"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
  EXPECT_EQ(window.current().rows, (std::vector<int>{0, 1}));
  EXPECT_TRUE(window.NotesLabel->text().contains(QStringLiteral("Строк без толщины пропущено: 1.")));
}

TEST_F(InspectionWindowTest, RoughnessIsTakenFromEveryReading) {
  // 0.145 mm less 25 µm is 120 µm: NDFT exactly; 0.144 less 25 is under it.
  addThicknesses({0.145, 0.145, 0.145, 0.145, 0.145});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("120"));
  window.RoughnessBox->setCurrentIndex(2);
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
  EXPECT_TRUE(window.NotesLabel->text().contains(QStringLiteral("(средняя) 25,0 мкм")));
  ASSERT_TRUE(grid()->model()->setData(grid()->model()->index(0, 2), QStringLiteral("0,144")));
  ASSERT_TRUE(settled());
  EXPECT_EQ(verdict(), "Не соответствует ISO 19840: не выполнено (a), (c)");
  EXPECT_EQ(store->row(0).h, 0.144);  // the stored reading is left as it is
}

TEST_F(InspectionWindowTest, TheRecordSavedAsPdfHoldsTheVerdictAndTheFailingReadings) {
#ifdef _WIN32
  GTEST_SKIP() << "the PDF is read back with pdftotext, which a test under Wine cannot start";
#endif
  addThicknesses({0.096, 0.144, 0.120, 0.120, 0.120, 0.120, 0.120, 0.120, 0.090, 0.400});
  window.showInspection();
  EXPECT_FALSE(window.PdfRecordButton->isEnabled());  // no NDFT, no verdict
  type(window.NdftEdit, QStringLiteral("120"));
  type(window.MaximumEdit, QStringLiteral("360"));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(window.PdfRecordButton->isEnabled());
  EXPECT_TRUE(window.PreviewRecordButton->isEnabled());

  const std::string path = dir.file("протокол.pdf");
  ASSERT_EQ(window.saveRecordPdf(QString::fromStdString(path)), QString());
  const korsi::test::PdfText pdf = korsi::test::readPdfWords(path);
  ASSERT_TRUE(pdf.error.empty()) << pdf.error;
  EXPECT_TRUE(pdf.find(1, "Не соответствует ISO 19840: не выполнено (b), (d)"));
  EXPECT_TRUE(pdf.find(1, "все строки таблицы, 10"));
  // The failing readings by their measurement numbers and dates.
  EXPECT_EQ(korsi::test::pdfLineOf(pdf, 1, "9:00:09"), "9 10.12.2026 9:00:09 90,0 ниже 80 % NDFT");
  EXPECT_EQ(korsi::test::pdfLineOf(pdf, 1, "9:00:10"), "10 10.12.2026 9:00:10 400,0 выше максимальной толщины");
}

// The areas of a job: each judged on its own readings, the job by the worst;
// saved, the table emptied and the job opened again gives the same verdicts
// from the file's own copy; a file that cannot be opened leaves the job.
TEST_F(InspectionWindowTest, AreasAreJudgedSavedAndOpenedAgain) {
  // 1-5 pass NDFT 100; 6-10 hold 70 µm (under 80 %); 11-13 are too few for 2 m².
  addThicknesses({0.110, 0.120, 0.105, 0.130, 0.100, 0.110, 0.120, 0.070, 0.130, 0.100, 0.110, 0.120, 0.130});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("100"));
  ASSERT_TRUE(settled());
  korsi::InspectionJobPanel& panel = *window.JobPanel;
  const auto area = [](const char* name, const char* numbers, std::optional<double> surface = std::nullopt) {
    return korsi::job::JobArea{name, surface ? std::optional(korsi::inspection::squareMetresSurface(*surface)) : std::nullopt,
                               korsi::job::parseNumberRanges(numbers).ranges, {}, {}};
  };
  EXPECT_EQ(panel.addArea(area("Палуба", "1-5")), QString());
  EXPECT_EQ(panel.addArea(area("Борт", "6-10")), QString());
  EXPECT_EQ(panel.addArea(area("Люк", "11-13", 2.0)), QString());
  EXPECT_EQ(panel.addArea(area("Лишняя", "13-20")).toStdString(),
            "Замер № 13 отнесён к двум зонам: «Люк» и «Лишняя»");
  const auto results = [&] {
    std::vector<std::string> out;
    for (int r = 0; r < panel.AreasTable->rowCount(); ++r) {
      out.push_back(panel.AreasTable->item(r, 0)->text().toStdString() + ": " +
                    panel.AreasTable->item(r, 8)->text().toStdString());
    }
    out.push_back(panel.JobVerdictLabel->text().toStdString());
    return out;
  };
  const std::vector<std::string> expected{
      "Палуба: Соответствует ISO 19840", "Борт: Не соответствует ISO 19840: не выполнено (b)",
      "Люк: ISO 19840: недостаточно измерений — для 2 м² нужно не меньше 10 замеров, дано 3",
      "Итог проверки: Не все зоны соответствуют"};
  EXPECT_EQ(results(), expected);

  korsi::test::TempDir dir;
  const QString path = QString::fromStdString(dir.file("баржа.kjob"));
  ASSERT_EQ(panel.saveJobTo(path), QString());

  // Another day: an empty table, other entries, no areas.
  actions.clearTable();
  type(window.NdftEdit, QStringLiteral("150"));
  window.RuleBox->setCurrentIndex(2);
  while (!panel.job().areas.empty()) panel.removeArea(0);
  ASSERT_TRUE(settled());
  ASSERT_EQ(panel.openJobFrom(path), QString());
  EXPECT_EQ(window.NdftEdit->text(), QStringLiteral("100"));
  EXPECT_EQ(window.RuleBox->currentIndex(), 0);
  window.updateNow();
  EXPECT_EQ(results(), expected);

  korsi::test::writeFile(dir.file("broken.kjob"), "no job here");
  const QString broken = QString::fromStdString(dir.file("broken.kjob"));
  EXPECT_EQ(panel.openJobFrom(broken),
            QStringLiteral("Не удалось открыть файл проверки «") + broken + QStringLiteral("»: это не файл проверки КОРСИ-7"));
  EXPECT_EQ(results(), expected);
  EXPECT_EQ(panel.job().readings.size(), 13u);
}

}  // namespace

namespace {

// "Сохранить проверку…" under another file name than the job's own makes a
// new job of it (last week's "Танк 3" reused for "Танк 4"): a new identity,
// the old one kept as the job it was made from, the old file untouched.
// Saved to its own file, under any spelling of its name, the job keeps its
// identity; a job never saved gets one on its first save; a save that fails
// changes nothing.
TEST_F(InspectionWindowTest, AJobSavedUnderAnotherNameIsANewJobMadeFromTheOld) {
  addThicknesses({0.110, 0.120, 0.130});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("100"));
  ASSERT_TRUE(settled());
  korsi::InspectionJobPanel& panel = *window.JobPanel;
  ASSERT_EQ(panel.addArea({"Палуба", std::nullopt, korsi::job::parseNumberRanges("1-3").ranges, {}, {}}), QString());
  korsi::job::JobHeader texts;
  texts.object = "Танк 3";
  panel.setHeaderTexts(texts);
  QString answer;  // the file the save dialog is answered with
  QString offered;  // and the file it offered
  panel.setAskJobFile([&](bool, const QString& suggested) {
    offered = suggested;
    return answer;
  });
  const auto saveAs = [&](const std::string& path) {
    answer = QString::fromStdString(path);
    panel.SaveJobButton->click();
  };
  const auto inFile = [](const std::string& path) {
    const korsi::job::OpenedJob opened = korsi::job::openJob(path);
    EXPECT_TRUE(opened.ok()) << opened.error;
    return std::pair(opened.job.id, opened.job.derivedFrom);
  };
  const std::string tank3 = dir.file("танк 3.kjob");
  const std::string tank4 = dir.file("танк 4.kjob");

  saveAs(tank3);
  EXPECT_EQ(offered, QStringLiteral("Танк 3.kjob"));
  const std::string first = panel.job().id;
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(panel.job().derivedFrom, "");
  EXPECT_EQ(inFile(tank3), std::pair(first, std::string()));
  saveAs(tank3);
  EXPECT_EQ(panel.job().id, first);
  // Its own file is offered, wherever the dialog would look: saving it there keeps the job.
  EXPECT_EQ(offered.toStdString(), tank3);

  // Next week: opened, the object changed, saved as another file.
  ASSERT_EQ(panel.openJobFrom(QString::fromStdString(tank3)), QString());
  texts.object = "Танк 4";
  panel.setHeaderTexts(texts);
  saveAs(tank4);
  // Beside it, under the new object's name (Qt's separators are '/' on Windows too).
  EXPECT_EQ(QDir::toNativeSeparators(offered).toStdString(), dir.file("Танк 4.kjob"));
  const std::string second = panel.job().id;
  EXPECT_NE(second, first);
  EXPECT_EQ(panel.job().derivedFrom, first);
  EXPECT_EQ(inFile(tank4), std::pair(second, first));
  EXPECT_EQ(inFile(tank3), std::pair(first, std::string()));
  EXPECT_FALSE(panel.hasUnsavedChanges());
  // Its own file again, also by another spelling of the same name.
  saveAs(tank4);
  saveAs(dir.file(".") + "/танк 4.kjob");
  EXPECT_EQ(inFile(tank4), std::pair(second, first));
  EXPECT_EQ(panel.job().id, second);

  // A file that cannot be written: the job stays the one of its file.
  {
    korsi::test::ErrorBoxRecorder errors;
    saveAs(dir.file("нет такой папки/танк 5.kjob"));
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_TRUE(errors.boxes[0].text.starts_with("Не удалось сохранить проверку")) << errors.boxes[0].text;
  }
  EXPECT_EQ(panel.job().id, second);
  EXPECT_EQ(panel.job().derivedFrom, first);
  saveAs(tank4);
  EXPECT_EQ(inFile(tank4), std::pair(second, first));

  // A job made new: its own identity on its first save, made from nothing.
  panel.startNewJob();
  ASSERT_EQ(panel.addArea({"Борт", std::nullopt, korsi::job::parseNumberRanges("1-3").ranges, {}, {}}), QString());
  saveAs(dir.file("танк 6.kjob"));
  const std::string fresh = panel.job().id;
  EXPECT_FALSE(fresh.empty());
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, second);
  EXPECT_EQ(inFile(dir.file("танк 6.kjob")), std::pair(fresh, std::string()));
}

// A number entry that holds no number is refused where it is typed: the
// field is marked and named under the entries, there is no verdict, and no
// job is saved with it (an earlier version saved "NaN" and then refused its
// own file).
TEST_F(InspectionWindowTest, AnEntryThatIsNoNumberIsRefusedNamingTheField) {
  addThicknesses({0.120, 0.130, 0.125});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("120"));
  ASSERT_TRUE(settled());
  ASSERT_EQ(verdict(), "Соответствует ISO 19840");
  korsi::InspectionJobPanel& panel = *window.JobPanel;
  ASSERT_EQ(panel.addArea({"Палуба", std::nullopt, korsi::job::parseNumberRanges("1-3").ranges, {}, {}}), QString());
  const QString path = QString::fromStdString(dir.file("палуба.kjob"));

  struct Case {
    QLineEdit* edit;
    const char* typed;
    std::string problem;
  };
  window.RoughnessBox->setCurrentIndex(window.RoughnessBox->findData(korsi::kMeasuredCorrection));
  const Case cases[] = {
      {window.MaximumEdit, "abc", "Максимальная толщина: «abc» — не число; введите, например, 360"},
      {window.MaximumEdit, "12,5,3", "Максимальная толщина: «12,5,3» — не число; введите, например, 360"},
      {window.MaximumEdit, "100 мкм", "Максимальная толщина: «100 мкм» — не число; введите, например, 360"},
      {window.MaximumEdit, "nan", "Максимальная толщина: «nan» — не число; введите, например, 360"},
      {window.CorrectionEdit, "18 мкм", "Измеренная поправка: «18 мкм» — не число; введите, например, 18"},
      {window.NdftEdit, "сто", "Номинальная толщина NDFT: «сто» — не число; введите, например, 120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString before = c.edit->text();
    type(c.edit, QString::fromUtf8(c.typed));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window.EntriesProblemLabel->text().toStdString(), c.problem);
    EXPECT_TRUE(window.EntriesProblemLabel->isVisibleTo(&window));
    EXPECT_FALSE(c.edit->styleSheet().isEmpty());  // marked where it is typed
    EXPECT_EQ(verdict(), c.problem);
    EXPECT_EQ(window.CriteriaTable->rowCount(), 0);
    EXPECT_EQ(panel.saveJobTo(path).toStdString(),
              "Не удалось сохранить проверку в файл «" + path.toStdString() + "»: " + c.problem);
    EXPECT_FALSE(std::filesystem::exists(path.toStdString()));
    type(c.edit, before);
  }
  ASSERT_TRUE(settled());
  EXPECT_FALSE(window.EntriesProblemLabel->isVisibleTo(&window));
  EXPECT_TRUE(window.MaximumEdit->styleSheet().isEmpty());
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
  EXPECT_EQ(panel.saveJobTo(path), QString());
}

// A file an earlier version wrote with "NaN" for a field typed as no number
// opens, the field empty.
TEST_F(InspectionWindowTest, AJobSavedWithANumberNeverSetOpensWithTheFieldEmpty) {
  korsi::job::InspectionJob j;
  j.header.nominal = 120.0;
  j.header.maximum = 360.0;
  j.readings = {{1, std::nullopt, 0.125, std::nullopt}};
  j.areas = {{"Палуба", std::nullopt, korsi::job::parseNumberRanges("1").ranges, {}, {}}};
  const std::string path = dir.file("старая.kjob");
  ASSERT_EQ(korsi::job::saveJob(path, j), "");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE header SET value='NaN' WHERE key='maximum'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  window.showInspection();
  ASSERT_EQ(window.JobPanel->openJobFrom(QString::fromStdString(path)), QString());
  EXPECT_EQ(window.NdftEdit->text(), QStringLiteral("120"));
  EXPECT_EQ(window.MaximumEdit->text(), QString());
  window.updateNow();
  EXPECT_EQ(verdict(), "Нет замеров: выберите строки с толщиной");  // the table is empty; the job has its own
  EXPECT_EQ(window.JobPanel->AreasTable->item(0, 8)->text().toStdString(), "Соответствует ISO 19840");
}

// Before NDFT is typed the statistics and the histogram are there at once,
// without limit lines or verdict; the correction is already taken off.
TEST_F(InspectionWindowTest, StatisticsAndHistogramComeBeforeNdft) {
  addThicknesses({0.100, 0.110, 0.120, 0.130, 0.140});
  window.showInspection();  // judges at once
  EXPECT_EQ(verdict(), "Введите номинальную толщину NDFT");
  EXPECT_EQ(window.CriteriaTable->rowCount(), 0);
  EXPECT_TRUE(window.StatisticsLabel->text().contains(QStringLiteral("120,0 мкм"))) << window.StatisticsLabel->text().toStdString();
  int total = 0;
  for (int count : window.Histogram->counts()) total += count;
  EXPECT_EQ(total, 5);
  EXPECT_TRUE(window.Histogram->lines().empty());

  window.RoughnessBox->setCurrentIndex(window.RoughnessBox->findData(static_cast<int>(korsi::inspection::Roughness::Fine)));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(window.StatisticsLabel->text().contains(QStringLiteral("110,0 мкм")));  // the mean less 10 µm

  type(window.NdftEdit, QStringLiteral("90"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(window.Histogram->lines().size(), 2u);
  EXPECT_EQ(verdict(), "Соответствует ISO 19840");
}

// The copies of the areas' readings are replaced only after a question when
// the table's differ; closing the window or opening another job with changes
// not saved asks "Сохранить", "Не сохранять" or "Отмена".
TEST_F(InspectionWindowTest, NothingOfTheJobGoesWithoutAQuestion) {
  addThicknesses({0.110, 0.120, 0.130});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("100"));
  ASSERT_TRUE(settled());
  korsi::InspectionJobPanel& panel = *window.JobPanel;
  ASSERT_EQ(panel.addArea({"Палуба", std::nullopt, korsi::job::parseNumberRanges("1-3").ranges, {}, {}}), QString());
  std::vector<std::string> files;  // the job files the test is asked for, in turn
  int asked = 0;
  panel.setAskJobFile([&](bool, const QString&) {
    ++asked;
    return files.empty() ? QString() : QString::fromStdString(files.front());
  });

  // The table as the copies: nothing to replace, nothing asked.
  EXPECT_TRUE(panel.takeReadingsFromTable());
  EXPECT_TRUE(boxes.boxes.empty());
  // Another day's table: reading 2 differs, 3 is gone.
  ASSERT_TRUE(store->clear());
  addThicknesses({0.110, 0.999});
  {
    boxes.boxes.clear();
    boxes.answer = QMessageBox::No;
    EXPECT_FALSE(panel.takeReadingsFromTable());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text.toStdString(),
              "Заменить замеры зон замерами из таблицы?\nИзменятся замеры (1): № 2.\n"
              "В таблице нет замеров (1), они будут удалены из проверки: № 3.");
    EXPECT_EQ(panel.job().readings.size(), 3u);
    EXPECT_EQ(panel.job().readings[1].h, 0.120);
    boxes.answer = QMessageBox::Yes;
    EXPECT_TRUE(panel.takeReadingsFromTable());
    EXPECT_EQ(panel.job().readings.size(), 2u);
    EXPECT_EQ(panel.job().readings[1].h, 0.999);
  }

  // Closing: "Отмена" keeps the window open, "Сохранить" saves first.
  EXPECT_TRUE(panel.hasUnsavedChanges());
  {
    boxes.boxes.clear();
    boxes.answer = QMessageBox::Cancel;
    window.close();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("В проверке есть несохранённые изменения. Сохранить их?"));
    EXPECT_TRUE(window.isVisible());
    files = {dir.file("день 2.kjob")};
    boxes.answer = QMessageBox::Save;
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(korsi::job::openJob(files.front()).ok());
    EXPECT_EQ(panel.job().areas.size(), 1u);  // saved, and still the job on show
    EXPECT_FALSE(panel.hasUnsavedChanges());
  }

  // Opening another job: "Отмена" asks for no file, "Не сохранять" opens it.
  window.showInspection();
  ASSERT_EQ(panel.addArea({"Борт", std::nullopt, korsi::job::parseNumberRanges("5").ranges, {}, {}}), QString());
  korsi::job::InspectionJob other;
  other.header.object = "Другая";
  const std::string otherPath = dir.file("другая.kjob");
  ASSERT_EQ(korsi::job::saveJob(otherPath, other), "");
  files = {otherPath};
  asked = 0;
  {
    boxes.boxes.clear();
    boxes.answer = QMessageBox::Cancel;
    panel.askAndOpenJob();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(panel.job().areas.size(), 2u);
    boxes.answer = QMessageBox::Discard;
    panel.askAndOpenJob();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(panel.job().header.object, "Другая");
  }

  // "Не сохранять" on closing drops the job: the window opens again on an empty one.
  ASSERT_EQ(panel.addArea({"Люк", std::nullopt, korsi::job::parseNumberRanges("7").ranges, {}, {}}), QString());
  {
    boxes.boxes.clear();
    boxes.answer = QMessageBox::Discard;
    window.close();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(window.isVisible());
  }
  EXPECT_TRUE(panel.job().areas.empty());
  EXPECT_FALSE(panel.hasUnsavedChanges());
  boxes.boxes.clear();
  window.showInspection();
  window.close();
  EXPECT_TRUE(boxes.boxes.empty());
}

// A job file is read on a thread of its own under a modal window with
// "Отмена": the window thread goes on while the read is slow (a stick, a
// share), and Cancel ends the read at once, leaving the job on show as it
// was and, from the menu's command, no message. A file read quickly opens
// through the same window, which goes by itself.
TEST_F(InspectionWindowTest, OpeningAJobCanBeCancelled) {
  addThicknesses({0.110, 0.120, 0.130});
  window.showInspection();
  type(window.NdftEdit, QStringLiteral("100"));
  ASSERT_TRUE(settled());
  korsi::InspectionJobPanel& panel = *window.JobPanel;
  ASSERT_EQ(panel.addArea({"Палуба", std::nullopt, korsi::job::parseNumberRanges("1-3").ranges, {}, {}}), QString());
  korsi::test::TempDir dir;
  korsi::job::InspectionJob other;
  other.header.object = "Другая";
  other.header.nominal = 150.0;
  const std::string otherPath = dir.file("другая.kjob");
  ASSERT_EQ(korsi::job::saveJob(otherPath, other), "");
  ASSERT_EQ(panel.saveJobTo(QString::fromStdString(dir.file("палуба.kjob"))), QString());

  // A read as slow as a stick that never answers, until the stop: then the real read, told to stop.
  std::atomic<bool> reading{false};
  std::atomic<bool> stopSeen{false};
  panel.setReadJobFile([&](const std::string& path, const std::atomic<bool>* stop) {
    reading = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopSeen = stop->load();
    return korsi::job::openJob(path, stop);
  });
  struct Seen {
    QString title, text;
    bool modal = false, busy = false;
    int redrawn = 0;  // the window thread's own timer, run while the file is read
  };
  const auto cancelWhenShown = [&](Seen& seen) {
    auto* poll = new QTimer(&window);
    poll->setInterval(std::chrono::milliseconds(5));
    QObject::connect(poll, &QTimer::timeout, [&seen, poll, &reading] {
      auto* progress = qobject_cast<korsi::FileProgressWindow*>(QApplication::activeModalWidget());
      if (!progress || !reading) return;
      if (++seen.redrawn < 3) return;
      seen.title = progress->windowTitle();
      seen.text = progress->TextLabel->text();
      seen.modal = progress->isModal();
      seen.busy = progress->BusyBar->maximum() == 0;
      korsi::test::click(progress->CancelButton);
      poll->deleteLater();
    });
    poll->start();
  };

  Seen seen;
  cancelWhenShown(seen);
  const QString error = panel.openJobFrom(QString::fromStdString(otherPath));
  EXPECT_EQ(error.toStdString(), "Не удалось открыть файл проверки «" + otherPath + "»: чтение прервано");
  EXPECT_TRUE(stopSeen);
  EXPECT_EQ(seen.title, QStringLiteral("Открытие проверки"));
  EXPECT_EQ(seen.text, QStringLiteral("Читается файл проверки «другая.kjob»…"));
  EXPECT_TRUE(seen.modal);
  EXPECT_TRUE(seen.busy);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(panel.job().areas.size(), 1u);
  EXPECT_EQ(window.NdftEdit->text(), QStringLiteral("100"));
  EXPECT_FALSE(panel.hasUnsavedChanges());

  // From the command: the file chosen, the read cancelled, nothing said.
  {
    panel.setAskJobFile([&](bool, const QString&) { return QString::fromStdString(otherPath); });
    korsi::test::ErrorBoxRecorder errors;
    Seen again;
    reading = false;
    cancelWhenShown(again);
    panel.askAndOpenJob();
    EXPECT_EQ(again.title, QStringLiteral("Открытие проверки"));
    EXPECT_TRUE(errors.boxes.empty());
    EXPECT_EQ(panel.job().areas.size(), 1u);
  }

  // The file's own read: opened, the window gone by itself.
  panel.setReadJobFile({});
  EXPECT_EQ(panel.openJobFrom(QString::fromStdString(otherPath)), QString());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(panel.job().header.object, "Другая");
  EXPECT_EQ(window.NdftEdit->text(), QStringLiteral("150"));
}

// The area box: a surface in the job's unit system (square feet in a job in
// mils) or the unit it was given in, the kind for IMO PSPC, and a number
// field that holds no number refused by its name.
TEST_F(InspectionWindowTest, TheAreaBoxTakesTheSurfaceInItsUnitAndNamesAFieldThatIsNoNumber) {
  const korsi::job::JobArea fresh{"Зона 1", std::nullopt, {}, {}, {}};
  korsi::AreaDialog inMils(fresh, {}, korsi::job::JobUnit::Mil);
  EXPECT_EQ(inMils.SurfaceUnitBox->currentText(), QStringLiteral("фут²"));
  korsi::AreaDialog inMicrometres(fresh, {}, korsi::job::JobUnit::Micrometre);
  EXPECT_EQ(inMicrometres.SurfaceUnitBox->currentText(), QStringLiteral("м²"));
  // An area given in square metres keeps them in a job in mils.
  korsi::job::JobArea given = fresh;
  given.surface = korsi::inspection::squareMetresSurface(12.5);
  korsi::AreaDialog kept(given, {}, korsi::job::JobUnit::Mil);
  EXPECT_EQ(kept.SurfaceUnitBox->currentText(), QStringLiteral("м²"));
  EXPECT_EQ(kept.SurfaceEdit->text(), QStringLiteral("12,5"));

  inMils.NumbersEdit->setText(QStringLiteral("1-15"));
  inMils.SurfaceEdit->setText(QStringLiteral("1050"));
  inMils.KindBox->setCurrentIndex(inMils.KindBox->findData(static_cast<int>(korsi::inspection::SurfaceKind::Complex)));
  EXPECT_EQ(inMils.problem(), QString());
  const korsi::job::JobArea area = inMils.area();
  EXPECT_EQ(area.surface, korsi::inspection::squareFeetSurface(1050.0));
  EXPECT_EQ(area.kind, korsi::inspection::SurfaceKind::Complex);

  inMils.SurfaceEdit->setText(QStringLiteral("10 м2"));
  EXPECT_EQ(inMils.problem(), QStringLiteral("Площадь: «10 м2» — не число; введите, например, 12,5"));
  EXPECT_EQ(inMils.ProblemLabel->text(), inMils.problem());  // said as it is typed
  EXPECT_FALSE(inMils.SurfaceEdit->styleSheet().isEmpty());
  inMils.SurfaceEdit->setText(QStringLiteral("10"));
  inMils.MaximumEdit->setText(QStringLiteral("12,5,3"));
  EXPECT_EQ(inMils.problem(), QStringLiteral("Максимум зоны: «12,5,3» — не число; введите, например, 360"));
  EXPECT_TRUE(inMils.SurfaceEdit->styleSheet().isEmpty());
}

}  // namespace
