#pragma once
// "Зоны проверки" in the inspection window: the job's areas by measurement
// numbers (add, edit, remove), each area's verdict and the job's, the
// job's deviations (deviations_table.h), the header (job_header_dialog.h)
// and the job file (open, save). The rule, the limits, the unit and the set-up are
// the window's entries; the panel asks for them through a hook each time it
// judges, and hands a job's own to the window when one is opened.
//
// An area takes a copy of its readings when it is added or changed: the
// job's own copies first, the table's for numbers the job does not hold yet.
// "Взять замеры из таблицы" replaces every copy by the table's, after asking
// when that would change or drop a copy. Opening another job, or closing the
// window, with changes not saved asks first: "Сохранить", "Не сохранять",
// "Отмена".

#include <QWidget>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "inspection/job_verdict.h"
#include "inspection/inspection_job.h"
#include "inspection/job_file.h"
#include "ui/report/job_report.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace korsi {

class DeviationsTable;

inline constexpr const char* kSaveJobText = "Сохранить проверку…";
inline constexpr const char* kOpenJobText = "Открыть проверку…";

class InspectionJobPanel : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    // The table's readings (rows with a number and a thickness).
    std::function<std::vector<job::JobReading>()> tableReadings;
    // The window's entries as a header's rule, limits, unit and set-up.
    std::function<void(job::JobHeader&)> entriesInto;
    // Puts an opened job's rule, limits, unit and set-up into the window's entries.
    std::function<void(const job::JobHeader&)> entriesFrom;
    // Why the window's entries cannot go into a job (a field holds no
    // number, named); empty when they can.
    std::function<QString()> entriesProblem;
    // The job file to save to or open (an empty text: cancelled); by default
    // the file dialog.
    std::function<QString(bool save, const QString& suggested)> askJobFile;
    // Reads a job file, ending at once when `stop` is set; by default job::openJob.
    std::function<job::OpenedJob(const std::string& path, const std::atomic<bool>* stop)> readJobFile;
  };
  InspectionJobPanel(Hooks hooks, QWidget* parent = nullptr);

  const job::InspectionJob& job() const noexcept { return job_; }
  const inspection::JobVerdict& verdict() const noexcept { return verdict_; }
  // The job as it would be saved now: the window's entries in its header.
  job::InspectionJob currentJob() const;
  // The job as it is published now: it gets its identity here when it has
  // none, and keeps it for its later saves and publications.
  job::InspectionJob jobForPublishing();

  // Adds or replaces (at `index`) an area; refused with the reason when it
  // does not stand with the others. Its readings are copied as said above.
  QString addArea(const job::JobArea& area);
  QString replaceArea(std::size_t index, const job::JobArea& area);
  void removeArea(std::size_t index);
  // Asks first when the table's readings would change or drop a copy;
  // returns whether the copies were taken.
  bool takeReadingsFromTable();
  // The header's texts and where the job belongs (job_header_dialog.h's
  // copyHeaderTexts); the rule and limits stay the window's entries.
  void setHeaderTexts(const job::JobHeader& texts);

  // The job file: an empty text on success, else the message shown in the box.
  // Saved under another name than the file it was opened from or last saved
  // to, the job is a new one made from it: it gets a new identity and keeps
  // the old one as derived from, so that it never goes to the company
  // archive as a revision of the job it was copied from. Saved to its own
  // file it keeps its identity; on its first save it gets one, or keeps the
  // one a publication gave it.
  QString saveJobTo(const QString& path);
  // The file is read on a thread of its own while a modal window says so
  // and offers "Отмена", which ends the read at once: a slow stick or a
  // large file never holds the window. Cancelled, the job on show stays and
  // the text says the reading was stopped.
  QString openJobFrom(const QString& path);
  // Asks for the file, then saves or opens it; a failure shows "Ошибка".
  // Saving returns whether the job was saved.
  bool askAndSaveJob();
  // Cancelled, nothing is shown.
  void askAndOpenJob();

  // Whether the job differs from what was last saved or opened (a job with
  // no area and no header text has nothing to lose).
  bool hasUnsavedChanges() const;
  // With changes not saved asks "Сохранить", "Не сохранять" or "Отмена";
  // true when the job may go now (saved, or not to be saved).
  bool mayDropJob();
  // An empty job in place of this one, with nothing left to save.
  void startNewJob();

  // The job's report as of now; written to a PDF file (an empty text on
  // success, else why not).
  report::JobReport jobReport() const;
  QString saveReportPdf(const QString& path) const;

  // Judges the areas again by the window's entries now.
  void rejudge();
  // Who chooses the job file from now on (tests answer in place of the dialog).
  void setAskJobFile(std::function<QString(bool save, const QString& suggested)> ask) {
    hooks_.askJobFile = std::move(ask);
  }
  // Who reads the job file from now on (tests read slowly).
  void setReadJobFile(decltype(Hooks::readJobFile) read) { hooks_.readJobFile = std::move(read); }

  QTableWidget* const AreasTable;
  QLabel* const JobVerdictLabel;
  QPushButton* const AddAreaButton;
  QPushButton* const EditAreaButton;
  QPushButton* const RemoveAreaButton;
  QPushButton* const TakeReadingsButton;
  QPushButton* const HeaderButton;
  QPushButton* const OpenJobButton;
  QPushButton* const SaveJobButton;
  QPushButton* const PreviewReportButton;
  QPushButton* const PrintReportButton;
  QPushButton* const PdfReportButton;
  DeviationsTable* const Deviations;

 signals:
  void jobChanged();

 private:
  void editArea(int row);
  void editHeader();
  void copyReadings();
  void showAreas();

  QString askFile(bool save, const QString& suggested);
  job::OpenedJob readJobFile(const QString& path);
  QString showOpened(const QString& path, job::OpenedJob opened);
  void markSaved();

  Hooks hooks_;
  job::InspectionJob job_;
  // The file the job was opened from or last saved to; empty for a job never saved.
  QString jobFile_;
  // The job as last saved, opened or started, to tell unsaved changes.
  job::InspectionJob saved_;
  inspection::JobVerdict verdict_;
};

}  // namespace korsi
