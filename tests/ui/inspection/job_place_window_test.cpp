// Where a job belongs and its deviations in the window "Статистика и
// приёмка": entered in the header box and the deviations' table, saved,
// opened again, asked about before they go, and printed with the record.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <string>

#include "inspection/job_file.h"
#include "tests/support/pdf_words.h"
#include "tests/ui/main_window/archive_window.h"
#include "ui/inspection/deviations_table.h"
#include "ui/inspection/inspection_job_panel.h"
#include "ui/inspection/inspection_window.h"
#include "ui/inspection/job_header_dialog.h"

namespace {

using korsi::DeviationsTable;
using korsi::InspectionWindow;
using korsi::JobHeaderDialog;

class JobPlaceWindowTest : public korsi::test::ArchiveWindow {
 protected:
  // Appends one measurement per thickness, numbering on from the store's current row count: three
  // values on an empty store get numbers 1, 2 and 3. The seconds of each date are num % 60, so
  // numbers below 60 each get their own time. An ASSERT failing here returns only from this
  // helper, not from the calling test.
  void addThicknesses(std::initializer_list<double> mm) {
    int num = static_cast<int>(store->rowCount());
    for (double h : mm) {
      ++num;
      ASSERT_TRUE(actions.addMeasurement(num, korsi::measurementDateText(10, 12, 26, 9, 0, num % 60), h));
    }
  }

  // Presses "Сведения о проверке…" and lets `fill` work in the box shown;
  // `fill` returns whether to press OK.
  void inHeaderBox(const std::function<bool(JobHeaderDialog&)>& fill) {
    // The timer is queued before the click and fires while the box is the active modal widget, so
    // `fill` runs on the open box. The box is then closed with accept or reject. `shown` stays
    // false if no such box was found, and the EXPECT after the click reports that.
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<JobHeaderDialog*>(QApplication::activeModalWidget());
      // A failed ASSERT here returns only from the lambda, leaving `shown` false.
      ASSERT_NE(box, nullptr);
      shown = true;
      if (fill(*box)) {
        box->accept();
      } else {
        box->reject();
      }
    });
    panel().HeaderButton->click();
    EXPECT_TRUE(shown);
  }

  // Types into the cell's editor as the keyboard would, and Enter.
  void typeIntoCell(int row, int column, const QString& text) {
    QTableWidget* table = panel().Deviations->Table;
    // The cell is made current first so that the editor opened next belongs to the cell the test
    // means.
    table->setCurrentCell(row, column);
    table->editItem(table->item(row, column));
    // The cell's editor: the newest, as one closed before may not be deleted yet.
    const QList<QLineEdit*> editors = table->viewport()->findChildren<QLineEdit*>();
    ASSERT_FALSE(editors.isEmpty());
    QLineEdit* editor = editors.last();
    // Selecting and deleting the old text makes the typed text replace what the cell held instead
    // of adding to it.
    editor->selectAll();
    editor->del();
    korsi::test::typeText(editor, text);
    korsi::test::pressKey(editor, Qt::Key_Return);
    // The view commits and closes an editor on Enter through its event queue.
    QCoreApplication::processEvents();
  }

  // Joins each row's cells with " | ", so an empty cell gives two spaces between separators, as in
  // the expected "|  |".
  std::vector<std::string> deviationRows() {
    QTableWidget* table = panel().Deviations->Table;
    std::vector<std::string> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      std::string row;
      for (int c = 0; c < table->columnCount(); ++c) row += (c ? " | " : "") + table->item(r, c)->text().toStdString();
      rows.push_back(row);
    }
    return rows;
  }

  korsi::InspectionJobPanel& panel() { return *window.JobPanel; }

  // Base-class subobjects are built before members, so `store` and `form` from ArchiveWindow
  // already exist when the window is built on them.
  InspectionWindow window{*store, form, &form};
};

TEST_F(JobPlaceWindowTest, ThePlaceAndTheDeviationsAreEnteredSavedAndOpenedAgain) {
  addThicknesses({0.310, 0.330, 0.350});
  window.showInspection();
  window.Pages->setCurrentWidget(window.JobPanel);
  // The area "Днище" covers measurements 1-3, the three just added. An empty QString from addArea
  // means it was accepted.
  ASSERT_EQ(panel().addArea({"Днище", std::nullopt, korsi::job::parseNumberRanges("1-3").ranges, {}, {}}), QString());

  inHeaderBox([](JobHeaderDialog& box) {
    box.TextEdits[0]->setText(QStringLiteral("Балкер «Кама»"));
    // The spaces around the text are expected to be trimmed: the header holds the bare name.
    box.SpaceEdit->setText(QStringLiteral("  Танк водяного балласта 3 ЛБ "));
    box.StageBox->setCurrentIndex(box.StageBox->findText(QStringLiteral("формирование на стапеле")));
    box.CoatNumberBox->setValue(2);
    box.CertificateEdit->setText(QStringLiteral("FROSIO 12345/3"));
    return true;
  });
  const korsi::job::JobHeader& h = panel().job().header;
  EXPECT_EQ(h.object, "Балкер «Кама»");
  EXPECT_EQ(h.space, "Танк водяного балласта 3 ЛБ");
  EXPECT_EQ(h.stage, korsi::job::JobStage::Erection);
  EXPECT_EQ(h.coatNumber, 2);
  EXPECT_EQ(h.inspectorCertificate, "FROSIO 12345/3");

  // A deviation of the area chosen, numbered 1, what was found typed at once.
  panel().AreasTable->selectRow(0);
  panel().Deviations->AddButton->click();
  typeIntoCell(0, DeviationsTable::Found, QStringLiteral("толщина ниже 90 % NDFT у шва"));
  typeIntoCell(0, DeviationsTable::Action, QStringLiteral("дополнительный слой, замеры повторены"));
  // A checked Closed cell reads "закрыто" and an unchecked one "открыто" in the table.
  panel().Deviations->Table->item(0, DeviationsTable::Closed)->setCheckState(Qt::Checked);
  // Two more; the second goes again.
  panel().AreasTable->clearSelection();
  panel().AreasTable->setCurrentCell(-1, -1);
  panel().Deviations->AddButton->click();
  typeIntoCell(1, DeviationsTable::Area, QStringLiteral("Борт"));
  typeIntoCell(1, DeviationsTable::Found, QStringLiteral("пропуск за стрингером"));
  // The third row is added and removed again, so only rows numbered 1 and 2 remain.
  panel().Deviations->AddButton->click();
  panel().Deviations->Table->selectRow(2);
  panel().Deviations->RemoveButton->click();
  const std::vector<std::string> shown{
      "1 | Днище | толщина ниже 90 % NDFT у шва | дополнительный слой, замеры повторены | закрыто",
      "2 | Борт | пропуск за стрингером |  | открыто"};
  EXPECT_EQ(deviationRows(), shown);
  EXPECT_TRUE(panel().hasUnsavedChanges());

  const std::string path = dir.file("танк 3.kjob");
  // Saving clears the unsaved flag. The file is then read back through openJob, not through the
  // panel.
  ASSERT_EQ(panel().saveJobTo(QString::fromStdString(path)), QString());
  EXPECT_FALSE(panel().hasUnsavedChanges());
  const korsi::job::OpenedJob inFile = korsi::job::openJob(path);
  ASSERT_TRUE(inFile.ok()) << inFile.error;
  EXPECT_EQ(inFile.job.header.space, "Танк водяного балласта 3 ЛБ");
  EXPECT_EQ(inFile.job.header.coatNumber, 2);
  // The fields are number, area, what was found, the action taken and whether the deviation is
  // closed.
  const std::vector<korsi::job::Deviation> deviations{
      {1, "Днище", "толщина ниже 90 % NDFT у шва", "дополнительный слой, замеры повторены", true},
      {2, "Борт", "пропуск за стрингером", "", false}};
  EXPECT_EQ(inFile.job.deviations, deviations);

  // Starting a new job empties the table first, so the rows seen after opening can only have come
  // from the file.
  panel().startNewJob();
  EXPECT_EQ(panel().Deviations->Table->rowCount(), 0);
  ASSERT_EQ(panel().openJobFrom(QString::fromStdString(path)), QString());
  EXPECT_EQ(deviationRows(), shown);
  inHeaderBox([](JobHeaderDialog& box) {
    EXPECT_EQ(box.SpaceEdit->text(), QStringLiteral("Танк водяного балласта 3 ЛБ"));
    EXPECT_EQ(box.StageBox->currentText(), QStringLiteral("формирование на стапеле"));
    EXPECT_EQ(box.CoatNumberBox->value(), 2);
    EXPECT_EQ(box.CertificateEdit->text(), QStringLiteral("FROSIO 12345/3"));
    // Cleared: no stage and no coat number any more.
    box.StageBox->setCurrentIndex(0);
    box.CoatNumberBox->setValue(0);
    return true;
  });
  EXPECT_EQ(panel().job().header.stage, std::nullopt);
  EXPECT_EQ(panel().job().header.coatNumber, std::nullopt);
  EXPECT_EQ(panel().job().header.space, "Танк водяного балласта 3 ЛБ");
  // Changing the header of an opened job counts as an unsaved change.
  EXPECT_TRUE(panel().hasUnsavedChanges());
}

// A job of nothing but a deviation or where it belongs is still something
// to lose: dropping it asks.
TEST_F(JobPlaceWindowTest, AJobOfOnlyADeviationOrAPlaceIsNotDroppedWithoutAQuestion) {
  window.showInspection();
  // Three changes, each small enough to test alone: one blank deviation row, only the space, or
  // only the inspector's certificate.
  const std::function<void()> changes[] = {
      [&] { panel().Deviations->AddButton->click(); },
      [&] {
        korsi::job::JobHeader place;
        place.space = "Трюм 2";
        panel().setHeaderTexts(place);
      },
      [&] {
        korsi::job::JobHeader place;
        place.inspectorCertificate = "AMPP 7788";
        panel().setHeaderTexts(place);
      },
  };
  for (const auto& change : changes) {
    panel().startNewJob();
    EXPECT_FALSE(panel().hasUnsavedChanges());
    change();
    EXPECT_TRUE(panel().hasUnsavedChanges());
    // Emptying the captured boxes makes the count of one apply to this change alone. The Cancel
    // answer makes mayDropJob refuse.
    boxes.boxes.clear();
    boxes.answer = QMessageBox::Cancel;
    EXPECT_FALSE(panel().mayDropJob());
    EXPECT_EQ(boxes.boxes.size(), 1u);
  }
}

TEST_F(JobPlaceWindowTest, TheRecordHoldsThePlaceAndTheDeviations) {
#ifdef _WIN32
  GTEST_SKIP() << "the PDF is read back with pdftotext, which a test under Wine cannot start";
#endif
  addThicknesses({0.310, 0.330, 0.350, 0.320, 0.340});
  window.showInspection();
  window.NdftEdit->setText(QStringLiteral("320"));
  window.updateNow();
  // This record is saved before any header or deviation is set, and serves below as the record
  // without a job.
  const std::string before = dir.file("без проверки.pdf");
  ASSERT_EQ(window.saveRecordPdf(QString::fromStdString(before)), QString());
  korsi::job::JobHeader place;
  place.object = "Балкер «Кама»";
  place.space = "Танк водяного балласта 3 ЛБ";
  place.stage = korsi::job::JobStage::Repair;
  place.coatNumber = 3;
  place.inspectorCertificate = "NACE 45678";
  panel().setHeaderTexts(place);
  panel().Deviations->AddButton->click();
  QTableWidget* deviations = panel().Deviations->Table;
  // The texts are set on the items directly rather than through an editor. The Closed cell is left
  // unchecked, so the record shows "открыто".
  deviations->item(0, DeviationsTable::Area)->setText(QStringLiteral("Днище"));
  deviations->item(0, DeviationsTable::Found)->setText(QStringLiteral("вздутие покрытия у приёмника"));
  deviations->item(0, DeviationsTable::Action)->setText(QStringLiteral("зачищено, перекрашено"));
  const std::string path = dir.file("протокол.pdf");
  ASSERT_EQ(window.saveRecordPdf(QString::fromStdString(path)), QString());

  const korsi::test::PdfText pdf = korsi::test::readPdfWords(path);
  ASSERT_TRUE(pdf.error.empty()) << pdf.error;
  for (const char* phrase : {"Часть объекта: Танк водяного балласта 3 ЛБ", "Этап работ: ремонт", "Номер слоя: 3",
                             "Сертификат инспектора: NACE 45678", "Отступления: 1",
                             "вздутие покрытия у приёмника", "зачищено, перекрашено", "открыто"}) {
    // A phrase passes if it is found on the last page or on the first.
    EXPECT_TRUE(pdf.find(pdf.pages, phrase) || pdf.find(1, phrase)) << phrase;
  }
  // Without a job the record is as it was: no job lines, no deviations.
  const korsi::test::PdfText plain = korsi::test::readPdfWords(before);
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  // The record without a job lacks even the "no deviations" line, not just the job lines.
  EXPECT_FALSE(plain.find(1, "Отступлений нет."));
  EXPECT_FALSE(plain.find(1, "Часть объекта:"));
}

}  // namespace
