#include "ui/company_archive/company_archive_commands.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <filesystem>

#include "company_archive/archive_current.h"
#include "company_archive/company_archive.h"
#include "services/error_box.h"
#include "services/utf8_path.h"
#include "ui/company_archive/background_call.h"
#include "ui/company_archive/company_archive_window.h"
#include "ui/company_archive/company_archive_menu.h"
#include "ui/company_archive/same_job_question.h"
#include "ui/main_window/main_window.h"

namespace korsi {

namespace {

namespace co = korsi::company;

class ArchiveCommands : public CompanyArchiveCommands {
 public:
  ArchiveCommands(co::ArchivePlace place, TMainForm& window, CurrentJob currentJob)
      : place_(std::move(place)), window_(window), currentJob_(std::move(currentJob)), call_(new BackgroundCall(&window)) {
    const CompanyArchiveMenu menu = addCompanyArchiveMenu(window);
    publish_ = menu.publish;
    QObject::connect(menu.publish, &QAction::triggered, &window, [this] { publishCurrentJob(); });
    QObject::connect(menu.open, &QAction::triggered, &window, [this] { showWindow(); });
    waiting_ = menu.waiting;
    showWaiting();
    // What waited from an earlier run (or from korsi7-transfer) goes now.
    if (waitingCount() > 0) sendInBackground();
  }
  ~ArchiveCommands() override {
    delete archiveWindow_;
    delete call_;
  }

  QWidget* showWindow() override {
    if (archiveWindow_ == nullptr) {
      archiveWindow_ = new CompanyArchiveWindow(place_, &window_);
      QObject::connect(archiveWindow_, &CompanyArchiveWindow::outboxChanged, &window_, [this] { showWaiting(); });
    }
    archiveWindow_->showArchive();
    return archiveWindow_;
  }

  void publishCurrentJob() override {
    std::optional<job::InspectionJob> j = currentJob_ ? currentJob_() : std::nullopt;
    if (!j || j->areas.empty()) {
      showErrorBox("Нечего публиковать: составьте или откройте проверку с зонами в окне «Статистика и приёмка»");
      return;
    }
    publish_->setEnabled(false);
    const co::ArchivePlace place = place_;
    // The server is asked before the job goes into the outbox: what waits
    // there is sent later as it is. A server that cannot be asked now is
    // tried by the publication, which says why the job waits.
    call_->start<Checked>(
        [place, job = *j] {
          Checked out;
          out.serverObject = co::otherObjectOnServer(place, job).serverObject;
          if (!out.serverObject) out.report = co::publishThroughOutbox(place, job);
          return out;
        },
        [this, job = *j](const Checked& checked) {
          if (!checked.serverObject) return showPublished(checked.report);
          if (!askSameJob(*checked.serverObject, job.header.object, &window_)) {
            publish_->setEnabled(true);
            return;
          }
          const co::ArchivePlace again = place_;
          call_->start<co::PublishReport>([again, job] { return co::publishThroughOutbox(again, job); },
                                          [this](const co::PublishReport& report) { showPublished(report); });
        });
  }

  QLabel* waitingLabel() override { return waiting_; }
  bool busy() const override { return call_->busy() || (archiveWindow_ != nullptr && archiveWindow_->busy()); }

 private:
  // The server's word on the job before publishing, and the publication
  // when there was nothing to ask.
  struct Checked {
    std::optional<std::string> serverObject;  // the server holds the job under this other object
    co::PublishReport report;
  };

  void showPublished(const co::PublishReport& report) {
    publish_->setEnabled(true);
    showWaiting();
    switch (report.result) {
      case co::PublishReport::Result::Published:
      case co::PublishReport::Result::AlreadyThere:
        window_.setStatusText(QString::fromStdString(report.message));
        break;
      case co::PublishReport::Result::Queued:
        showWarningBox(report.message, kCompanyArchiveTitle);
        break;
      default:
        showErrorBox(report.message);
        break;
    }
  }

  std::size_t waitingCount() {
    std::string error;
    return co::waitingJobs(place_.outboxPath, &error).value_or(0);
  }
  // The jobs the server refused are not waiting: they are said apart.
  void showWaiting() {
    std::string error;
    const co::OutboxCounts n = co::outboxCounts(place_.outboxPath, &error).value_or(co::OutboxCounts{});
    QString line = QStringLiteral("Ожидают отправки в архив компании: %1").arg(n.waiting);
    if (n.refused > 0) line += QStringLiteral("; отвергнуты сервером: %1").arg(n.refused);
    waiting_->setText(line);
    waiting_->setVisible(n.waiting + n.refused > 0);
    if (archiveWindow_ != nullptr) archiveWindow_->showWaiting();
  }
  void sendInBackground() {
    const co::ArchivePlace place = place_;
    call_->start<co::SyncReport>([place] { return co::sendOutbox(place); },
                                 [this](const co::SyncReport& report) {
                                   showWaiting();
                                   // A job returned for rework is told where the inspector looks.
                                   if (!report.returned.empty()) {
                                     window_.setStatusText(QString::fromStdString(report.returned.front()) +
                                                           (report.returned.size() > 1
                                                                ? QStringLiteral(" (и ещё %1)").arg(report.returned.size() - 1)
                                                                : QString()));
                                   }
                                 });
  }

  co::ArchivePlace place_;
  TMainForm& window_;
  CurrentJob currentJob_;
  BackgroundCall* call_;
  QAction* publish_ = nullptr;
  QLabel* waiting_ = nullptr;
  CompanyArchiveWindow* archiveWindow_ = nullptr;
};

}  // namespace

std::unique_ptr<CompanyArchiveCommands> makeCompanyArchiveCommands(const Config& config, TMainForm& window,
                                                                   CompanyArchiveCommands::CurrentJob currentJob) {
  const auto uri = co::companyArchiveUri(config);
  if (!uri) return nullptr;
  // The outbox sits beside the configuration that names the archive, as
  // korsi7-transfer keeps it: the per-user folder of an installed program.
  const std::string outbox = utf8Text(utf8Path(config.path()).parent_path() / co::kOutboxFileName);
  co::ArchivePlace place{*uri, outbox, co::insecureLinksAllowed(config)};
  // Said once a run, where the user looks.
  if (const std::string notice = co::archiveLinkNotice(place); !notice.empty()) {
    window.setStatusText(QString::fromStdString(notice));
  }
  return std::make_unique<ArchiveCommands>(std::move(place), window, std::move(currentJob));
}

}  // namespace korsi
