/*
 * Builds the printed record of one inspection from its entries, verdict and the archive rows it
 * read, and puts that record or a job's report on paper through a preview dialog, a print dialog
 * or a PDF file. Each route gives a high-resolution printer or a PDF writer the report's page
 * set-up and title, then hands it to the report renderer. The PDF routes write through QSaveFile
 * and return an empty text on success, else the reason, so a failed rendering leaves any file
 * already at the path as it was.
 */
#include "ui/inspection/inspection_printing.h"

#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>

#include "inspection/job_header_lines.h"
#include "storage/archive/archive_store.h"
#include "ui/archive/cell_text.h"
#include "ui/inspection/inspection_window.h"
#include "ui/report/page_canvas.h"

namespace korsi {

namespace {

// Used by the inspection record's preview and print only; the job report routes repeat these two
// steps with their own title.
void prepare(QPrinter& printer) {
  printer.setDocName(QString::fromUtf8(report::kInspectionRecordTitle));
  report::setUpReportPage(printer);
}

}  // namespace

report::InspectionRecord inspectionRecord(const Inspection& inspection, const archive::ArchiveStore& table,
                                          const job::InspectionJob& job, const QDateTime& madeAt) {
  report::InspectionRecord record;
  record.entries = inspection.entries;
  record.verdict = inspection.assessment.verdict;
  // The row count is the number of rows the inspection used, e.g. 12 selected rows give "выбранные
  // строки, 12".
  record.rows = (inspection.selectionOnly ? QStringLiteral("выбранные строки, %1")
                                          : QStringLiteral("все строки таблицы, %1"))
                    .arg(inspection.rows.size());
  record.rowsWithoutThickness = inspection.rowsWithoutThickness;
  record.madeAt = madeAt;
  // A record taken without a job stays as it was.
  if (!job.deviations.empty() || job::anyHeaderText(job.header)) {
    record.jobHeader = job.header;
    record.deviations = job.deviations;
  }
  const inspection::Verdict& v = record.verdict;
  const bool iso = v.rule == inspection::Rule::Iso19840;
  // Each entry of v.failing indexes v.readings, v.marks and inspection.rows alike; inspection.rows
  // maps it to the archive table row whose number and date are shown.
  for (const std::size_t i : v.failing) {
    const ArchiveRow& row = table.row(static_cast<std::size_t>(inspection.rows[i]));
    report::FailingReading failing;
    if (row.num) failing.num = QString::number(*row.num);
    if (row.date) failing.date = ui::dateText(*row.date);
    failing.thickness = QString::fromStdString(inspection::exactText(static_cast<double>(v.readings[i]), v.unit));
    // A reading not marked above the maximum is taken as below the minimum; the ISO 19840 rule
    // gives the 80 % text, any other rule the 90 % text.
    failing.why = v.marks[i] == inspection::ReadingMark::AboveMaximum
                      ? QStringLiteral("выше максимальной толщины")
                      : (iso ? QStringLiteral("ниже 80 % NDFT") : QStringLiteral("ниже 90 % NDFT"));
    record.failing.push_back(failing);
  }
  return record;
}

void previewInspectionRecord(const report::InspectionRecord& record, QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  prepare(printer);
  QPrintPreviewDialog dialog(&printer, owner);
  dialog.setObjectName(QStringLiteral("RecordPreviewDialog"));
  dialog.setWindowTitle(QString::fromUtf8(report::kInspectionRecordTitle));
  // The lambda holds the record by reference, which stays valid because exec() is modal and
  // returns before this function does.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&record](QPrinter* pages) { report::renderInspectionRecord(*pages, record); });
  dialog.exec();
}

bool printInspectionRecord(const report::InspectionRecord& record, QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  prepare(printer);
  QPrintDialog dialog(&printer, owner);
  dialog.setWindowTitle(QStringLiteral("Печать протокола"));
  // A cancelled print dialog returns false without rendering anything.
  if (dialog.exec() != QDialog::Accepted) return false;
  return report::renderInspectionRecord(printer, record);
}

QString saveInspectionRecordPdf(const report::InspectionRecord& record, const QString& path) {
  // Written beside the file and renamed to it once whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  {
    QPdfWriter pdf(&file);
    pdf.setTitle(QString::fromUtf8(report::kInspectionRecordTitle));
    pdf.setCreator(QStringLiteral("КОРСИ-7"));
    pdf.setResolution(1200);
    report::setUpReportPage(pdf);
    if (!report::renderInspectionRecord(pdf, record)) {
      // Cancelling keeps the half-written file from replacing the one at the path.
      file.cancelWriting();
      return QStringLiteral("Протокол не удалось построить");
    }
  }
  if (!file.commit()) return file.errorString();
  return {};
}

void previewJobReport(const report::JobReport& job, QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromUtf8(report::kJobReportTitle));
  report::setUpReportPage(printer);
  QPrintPreviewDialog dialog(&printer, owner);
  dialog.setObjectName(QStringLiteral("JobReportPreviewDialog"));
  dialog.setWindowTitle(QString::fromUtf8(report::kJobReportTitle));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&job](QPrinter* pages) { report::renderJobReport(*pages, job); });
  dialog.exec();
}

bool printJobReport(const report::JobReport& job, QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromUtf8(report::kJobReportTitle));
  report::setUpReportPage(printer);
  QPrintDialog dialog(&printer, owner);
  dialog.setWindowTitle(QStringLiteral("Печать протокола проверки"));
  if (dialog.exec() != QDialog::Accepted) return false;
  // The renderer returns a count; zero counts as failure here and in the PDF route below.
  return report::renderJobReport(printer, job) > 0;
}

QString saveJobReportPdf(const report::JobReport& job, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  {
    QPdfWriter pdf(&file);
    pdf.setTitle(QString::fromUtf8(report::kJobReportTitle));
    pdf.setCreator(QStringLiteral("КОРСИ-7"));
    pdf.setResolution(1200);
    report::setUpReportPage(pdf);
    if (report::renderJobReport(pdf, job) == 0) {
      file.cancelWriting();
      return QStringLiteral("Протокол не удалось построить");
    }
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace korsi
