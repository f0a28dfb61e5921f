/*
 * Lists jobs from the company archive server by filter, pages through them, opens a job's report,
 * approves or returns a revision, and sends the local outbox. Every server call goes through
 * call_, a BackgroundCall. Its first lambda captures copies of place_ and the fields it needs,
 * opens its own PgConnection and returns a result struct; its second lambda hands that result back
 * to the window. refresh builds a JobFilter from the fields and fetch sends it; showJobs fills
 * jobs_ and the table, keeping next_ and shownFilter_ so that showMore asks for the following page
 * under the filter last shown. Approving, returning and sending reload the list after success, and
 * outboxChanged tells the owner that the outbox counts moved.
 */
#include "ui/company_archive/company_archive_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "inspection/job_verdict.h"
#include "storage/recordset/date_time.h"
#include "ui/company_archive/background_call.h"
#include "ui/inspection/inspection_look.h"
#include "ui/company_archive/outbox_dialog.h"
#include "ui/company_archive/shown_cells.h"
#include "ui/inspection/inspection_printing.h"

namespace korsi {

namespace {

namespace co = korsi::company;
namespace in = korsi::inspection;

// QString::fromStdString reads the bytes as UTF-8.
QString text(const std::string& s) { return QString::fromStdString(s); }

// A verdict word as the server lists it, paired with the caption the window shows for it.
struct VerdictChoice {
  const char* word;
  const char* caption;
};
// This order is the verdict box's order after its "Все" item. "none" has no Judgement and so no
// colour.
constexpr VerdictChoice kVerdicts[] = {
    {"pass", "Соответствует"},
    {"fail", "Не соответствует"},
    {"too_few_measurements", "Недостаточно измерений"},
    {"not_applicable", "Правило не применимо"},
    {"none", "Нет вердикта"},
};

// A word not in kVerdicts is shown through shownCell as it came, so an unknown verdict still
// appears.
QString verdictCaption(const std::string& word) {
  for (const VerdictChoice& v : kVerdicts) {
    if (word == v.word) return QString::fromUtf8(v.caption);
  }
  return shownCell(word);
}

// Maps a verdict word back to a Judgement via judgementWord, for the cell's background. "none" and
// unknown words give nullopt and leave the cell uncoloured.
std::optional<in::Judgement> judgementOf(const std::string& word) {
  for (in::Judgement j : {in::Judgement::Pass, in::Judgement::Fail, in::Judgement::TooFewMeasurements,
                          in::Judgement::NotApplicable}) {
    if (word == in::judgementWord(j)) return j;
  }
  return std::nullopt;
}

// Blank or whitespace-only text means no filter on that field (nullopt). Otherwise the trimmed
// text is used, so " Мост " filters by "Мост".
std::optional<std::string> filterText(const QLineEdit* edit) {
  const QString t = edit->text().trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t.toStdString();
}

}  // namespace

// Every child widget, and call_ too, is parented to this window, so Qt deletes them with it.
// Qt::Window makes this a top-level window even though it has a parent.
CompanyArchiveWindow::CompanyArchiveWindow(co::ArchivePlace place, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ObjectEdit(new QLineEdit(this)),
      ClientEdit(new QLineEdit(this)),
      InspectorEdit(new QLineEdit(this)),
      SinceEdit(new QLineEdit(this)),
      UntilEdit(new QLineEdit(this)),
      VerdictBox(new QComboBox(this)),
      FindButton(new QPushButton(QStringLiteral("Найти"), this)),
      JobsTable(new QTableWidget(this)),
      OpenButton(new QPushButton(QStringLiteral("Открыть протокол"), this)),
      ApproveButton(new QPushButton(QStringLiteral("Утвердить"), this)),
      ReturnButton(new QPushButton(QStringLiteral("Вернуть на доработку"), this)),
      MoreButton(new QPushButton(QStringLiteral("Ещё…"), this)),
      OutboxButton(new QPushButton(QStringLiteral("Очередь…"), this)),
      SendButton(new QPushButton(QStringLiteral("Отправить очередь"), this)),
      WaitingLabel(new QLabel(this)),
      MessageLabel(new QLabel(this)),
      place_(std::move(place)),
      call_(new BackgroundCall(this)) {
  setObjectName(QStringLiteral("CompanyArchiveWindow"));
  setWindowTitle(QStringLiteral("Архив компании"));
  ObjectEdit->setObjectName(QStringLiteral("ObjectEdit"));
  ClientEdit->setObjectName(QStringLiteral("ClientEdit"));
  InspectorEdit->setObjectName(QStringLiteral("InspectorEdit"));
  SinceEdit->setObjectName(QStringLiteral("SinceEdit"));
  UntilEdit->setObjectName(QStringLiteral("UntilEdit"));
  SinceEdit->setPlaceholderText(QStringLiteral("ГГГГ-ММ-ДД"));
  UntilEdit->setPlaceholderText(QStringLiteral("ГГГГ-ММ-ДД"));
  VerdictBox->setObjectName(QStringLiteral("VerdictBox"));
  // This first item's data is an empty QString, which refresh reads as no verdict filter.
  VerdictBox->addItem(QStringLiteral("Все"), QString());
  // Each item carries its verdict word as data, and that word is what goes into filter.verdict.
  for (const VerdictChoice& v : kVerdicts) VerdictBox->addItem(QString::fromUtf8(v.caption), QString::fromUtf8(v.word));

  auto* filters = new QFormLayout;
  auto* firstRow = new QHBoxLayout;
  firstRow->addWidget(ObjectEdit, 2);
  firstRow->addWidget(new QLabel(QStringLiteral("Заказчик:"), this));
  firstRow->addWidget(ClientEdit, 2);
  firstRow->addWidget(new QLabel(QStringLiteral("Инспектор:"), this));
  firstRow->addWidget(InspectorEdit, 1);
  filters->addRow(QStringLiteral("Объект:"), firstRow);
  auto* secondRow = new QHBoxLayout;
  secondRow->addWidget(SinceEdit);
  secondRow->addWidget(new QLabel(QStringLiteral("по"), this));
  secondRow->addWidget(UntilEdit);
  secondRow->addWidget(new QLabel(QStringLiteral("Вердикт:"), this));
  secondRow->addWidget(VerdictBox);
  secondRow->addStretch();
  secondRow->addWidget(FindButton);
  filters->addRow(QStringLiteral("Опубликованы с:"), secondRow);

  JobsTable->setObjectName(QStringLiteral("JobsTable"));
  const QStringList columns{QStringLiteral("Объект"),       QStringLiteral("Заказчик"),
                            QStringLiteral("Инспектор"),    QStringLiteral("Дата проверки"),
                            QStringLiteral("Вердикт"),      QStringLiteral("Ревизия"),
                            QStringLiteral("Опубликована"), QStringLiteral("Утверждена"),
                            QStringLiteral("Опубликовал")};
  // Nine columns. showJobs fills them in this order and relies on index 4 being the verdict and
  // index 7 the approval.
  JobsTable->setColumnCount(static_cast<int>(columns.size()));
  JobsTable->setHorizontalHeaderLabels(columns);
  JobsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  JobsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  JobsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  JobsTable->verticalHeader()->hide();
  JobsTable->horizontalHeader()->setStretchLastSection(true);
  OpenButton->setObjectName(QStringLiteral("OpenButton"));
  ApproveButton->setObjectName(QStringLiteral("ApproveButton"));
  ApproveButton->setToolTip(QStringLiteral("Утвердить ревизию, показанную в таблице"));
  ReturnButton->setObjectName(QStringLiteral("ReturnButton"));
  ReturnButton->setToolTip(QStringLiteral("Вернуть ревизию, показанную в таблице, инспектору с причинами"));
  SendButton->setObjectName(QStringLiteral("SendButton"));
  MoreButton->setObjectName(QStringLiteral("MoreButton"));
  MoreButton->setToolTip(QStringLiteral("Следующие проверки по тем же условиям"));
  // Stays disabled until a listing reports that more rows exist.
  MoreButton->setEnabled(false);
  OutboxButton->setObjectName(QStringLiteral("OutboxButton"));
  WaitingLabel->setObjectName(QStringLiteral("WaitingLabel"));
  // Plain text, so that outbox errors and server messages are never read as markup.
  WaitingLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setWordWrap(true);
  // The message is selectable, so a server error can be copied.
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OpenButton);
  buttons->addWidget(ApproveButton);
  buttons->addWidget(ReturnButton);
  buttons->addStretch();
  buttons->addWidget(WaitingLabel);
  buttons->addWidget(OutboxButton);
  buttons->addWidget(SendButton);
  auto* under = new QHBoxLayout;
  under->addWidget(MessageLabel, 1);
  under->addWidget(MoreButton, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(JobsTable, 1);
  layout->addLayout(under);
  layout->addLayout(buttons);
  resize(1120, 560);

  // The Find button, Return in any filter field, and a verdict choice all start a fresh listing
  // from the first page.
  connect(FindButton, &QPushButton::clicked, this, &CompanyArchiveWindow::refresh);
  for (QLineEdit* edit : {ObjectEdit, ClientEdit, InspectorEdit, SinceEdit, UntilEdit}) {
    connect(edit, &QLineEdit::returnPressed, this, &CompanyArchiveWindow::refresh);
  }
  // activated fires only on a user's choice, not when the box is changed from code.
  connect(VerdictBox, &QComboBox::activated, this, &CompanyArchiveWindow::refresh);
  connect(OpenButton, &QPushButton::clicked, this, &CompanyArchiveWindow::openSelected);
  connect(JobsTable, &QTableWidget::cellDoubleClicked, this, &CompanyArchiveWindow::openSelected);
  connect(ApproveButton, &QPushButton::clicked, this, &CompanyArchiveWindow::approveSelected);
  connect(ReturnButton, &QPushButton::clicked, this, &CompanyArchiveWindow::askAndReturnSelected);
  connect(SendButton, &QPushButton::clicked, this, &CompanyArchiveWindow::sendWaiting);
  connect(MoreButton, &QPushButton::clicked, this, &CompanyArchiveWindow::showMore);
  connect(OutboxButton, &QPushButton::clicked, this, &CompanyArchiveWindow::showOutbox);
}

// Counts only this window's own call; the owner combines it with its own.
bool CompanyArchiveWindow::busy() const { return call_->busy(); }

// A failure colours the message dark red; otherwise the style is cleared.
void CompanyArchiveWindow::say(const QString& message, bool failure) {
  MessageLabel->setText(message);
  MessageLabel->setStyleSheet(failure ? QStringLiteral("color: #a00000") : QString());
}

// Brings the window forward and reloads both the outbox counts and the first page, so each opening
// shows the server's current list.
void CompanyArchiveWindow::showArchive() {
  show();
  raise();
  activateWindow();
  showWaiting();
  refresh();
}

// If the outbox cannot be read, the error text replaces the counts and both buttons are disabled.
// Send needs waiting jobs, but the outbox dialog is offered even when only refused jobs remain.
// For example, waiting 0 and refused 2 gives "Ожидают отправки: 0; отвергнуты сервером: 2", with
// Send off and Queue on.
void CompanyArchiveWindow::showWaiting() {
  std::string error;
  const auto counts = co::outboxCounts(place_.outboxPath, &error);
  QString line = counts ? QStringLiteral("Ожидают отправки: %1").arg(counts->waiting) : text(error);
  if (counts && counts->refused > 0) line += QStringLiteral("; отвергнуты сервером: %1").arg(counts->refused);
  WaitingLabel->setText(line);
  SendButton->setEnabled(counts && counts->waiting > 0);
  OutboxButton->setEnabled(counts && counts->waiting + counts->refused > 0);
}

// The dialog is modal and exec returns when it closes. Each change it reports refreshes the counts
// here and is passed on as outboxChanged.
void CompanyArchiveWindow::showOutbox() {
  OutboxDialog dialog(place_.outboxPath, this);
  connect(&dialog, &OutboxDialog::outboxChanged, this, [this] {
    showWaiting();
    emit outboxChanged();
  });
  dialog.exec();
}

// Every filter field is read anew. A date that parseIsoText cannot read stops here with a message
// and sends no request. The page size comes from pageSize_.
void CompanyArchiveWindow::refresh() {
  co::JobFilter filter;
  filter.object = filterText(ObjectEdit);
  filter.client = filterText(ClientEdit);
  filter.inspector = filterText(InspectorEdit);
  filter.since = filterText(SinceEdit);
  filter.until = filterText(UntilEdit);
  for (const auto& date : {filter.since, filter.until}) {
    if (date && !parseIsoText(*date)) {
      say(QStringLiteral("Дата «%1» не понятна: нужна дата вида 2026-12-11").arg(text(*date)), true);
      return;
    }
  }
  // Empty data means the "Все" item.
  if (const QString verdict = VerdictBox->currentData().toString(); !verdict.isEmpty()) {
    filter.verdict = verdict.toStdString();
  }
  filter.limit = pageSize_;
  fetch(filter, false);
}

// Without a cursor from the last page there is nothing to do. The next page uses shownFilter_, the
// filter of the last successful listing, rather than what the fields hold now, with after set to
// next_.
void CompanyArchiveWindow::showMore() {
  if (next_.empty()) return;
  co::JobFilter filter = shownFilter_;
  filter.after = next_;
  fetch(filter, true);
}

// The work lambda captures place and filter by value, not this. A connection failure becomes a
// JobList carrying that failure and no rows. Only a successful listing replaces shownFilter_, so
// after a failed search "Ещё…" still follows the earlier listing.
void CompanyArchiveWindow::fetch(const co::JobFilter& filter, bool more) {
  const co::ArchivePlace place = place_;
  say(QStringLiteral("Запрос к серверу…"), false);
  call_->start<co::JobList>(
      [place, filter] {
        co::PgConnection db(place.uri, place.connectOptions());
        if (!db.ok()) return co::JobList{db.failure(), {}, false, {}};
        return co::listJobs(db, filter);
      },
      [this, filter, more](const co::JobList& list) {
        if (!list.failure) shownFilter_ = filter;
        showJobs(list, more);
      });
}

// On failure, the table and jobs_ are left as they were. A fresh listing (more false) replaces
// jobs_ and all rows; a further page appends and fills only the new rows, starting at first. For
// example, with 50 rows shown and a page of 50 more, first is 50 and rows 50–99 are filled.
void CompanyArchiveWindow::showJobs(const co::JobList& list, bool more) {
  if (list.failure) {
    say(shownCell(list.failure.message), true);
    return;
  }
  const std::size_t first = more ? jobs_.size() : 0;
  if (!more) jobs_.clear();
  jobs_.insert(jobs_.end(), list.jobs.begin(), list.jobs.end());
  // next_ is cleared when the server reports no more rows, which makes showMore return at once.
  next_ = list.more ? list.next : std::string();
  MoreButton->setEnabled(list.more);
  JobsTable->setRowCount(static_cast<int>(jobs_.size()));
  for (std::size_t r = first; r < jobs_.size(); ++r) {
    const co::ListedJob& j = jobs_[r];
    // Column 7 shows the approval time and approver. For a returned revision, it shows the return
    // time and who returned it instead.
    QString approved =
        j.approvedAt.empty() ? QString() : shownTime(j.approvedAt) + QStringLiteral(" (") + shownCell(j.approvedBy) + QStringLiteral(")");
    // A returned revision waits for the next one; the reasons in its tool tip.
    if (!j.returnedAt.empty()) {
      approved = QStringLiteral("возвращена ") + shownTime(j.returnedAt) + QStringLiteral(" (") + shownCell(j.returnedBy) +
                 QStringLiteral(")");
    }
    const QString cells[] = {shownCell(j.header.object),    shownCell(j.header.client),    shownCell(j.header.inspector),
                             shownCell(j.header.date),      verdictCaption(j.verdict), QString::number(j.revision),
                             shownTime(j.publishedAt),  approved,                  shownCell(j.role)};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Column 4 is the verdict. It is coloured by its Judgement when it has one, and carries the
      // verdict text in its tool tip.
      if (c == 4) {
        if (const auto judgement = judgementOf(j.verdict)) item->setBackground(judgementBackground(*judgement));
        // A tool tip would take markup as rich text: the words go escaped.
        item->setToolTip(QStringLiteral("<qt>") + shownCell(j.verdictText).toHtmlEscaped() + QStringLiteral("</qt>"));
      }
      // Column 7 carries the return reasons in its tool tip, when there are any.
      if (c == 7 && !j.returnReasons.empty()) {
        item->setToolTip(QStringLiteral("<qt>Вернуть на доработку: ") + shownCell(j.returnReasons).toHtmlEscaped() +
                         QStringLiteral("</qt>"));
      }
      JobsTable->setItem(static_cast<int>(r), c, item);
    }
  }
  // Column widths follow the contents only on a fresh listing, so further pages do not resize the
  // table under the user.
  if (!more) JobsTable->resizeColumnsToContents();
  say(list.more ? QStringLiteral("Показаны проверки: %1; есть ещё («Ещё…»)").arg(jobs_.size())
                : QStringLiteral("Проверок: %1").arg(jobs_.size()),
      false);
}

// currentRow is -1 when no row is current, and a row beyond jobs_ is also refused. The pointer
// points into jobs_ and holds only until jobs_ changes. Callers copy id and revision at once and
// do not use it inside their lambdas.
const co::ListedJob* CompanyArchiveWindow::selectedJob() {
  const int row = JobsTable->currentRow();
  if (row < 0 || row >= static_cast<int>(jobs_.size())) {
    say(QStringLiteral("Выберите проверку в таблице"), true);
    return nullptr;
  }
  return &jobs_[static_cast<std::size_t>(row)];
}

// Fetches exactly the revision the row shows. A failure or not-found message is shown instead, and
// no report opens.
void CompanyArchiveWindow::openSelected() {
  const co::ListedJob* chosen = selectedJob();
  if (chosen == nullptr) return;
  const co::ArchivePlace place = place_;
  const std::string id = chosen->id;
  const int revision = chosen->revision;
  call_->start<co::FetchedJob>(
      [place, id, revision] {
        co::PgConnection db(place.uri, place.connectOptions());
        if (!db.ok()) return co::FetchedJob{db.failure(), {}, {}, {}};
        return co::fetchJob(db, id, revision);
      },
      [this](const co::FetchedJob& fetched) {
        if (fetched.failure || !fetched.notFound.empty()) {
          say(shownCell(fetched.failure ? fetched.failure.message : fetched.notFound), true);
          return;
        }
        say(QString(), false);
        // The report is the job as the archive holds it; nothing in it can be changed.
        report::JobReport report{fetched.job, in::judgeJob(fetched.job), QDateTime::currentDateTime()};
        previewJobReport(report, this);
      });
}

void CompanyArchiveWindow::approveSelected() {
  const co::ListedJob* chosen = selectedJob();
  if (chosen == nullptr) return;
  const co::ArchivePlace place = place_;
  const std::string id = chosen->id;
  // The revision the table shows, whose report the reviewer opened.
  const int revision = chosen->revision;
  // Approves the listed id and revision. A connection failure becomes an Approval carrying that
  // failure.
  call_->start<co::Approval>(
      [place, id, revision] {
        co::PgConnection db(place.uri, place.connectOptions());
        if (!db.ok()) return co::Approval{db.failure(), {}, 0};
        return co::approveJob(db, id, revision);
      },
      [this](const co::Approval& approval) {
        // A failure or the server's refusal is shown. Only success reloads the list, which then
        // shows the approval.
        if (approval.failure || !approval.refusal.empty()) {
          say(shownCell(approval.failure ? approval.failure.message : approval.refusal), true);
          return;
        }
        refresh();
      });
}

// Cancelling the dialog leaves everything as it was. Empty or whitespace-only reasons are refused
// with a message, so a revision is never returned without reasons.
void CompanyArchiveWindow::askAndReturnSelected() {
  const co::ListedJob* chosen = selectedJob();
  if (chosen == nullptr) return;
  bool given = false;
  const QString reasons = QInputDialog::getMultiLineText(
      this, QStringLiteral("Вернуть на доработку"),
      QStringLiteral("Ревизия %1, «%2»: что доработать?").arg(chosen->revision).arg(shownCell(chosen->header.object)),
      QString(), &given);
  if (!given) return;
  if (reasons.trimmed().isEmpty()) {
    say(QStringLiteral("Не сказано, что доработать: ревизия возвращается с причинами"), true);
    return;
  }
  // returnSelected reads the current row again after the dialog has closed, rather than using
  // chosen.
  returnSelected(reasons);
}

void CompanyArchiveWindow::returnSelected(const QString& reasons) {
  const co::ListedJob* chosen = selectedJob();
  if (chosen == nullptr) return;
  const co::ArchivePlace place = place_;
  const std::string id = chosen->id;
  const int revision = chosen->revision;
  const std::string words = reasons.toStdString();
  // Sends the reasons as UTF-8 text together with the revision the row shows. As with approval,
  // only success reloads the list.
  call_->start<co::Approval>(
      [place, id, revision, words] {
        co::PgConnection db(place.uri, place.connectOptions());
        if (!db.ok()) return co::Approval{db.failure(), {}, 0};
        return co::returnRevision(db, id, revision, words);
      },
      [this](const co::Approval& decision) {
        if (decision.failure || !decision.refusal.empty()) {
          say(shownCell(decision.failure ? decision.failure.message : decision.refusal), true);
          return;
        }
        refresh();
      });
}

// Sends the outbox with sendOutbox, then updates the counts and notifies the owner, whatever the
// result.
void CompanyArchiveWindow::sendWaiting() {
  const co::ArchivePlace place = place_;
  call_->start<co::SyncReport>([place] { return co::sendOutbox(place); },
                               [this](const co::SyncReport& report) {
                                 showWaiting();
                                 emit outboxChanged();
                                 // Jobs already on the server count as sent. For example, 3 sent
                                 // and 1 already there reads "Отправлено: 4".
                                 QString message = QStringLiteral("Отправлено: %1").arg(report.sent + report.alreadyThere);
                                 for (const std::string& r : report.refusals) message += QStringLiteral("\n") + text(r);
                                 for (const std::string& r : report.returned) message += QStringLiteral("\n") + text(r);
                                 if (report.stop) message += QStringLiteral("\n") + shownCell(report.stop.message);
                                 if (!report.outboxError.empty()) message += QStringLiteral("\n") + text(report.outboxError);
                                 // Shown as a failure when sending stopped or the server refused
                                 // any job. Jobs returned for rework alone do not turn it red.
                                 say(message, report.stop || !report.refusals.empty());
                                 // The list is reloaded only when sending did not stop.
                                 if (!report.stop) refresh();
                               });
}

}  // namespace korsi
