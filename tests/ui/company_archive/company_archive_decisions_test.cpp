// A reviewer's decisions in the window "Архив компании" against a real
// server: the revision approved or returned is the one the table shows, so
// a correction published since the list was fetched is not decided on
// unseen; "Вернуть на доработку" asks what to rework and the table then
// shows the revision returned, with the reasons.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "company_archive/archive_publish.h"
#include "services/config.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"
#include "tests/ui/company_archive/archive_settle.h"
#include "ui/company_archive/company_archive_commands.h"
#include "ui/company_archive/company_archive_window.h"
#include "ui/main_window/main_window.h"

namespace korsi {
namespace {

namespace co = korsi::company;

using test::settle;

// Answers the question of what to rework with `words` when it comes up.
class ReasonsAnswer {
 public:
  explicit ReasonsAnswer(QString words) : words_(std::move(words)) {
    timer_.setInterval(std::chrono::milliseconds(5));
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        asked = dialog->labelText();
        dialog->setTextValue(words_);
        dialog->accept();
      }
    });
    timer_.start();
  }
  QString asked;

 private:
  QString words_;
  QTimer timer_;
};

TEST(CompanyArchiveDecisions, TheRevisionShownIsTheOneApprovedOrReturned) {
  test::ArchiveOnServer server;
  ASSERT_NO_FATAL_FAILURE(test::makeArchive(server));
  job::InspectionJob j = test::sampleArchiveJob();
  const auto publish = [&] {
    co::PgConnection db(server.uri(server.inspectorA));
    const co::PublishOutcome out = co::publishJob(db, j);
    ASSERT_FALSE(out.failure) << out.failure.message;
  };
  ASSERT_NO_FATAL_FAILURE(publish());
  test::TempDir dir;
  test::writeFile(dir.file("kestro.conf"), "log_file korsi7.log\ncompany_archive " + server.uri(server.reviewer) + "\n");
  Config config(dir.file("kestro.conf"), ConfigWriteBack::OnRequest);
  TMainForm window;
  const auto commands = makeCompanyArchiveCommands(config, window, {});
  ASSERT_NE(commands, nullptr);
  window.findChild<QAction*>(QStringLiteral("CompanyArchiveItem"))->trigger();
  settle(*commands);
  auto* archive = window.findChild<CompanyArchiveWindow*>();
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->JobsTable->rowCount(), 1) << archive->MessageLabel->text().toStdString();
  EXPECT_EQ(archive->JobsTable->item(0, 5)->text(), QStringLiteral("1"));

  // Anna corrects the job while the table still shows revision 1.
  j.readings[0].h = 0.3;
  ASSERT_NO_FATAL_FAILURE(publish());
  archive->JobsTable->selectRow(0);
  archive->ApproveButton->click();
  settle(*commands);
  const QString refusal = archive->MessageLabel->text();
  EXPECT_TRUE(refusal.startsWith(QStringLiteral("Опубликована ревизия 2 (") + QString::fromStdString(server.inspectorA)))
      << refusal.toStdString();
  EXPECT_TRUE(refusal.endsWith(QStringLiteral("): откройте её"))) << refusal.toStdString();
  EXPECT_EQ(archive->JobsTable->item(0, 7)->text(), QString());

  archive->FindButton->click();
  settle(*commands);
  ASSERT_EQ(archive->JobsTable->rowCount(), 1);
  EXPECT_EQ(archive->JobsTable->item(0, 5)->text(), QStringLiteral("2"));
  archive->JobsTable->selectRow(0);
  {
    ReasonsAnswer answer(QStringLiteral("Мало замеров <b>у люка</b>"));
    archive->ReturnButton->click();
    settle(*commands);
    EXPECT_TRUE(answer.asked.startsWith(QStringLiteral("Ревизия 2, "))) << answer.asked.toStdString();
  }
  ASSERT_EQ(archive->JobsTable->rowCount(), 1);
  const QTableWidgetItem* decided = archive->JobsTable->item(0, 7);
  EXPECT_TRUE(decided->text().startsWith(QStringLiteral("возвращена "))) << decided->text().toStdString();
  EXPECT_TRUE(decided->text().contains(QString::fromStdString(server.reviewer)));
  EXPECT_TRUE(decided->toolTip().contains(QStringLiteral("Мало замеров &lt;b&gt;у люка&lt;/b&gt;")))
      << decided->toolTip().toStdString();

  // Returned is decided: it is not approved after all.
  archive->JobsTable->selectRow(0);
  archive->ApproveButton->click();
  settle(*commands);
  EXPECT_TRUE(archive->MessageLabel->text().contains(QStringLiteral("уже возвращена на доработку")))
      << archive->MessageLabel->text().toStdString();
}

}  // namespace
}  // namespace korsi
