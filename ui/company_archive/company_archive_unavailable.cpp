// A build without the company archive (configured with
// KORSI_WITH_COMPANY_ARCHIVE=OFF, no libpq). Where kestro.conf names an
// archive the items are there and say that this build cannot reach it.
#include <QAction>
#include <QLabel>

#include "services/config.h"
#include "services/error_box.h"
#include "ui/company_archive/company_archive_commands.h"
#include "ui/company_archive/company_archive_menu.h"
#include "ui/main_window/main_window.h"

namespace korsi {

namespace {

// The one message that both menu items show in place of any archive work.
constexpr const char* kNotInThisBuild =
    "В этой сборке программы нет архива компании (она собрана без библиотеки PostgreSQL). "
    "Опубликуйте проверку другой сборкой программы или сохраните её в файл.";

// Keeps the company archive menu and its waiting label, but answers both actions with
// kNotInThisBuild. busy is always false, so nothing here ever holds up the main window.
class NoArchive : public CompanyArchiveCommands {
 public:
  // addCompanyArchiveMenu builds the menu and only its waiting label is kept. The publish action
  // is never disabled, since nothing runs.
  explicit NoArchive(TMainForm& window) {
    const CompanyArchiveMenu menu = addCompanyArchiveMenu(window);
    waiting_ = menu.waiting;
    QObject::connect(menu.publish, &QAction::triggered, &window, [this] { publishCurrentJob(); });
    QObject::connect(menu.open, &QAction::triggered, &window, [this] { showWindow(); });
  }
  // Returns nullptr, as there is no window to show.
  QWidget* showWindow() override {
    showWarningBox(kNotInThisBuild, kCompanyArchiveTitle);
    return nullptr;
  }
  void publishCurrentJob() override { showWarningBox(kNotInThisBuild, kCompanyArchiveTitle); }
  QLabel* waitingLabel() override { return waiting_; }
  bool busy() const override { return false; }

 private:
  QLabel* waiting_ = nullptr;
};

}  // namespace

// The current-job callback is ignored. A missing or empty "company_archive" key, or a
// ConfigException while reading it, gives nullptr, so no menu is added at all.
std::unique_ptr<CompanyArchiveCommands> makeCompanyArchiveCommands(const Config& config, TMainForm& window,
                                                                   CompanyArchiveCommands::CurrentJob) {
  try {
    if (config.getString("company_archive").empty()) return nullptr;
  } catch (const ConfigException&) {
    return nullptr;
  }
  return std::make_unique<NoArchive>(window);
}

}  // namespace korsi
