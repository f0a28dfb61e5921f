#pragma once
// The window "Архив компании": the jobs of the company archive (the current
// revision of each) in a table filtered by object, client, inspector,
// publication dates and verdict, the verdicts in the inspection window's
// colours, a page of 200 at a time ("Ещё…" brings the next); a job opened
// read-only as its report; the revision the table shows (whose report was
// opened) approved or returned to its inspector with reasons ("Вернуть на
// доработку"), which the server allows to reviewers only, on another's
// publication while it is current; the jobs waiting in the outbox counted and
// sent, the refused ones shown and taken out ("Очередь…"). Every call to
// the server runs in the background; its refusals are shown under the table
// in Russian. The server's texts are shown with every control character
// made visible (company_archive/shown_text.h), never as rich text.

#include <QWidget>
#include <vector>

#include "company_archive/archive_browse.h"
#include "company_archive/company_archive.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace korsi {

class BackgroundCall;

class CompanyArchiveWindow : public QWidget {
  Q_OBJECT

 public:
  CompanyArchiveWindow(company::ArchivePlace place, QWidget* parent = nullptr);

  // Shows the window and fetches the list anew.
  void showArchive();
  // Fetches the first page of the list by the filters (in the background).
  void refresh();
  // Fetches the next page by the same filters and adds it to the table.
  void showMore();
  void setPageSize(std::size_t jobs) { pageSize_ = jobs; }
  // Opens the window "Очередь на отправку".
  void showOutbox();
  void openSelected();
  // Decides on the revision the selected row shows: a publication made
  // since is not decided on unseen (the server refuses and names it).
  void approveSelected();
  // Asks what to rework, then returns the revision.
  void askAndReturnSelected();
  void returnSelected(const QString& reasons);
  void sendWaiting();
  // Counts the outbox again.
  void showWaiting();
  bool busy() const;
  // The job of the selected row; without one the window asks for it and
  // gives nothing.
  const company::ListedJob* selectedJob();
  const std::vector<company::ListedJob>& jobs() const noexcept { return jobs_; }

  QLineEdit* const ObjectEdit;
  QLineEdit* const ClientEdit;
  QLineEdit* const InspectorEdit;
  QLineEdit* const SinceEdit;
  QLineEdit* const UntilEdit;
  QComboBox* const VerdictBox;
  QPushButton* const FindButton;
  QTableWidget* const JobsTable;
  QPushButton* const OpenButton;
  QPushButton* const ApproveButton;
  QPushButton* const ReturnButton;
  QPushButton* const MoreButton;
  QPushButton* const OutboxButton;
  QPushButton* const SendButton;
  QLabel* const WaitingLabel;
  QLabel* const MessageLabel;

 signals:
  // The list or the outbox has changed (the main window counts again).
  void outboxChanged();

 private:
  void fetch(const company::JobFilter& filter, bool more);
  void showJobs(const company::JobList& list, bool more);
  void say(const QString& text, bool failure);

  company::ArchivePlace place_;
  BackgroundCall* call_;
  std::vector<company::ListedJob> jobs_;
  std::size_t pageSize_ = 200;
  company::JobFilter shownFilter_;  // the filters of the pages shown
  std::string next_;                // where the next page begins
};

}  // namespace korsi
