// The company archive in the desktop program with real widgets against a
// real server: nothing of it without the configuration's line; the window's
// table, filters, verdict colours and approval; a job the archive holds
// under another object published only after a question; a publication from
// the menu while the server cannot be reached waits in the outbox and is
// counted.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "company_archive/archive_outbox.h"
#include "company_archive/archive_publish.h"
#include "company_archive/job_rows.h"
#include "services/config.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"
#include "tests/ui/company_archive/archive_settle.h"
#include "tests/support/error_box_recorder.h"
#include "tests/support/qt_helpers.h"
#include "ui/company_archive/company_archive_commands.h"
#include "ui/company_archive/company_archive_window.h"
#include "ui/company_archive/outbox_dialog.h"
#include "ui/inspection/inspection_look.h"
#include "ui/main_window/main_window.h"

namespace korsi {
namespace {

namespace co = korsi::company;

using test::settle;

// Writes a configuration whose company_archive line points at `uri`, so the role named in the URI
// (reviewer or inspector) decides what the server lets the window do; the Config reads that file
// back and writes nothing unless asked.
std::unique_ptr<Config> configFor(const test::TempDir& dir, const std::string& uri) {
  test::writeFile(dir.file("kestro.conf"), "log_file korsi7.log\ncompany_archive " + uri + "\n");
  return std::make_unique<Config>(dir.file("kestro.conf"), ConfigWriteBack::OnRequest);
}

// Collects the object names of the menu's actions in their order, so a test can compare a menu
// before and after, or check where one item sits beside another.
QStringList menuNames(const TMainForm& window, const char* menu) {
  QStringList names;
  for (QAction* a : window.findChild<QMenu*>(QString::fromUtf8(menu))->actions()) names << a->objectName();
  return names;
}

// With no company_archive line among the configuration's lines, no commands are made and the main
// window is left exactly as it was.
TEST(CompanyArchiveCommands, WithoutTheLineNothingAppears) {
  TMainForm window;
  // Taken before makeCompanyArchiveCommands so that any item added to the File menu would show as
  // a difference.
  const QStringList file = menuNames(window, "FileMenu");
  Config config(std::vector<std::string>{"log_file korsi7.log", "default_comport 1"});
  EXPECT_EQ(makeCompanyArchiveCommands(config, window, {}), nullptr);
  EXPECT_EQ(menuNames(window, "FileMenu"), file);
  EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("CompanyArchiveItem")), nullptr);
}

TEST(CompanyArchiveWindow, ListsFiltersColoursAndApproves) {
  test::ArchiveOnServer server;
  ASSERT_NO_FATAL_FAILURE(test::makeArchive(server));
  // Two jobs that differ in object and nominal, published by inspector A and then listed by the
  // reviewer.
  job::InspectionJob passing = test::sampleArchiveJob();
  job::InspectionJob other = test::sampleArchiveJob();
  other.header.object = "Другой объект";
  other.header.nominal = 500.0;
  for (const job::InspectionJob* j : {&passing, &other}) {
    // Each job gets its own connection, closed at the end of its loop turn.
    co::PgConnection db(server.uri(server.inspectorA));
    ASSERT_FALSE(co::publishJob(db, *j).failure);
  }
  test::TempDir dir;
  const auto config = configFor(dir, server.uri(server.reviewer));
  TMainForm window;
  const auto commands = makeCompanyArchiveCommands(*config, window, {});
  ASSERT_NE(commands, nullptr);
  // The publish item must come directly after the save item in the File menu.
  EXPECT_EQ(menuNames(window, "FileMenu").indexOf(QStringLiteral("PublishJobItem")),
            menuNames(window, "FileMenu").indexOf(QStringLiteral("SaveJobItem")) + 1);
  window.findChild<QAction*>(QStringLiteral("CompanyArchiveItem"))->trigger();
  settle(*commands);
  auto* archive = window.findChild<CompanyArchiveWindow*>();
  ASSERT_NE(archive, nullptr);
  EXPECT_TRUE(archive->isVisible());
  EXPECT_EQ(archive->windowTitle(), QStringLiteral("Архив компании"));
  ASSERT_EQ(archive->JobsTable->rowCount(), 2) << archive->MessageLabel->text().toStdString();
  for (int row = 0; row < 2; ++row) {
    // Rows are matched to jobs by id rather than by position, so the order the server lists them
    // in does not matter here.
    const co::ListedJob& listed = archive->jobs()[static_cast<std::size_t>(row)];
    const job::InspectionJob& j = listed.id == passing.id ? passing : other;
    EXPECT_EQ(archive->JobsTable->item(row, 0)->text().toStdString(), j.header.object);
    // The verdict stored for the job is turned into a word and compared with the word of each of
    // the three judgements; the colour of column 4 is checked only for the judgement whose word
    // matches.
    const std::string word = co::storedVerdict(j).word;
    for (inspection::Judgement judgement : {inspection::Judgement::Pass, inspection::Judgement::Fail,
                                            inspection::Judgement::TooFewMeasurements}) {
      if (word == inspection::judgementWord(judgement)) {
        EXPECT_EQ(archive->JobsTable->item(row, 4)->background().color(), judgementBackground(judgement));
      }
    }
  }

  // Filtering by the passing job's object leaves one row, so row 0 is the job approved below.
  archive->ObjectEdit->setText(QString::fromStdString(passing.header.object));
  archive->FindButton->click();
  settle(*commands);
  ASSERT_EQ(archive->JobsTable->rowCount(), 1);
  archive->JobsTable->selectRow(0);
  archive->ApproveButton->click();
  settle(*commands);
  ASSERT_EQ(archive->JobsTable->rowCount(), 1);
  // Column 7 holds the decision, which names the reviewer who approved.
  EXPECT_TRUE(archive->JobsTable->item(0, 7)->text().contains(QString::fromStdString(server.reviewer)))
      << archive->MessageLabel->text().toStdString();
  // Approved once; the second time the server says so, in Russian.
  archive->JobsTable->selectRow(0);
  // Approving the same revision again goes to the server, and its refusal is shown in the message
  // label.
  archive->ApproveButton->click();
  settle(*commands);
  EXPECT_TRUE(archive->MessageLabel->text().contains(QStringLiteral("уже утверждена")));
}

// The window's own publication, from the menu through the outbox to the
// server (on Windows the server is reached over TCP, so this is libpq of the
// Windows build under Wine), and the same content again adds nothing.
TEST(CompanyArchiveCommands, APublicationFromTheMenuReachesTheServerOnce) {
  test::ArchiveOnServer server;
  ASSERT_NO_FATAL_FAILURE(test::makeArchive(server));
  test::TempDir dir;
  const auto config = configFor(dir, server.uri(server.inspectorA));
  TMainForm window;
  const job::InspectionJob j = test::sampleArchiveJob();
  // The provider hands the command a copy of the same job each time, so both publications carry
  // identical content.
  const auto commands = makeCompanyArchiveCommands(*config, window, [&] { return std::optional(j); });
  ASSERT_NE(commands, nullptr);
  // Lets any background work the commands start on creation finish before publishing.
  settle(*commands);
  test::ErrorBoxRecorder boxes;
  // Publishing twice: the first sends revision 1, the second finds the same content already
  // stored, and the status bar says so.
  for (int time = 0; time < 2; ++time) {
    window.findChild<QAction*>(QStringLiteral("PublishJobItem"))->trigger();
    settle(*commands);
  }
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("StatusBarPanel0"))
                  ->text()
                  .startsWith(QStringLiteral("Проверка уже есть в архиве компании (ревизия 1)")));
  // A hidden waiting label means nothing was left in the outbox.
  EXPECT_TRUE(commands->waitingLabel()->isHidden());
  co::PgConnection db(server.admin);
  // Counts are read as the administrator, one query giving the number of revisions and the number
  // of readings stored for the job's id.
  const co::Result stored = db.run(
      "SELECT (SELECT count(*) FROM korsi7.revisions WHERE job_id = $1),"
      " (SELECT count(*) FROM korsi7.readings WHERE job_id = $1)", {j.id});
  ASSERT_TRUE(stored) << db.failure().message;
  EXPECT_STREQ(PQgetvalue(stored.get(), 0, 0), "1");
  EXPECT_EQ(std::stoul(PQgetvalue(stored.get(), 0, 1)), j.readings.size());
  std::string error;
  // The outbox file holds zero waiting jobs once the server has taken the publication.
  EXPECT_EQ(co::waitingJobs(dir.file(co::kOutboxFileName), &error), std::optional<std::size_t>(0)) << error;
}

// Pages of the list ("Ещё…" brings the next by the same filters) and a
// colleague's control characters shown as pictures, never as a second line.
TEST(CompanyArchiveWindow, PagesComeWithMoreAndControlCharactersAreShown) {
  test::ArchiveOnServer server;
  ASSERT_NO_FATAL_FAILURE(test::makeArchive(server));
  std::vector<std::string> published;
  for (int k = 0; k < 3; ++k) {
    job::InspectionJob j = test::sampleArchiveJob();
    // Only the first job's object carries an escape sequence, a line break and markup, so only
    // that row tests how control characters are shown.
    j.header.object = "Танк " + std::to_string(k) + (k == 0 ? "\x1b[31m\nвторая строка<b>" : "");
    co::PgConnection db(server.uri(server.inspectorA));
    ASSERT_FALSE(co::publishJob(db, j).failure);
    published.push_back(j.id);
  }
  test::TempDir dir;
  // The window is built on its own from the reviewer's URI and an outbox path, with no main window
  // or commands around it.
  CompanyArchiveWindow archive(co::ArchivePlace{server.uri(server.reviewer), dir.file(co::kOutboxFileName)});
  // A page of two for three jobs forces a second page, fetched by "Ещё…".
  archive.setPageSize(2);
  archive.refresh();
  ASSERT_TRUE(test::processUntil([&] { return !archive.busy(); }));
  ASSERT_EQ(archive.JobsTable->rowCount(), 2) << archive.MessageLabel->text().toStdString();
  EXPECT_TRUE(archive.MoreButton->isEnabled());
  EXPECT_TRUE(archive.MessageLabel->text().contains(QStringLiteral("есть ещё")));
  archive.MoreButton->click();
  ASSERT_TRUE(test::processUntil([&] { return !archive.busy(); }));
  ASSERT_EQ(archive.JobsTable->rowCount(), 3) << archive.MessageLabel->text().toStdString();
  // After the last page the button is disabled, since there is nothing more to fetch.
  EXPECT_FALSE(archive.MoreButton->isEnabled());
  std::vector<std::string> listed;
  for (const co::ListedJob& j : archive.jobs()) listed.push_back(j.id);
  // Expected order is the reverse of publication: newest first, with no job repeated across the
  // two pages.
  EXPECT_EQ(listed, std::vector<std::string>(published.rbegin(), published.rend()));  // newest first, each once
  // The first published is the last row.
  const QString object = archive.JobsTable->item(2, 0)->text();
  // Control characters appear as written escapes on one line, while the markup stays as literal
  // text.
  EXPECT_EQ(object, QStringLiteral("Танк 0\\u001b[31m\\u000aвторая строка<b>"));
}

// A job the server refused is shown with its words, is not counted as
// waiting, and is taken out after the question.
TEST(CompanyArchiveWindow, ARefusedJobIsShownApartAndDroppedAfterTheQuestion) {
  test::ArchiveOnServer server;
  ASSERT_NO_FATAL_FAILURE(test::makeArchive(server));
  const job::InspectionJob annas = test::sampleArchiveJob();
  {
    co::PgConnection db(server.uri(server.inspectorA));
    ASSERT_FALSE(co::publishJob(db, annas).failure);
  }
  test::TempDir dir;
  // A copy of Anna's job keeps her job's id but changes the coat; published by inspector B through
  // the outbox, the server refuses it.
  job::InspectionJob notHis = annas;
  notHis.header.coat = "3-й слой";
  const co::ArchivePlace boris{server.uri(server.inspectorB), dir.file(co::kOutboxFileName)};
  EXPECT_EQ(co::publishThroughOutbox(boris, notHis).result, co::PublishReport::Result::Refused);
  CompanyArchiveWindow archive(boris);
  // The refused entry is counted apart from the waiting ones, and with nothing waiting the send
  // button stays disabled.
  archive.showWaiting();
  EXPECT_EQ(archive.WaitingLabel->text(), QStringLiteral("Ожидают отправки: 0; отвергнуты сервером: 1"));
  EXPECT_FALSE(archive.SendButton->isEnabled());

  // The dialog reads the same outbox file that inspector B's publication wrote to.
  OutboxDialog dialog(boris.outboxPath, &archive);
  ASSERT_EQ(dialog.EntriesTable->rowCount(), 1);
  // Column 4 shows the server's words about the refusal.
  EXPECT_TRUE(dialog.EntriesTable->item(0, 4)->text().contains(QStringLiteral("Нет прав")));
  dialog.EntriesTable->selectRow(0);
  ASSERT_TRUE(dialog.DropButton->isEnabled());
  {
    test::BoxCloser boxes;
    // Answering No to the question keeps the entry in the outbox.
    boxes.answer = QMessageBox::No;
    dialog.DropButton->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Убрать из очереди проверку «")));
  }
  EXPECT_EQ(dialog.EntriesTable->rowCount(), 1);
  {
    test::BoxCloser boxes;
    // Answering Yes removes it, after which the waiting label no longer mentions refused jobs.
    boxes.answer = QMessageBox::Yes;
    dialog.DropButton->click();
  }
  EXPECT_EQ(dialog.EntriesTable->rowCount(), 0);
  archive.showWaiting();
  EXPECT_EQ(archive.WaitingLabel->text(), QStringLiteral("Ожидают отправки: 0"));
}

// A job the archive holds under another object (last week's "Танк 3" made
// into "Танк 4" in the window, so it kept its identity): the window asks
// before anything goes into the outbox. "Отмена" sends and queues nothing;
// "Опубликовать как новую ревизию" publishes it as the job's next revision;
// then, of the object the server holds, it goes without a question.
TEST(CompanyArchiveCommands, AJobTheArchiveHoldsUnderAnotherObjectGoesOnlyAfterTheQuestion) {
  test::ArchiveOnServer server;
  ASSERT_NO_FATAL_FAILURE(test::makeArchive(server));
  job::InspectionJob tank3 = test::sampleArchiveJob();
  tank3.header.object = "Танк 3";
  {
    co::PgConnection db(server.uri(server.inspectorA));
    ASSERT_FALSE(co::publishJob(db, tank3).failure);
  }
  // Same id as the job stored as "Танк 3", but a new object and a changed reading, so the archive
  // holds this job under a different object.
  job::InspectionJob tank4 = tank3;
  tank4.header.object = "Танк 4";
  tank4.readings[0].h = 0.2;
  test::TempDir dir;
  const auto config = configFor(dir, server.uri(server.inspectorA));
  TMainForm window;
  const auto commands = makeCompanyArchiveCommands(*config, window, [&] { return std::optional(tank4); });
  ASSERT_NE(commands, nullptr);
  auto* publish = window.findChild<QAction*>(QStringLiteral("PublishJobItem"));
  // Joins the stored object, the current revision and the count of revisions into one string such
  // as "Танк 3 1 1"; gives "?" unless exactly one row comes back for the id.
  const auto stored = [&] {
    co::PgConnection db(server.admin);
    const co::Result r = db.run(
        "SELECT object || ' ' || current_revision || ' ' || (SELECT count(*) FROM korsi7.revisions WHERE job_id = $1)"
        " FROM korsi7.jobs WHERE id = $1",
        {tank3.id});
    EXPECT_TRUE(r && PQntuples(r.get()) == 1) << db.failure().message;
    return r && PQntuples(r.get()) == 1 ? std::string(PQgetvalue(r.get(), 0, 0)) : "?";
  };
  const auto waiting = [&] {
    std::string error;
    return co::waitingJobs(dir.file(co::kOutboxFileName), &error);
  };
  test::ErrorBoxRecorder errors;

  struct Answer {
    QMessageBox::StandardButton button;
    std::string stored;  // object, current revision, revisions
  };
  // No is answered before Yes on purpose: after Yes the server holds "Танк 4", and the question
  // would no longer come up.
  for (const Answer& a : {Answer{QMessageBox::No, "Танк 3 1 1"}, Answer{QMessageBox::Yes, "Танк 4 2 2"}}) {
    SCOPED_TRACE(a.stored);
    test::BoxCloser boxes;
    boxes.answer = a.button;
    publish->trigger();
    settle(*commands);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Опубликовать в архив компании"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(
        QStringLiteral("В архиве компании эта проверка записана с объектом «Танк 3», а сейчас её объект — «Танк 4».")))
        << boxes.boxes[0].text.toStdString();
    // The question box has a parent window rather than floating alone.
    EXPECT_TRUE(boxes.boxes[0].hasParent);
    EXPECT_EQ(stored(), a.stored);
    EXPECT_EQ(waiting(), std::optional<std::size_t>(0));
    // Publishing is enabled again whichever answer was given.
    EXPECT_TRUE(publish->isEnabled());
  }
  EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("StatusBarPanel0"))
                  ->text()
                  .startsWith(QStringLiteral("Проверка опубликована в архив компании: ревизия 2")));
  {
    test::BoxCloser boxes;
    // A changed reading makes the content new, since identical content would add no revision; the
    // object now matches the server's, so no question is asked and revision 3 is stored.
    tank4.readings[1].h = 0.3;
    publish->trigger();
    settle(*commands);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(stored(), "Танк 4 3 3");
  }
  EXPECT_TRUE(errors.boxes.empty()) << errors.boxes[0].text;
}

TEST(CompanyArchiveCommands, APublicationOfflineWaitsAndIsCounted) {
  test::TempDir nowhere;
  test::TempDir dir;
  // The host is an empty temporary folder that libpq takes as a socket directory, so no server can
  // answer on port 5999 there.
  const auto config = configFor(dir, "postgresql://anna@/korsi7?host=" + nowhere.path().string() + "&port=5999");
  TMainForm window;
  const job::InspectionJob j = test::sampleArchiveJob();
  const auto commands = makeCompanyArchiveCommands(*config, window, [&] { return std::optional(j); });
  ASSERT_NE(commands, nullptr);
  // Before anything is published, nothing waits and the label stays hidden.
  EXPECT_TRUE(commands->waitingLabel()->isHidden());
  test::ErrorBoxRecorder boxes;
  window.findChild<QAction*>(QStringLiteral("PublishJobItem"))->trigger();
  settle(*commands);
  // One error box tells the user the server is unreachable and the job is in the sending queue.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("Сервер архива компании недоступен"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find("очереди на отправку"), std::string::npos);
  EXPECT_FALSE(commands->waitingLabel()->isHidden());
  // The label now counts the single job waiting in the outbox.
  EXPECT_EQ(commands->waitingLabel()->text(), QStringLiteral("Ожидают отправки в архив компании: 1"));
}

}  // namespace
}  // namespace korsi
