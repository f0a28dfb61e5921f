// korsi7-transfer's archive commands where the server or a colleague is not
// what the program expects: a server whose schema is one newer (every
// command refuses and writes nothing), a job the server refuses (kept with
// its words, not counted as waiting, holding up nothing, dropped on
// request), texts with control characters (shown, never sent raw to the
// terminal), a job the server knows under another object, a list in pages,
// and the scratch files of killed programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "company_archive/archive_migrations.h"
#include "company_archive/archive_outbox.h"
#include "company_archive/archive_publish.h"
#include "company_archive/company_archive.h"
#include "inspection/job_file.h"
#include "services/file_platform.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"
#include "tests/tools/transfer/transfer_program.h"

namespace korsi::company {
namespace {

using test::TempDir;

constexpr int kRefused = 7;
constexpr int kUsage = 2;

struct UserFolder {
  TempDir dir;
  explicit UserFolder(const std::string& uri) { test::writeFile(dir.file("kestro.conf"), "company_archive " + uri + "\n"); }
  void save(const job::InspectionJob& j, const std::string& name) const { ASSERT_EQ(job::saveJob(dir.file(name), j), ""); }
  int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) const {
    test::TransferProgram program(dir.path().string(), std::move(args));
    const int status = program.exitStatus(std::chrono::seconds(120));
    if (out) *out = program.out();
    if (err) *err = program.err();
    return status;
  }
  std::string outbox() const { return dir.file(kOutboxFileName); }
  OutboxCounts counts() const {
    std::string error;
    const auto n = outboxCounts(outbox(), &error);
    EXPECT_TRUE(n) << error;
    return n.value_or(OutboxCounts{});
  }
};

class ArchiveCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::makeArchive(server_)); }
  void publishAs(const std::string& role, const job::InspectionJob& j) {
    PgConnection db(server_.uri(role));
    const PublishOutcome out = publishJob(db, j);
    ASSERT_FALSE(out.failure) << out.failure.message;
  }
  // Everything the server holds, counted, and the approvals.
  std::string serverState() {
    PgConnection db(server_.admin);
    const Result r = db.run(
        "SELECT (SELECT count(*) FROM korsi7.jobs) || ' ' || (SELECT count(*) FROM korsi7.revisions) || ' ' ||"
        " (SELECT count(*) FROM korsi7.readings) || ' ' || (SELECT count(*) FROM korsi7.audit_log) || ' ' ||"
        " (SELECT count(approved_at) FROM korsi7.revisions)");
    EXPECT_TRUE(r) << db.failure().message;
    return r ? PQgetvalue(r.get(), 0, 0) : "?";
  }
  test::ArchiveOnServer server_;
};

TEST_F(ArchiveCommands, EveryCommandAgainstANewerSchemaIsRefusedAndWritesNothing) {
  const job::InspectionJob published = test::sampleArchiveJob();
  ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, published));
  UserFolder anna(server_.uri(server_.inspectorA));
  UserFolder vera(server_.uri(server_.reviewer));
  UserFolder admin(server_.admin);
  job::InspectionJob changed = published;
  changed.readings[0].h = 0.3;
  ASSERT_NO_FATAL_FAILURE(anna.save(changed, "changed.kjob"));
  ASSERT_NO_FATAL_FAILURE(anna.save(test::sampleArchiveJob(), "new.kjob"));
  // A job queued while the server was still the program's own.
  {
    std::string error;
    const auto box = Outbox::open(anna.outbox(), &error);
    ASSERT_TRUE(box) << error;
    ASSERT_EQ(box->add(test::sampleArchiveJob()), "");
  }
  // A newer program upgraded the server.
  test::superuserSql(server_.admin, "INSERT INTO korsi7.schema_version (version) VALUES (" +
                                        std::to_string(knownSchemaVersion() + 1) + ")");
  const std::string before = serverState();

  struct Case {
    const UserFolder* user;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {&anna, {"publish", "new.kjob"}},
      {&anna, {"publish", "changed.kjob"}},
      {&anna, {"archive", "sync"}},
      {&vera, {"archive", "list"}},
      {&vera, {"archive", "list", "--json"}},
      {&vera, {"archive", "get", published.id, "-o", "got.kjob"}},
      {&vera, {"archive", "approve", published.id}},
      {&vera, {"archive", "return", published.id, "--reasons", "мало замеров"}},
      {&admin, {"archive", "upgrade"}},
      {&admin, {"archive", "init"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string out;
    std::string err;
    EXPECT_EQ(c.user->run(c.args, &out, &err), kRefused) << err;
    EXPECT_NE(err.find("Архив компании на сервере новее этой программы"), std::string::npos) << err;
    EXPECT_EQ(out.find(published.id), std::string::npos) << out;
  }
  EXPECT_EQ(serverState(), before);
  EXPECT_FALSE(std::filesystem::exists(vera.dir.path() / "got.kjob"));
  // Nothing was lost: the jobs wait for a program that knows the schema.
  EXPECT_EQ(anna.counts().waiting, 3u);
  EXPECT_EQ(anna.counts().refused, 0u);
}

TEST_F(ArchiveCommands, ARefusedJobNeitherWaitsNorHoldsUpOthersAndIsDroppedOnRequest) {
  const job::InspectionJob annas = test::sampleArchiveJob();
  ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, annas));
  UserFolder boris(server_.uri(server_.inspectorB));
  job::InspectionJob notHis = annas;  // Anna's job: Boris may not revise it
  notHis.header.coat = "3-й слой";
  ASSERT_NO_FATAL_FAILURE(boris.save(notHis, "annas.kjob"));
  const job::InspectionJob his = test::sampleArchiveJob();
  ASSERT_NO_FATAL_FAILURE(boris.save(his, "his.kjob"));

  std::string out;
  std::string err;
  EXPECT_EQ(boris.run({"publish", "annas.kjob"}, nullptr, &err), kRefused);
  EXPECT_NE(err.find("Нет прав"), std::string::npos) << err;
  EXPECT_NE(err.find("--drop"), std::string::npos) << err;
  EXPECT_EQ(boris.counts().waiting, 0u);
  EXPECT_EQ(boris.counts().refused, 1u);
  // The refused job neither holds up the next nor is sent again with it.
  EXPECT_EQ(boris.run({"publish", "his.kjob"}, &out, &err), 0) << err;
  EXPECT_EQ(out, his.id + "\t1\n");
  EXPECT_EQ(boris.run({"archive", "sync"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "sent: 0\nalready there: 0\nwaiting: 0\nrefused: 1\n");
  EXPECT_NE(err.find("отвергнутые сервером: 1"), std::string::npos) << err;
  // Listed with the server's words.
  EXPECT_EQ(boris.run({"archive", "outbox"}, &out), 0);
  EXPECT_NE(out.find(annas.id), std::string::npos) << out;
  EXPECT_NE(out.find("Нет прав"), std::string::npos) << out;
  // Published again, it is tried again (and refused again): still one entry.
  EXPECT_EQ(boris.run({"publish", "annas.kjob"}), kRefused);
  EXPECT_EQ(boris.counts().refused, 1u);

  // Only a refused entry is dropped; a waiting one will be sent.
  EXPECT_EQ(boris.run({"archive", "outbox", "--drop", his.id}, nullptr, &err), kUsage);
  EXPECT_NE(err.find("нет проверки"), std::string::npos) << err;
  {
    std::string error;
    const auto box = Outbox::open(boris.outbox(), &error);
    ASSERT_TRUE(box) << error;
    ASSERT_EQ(box->add(test::sampleArchiveJob()), "");  // waits, not yet sent
    const auto entries = box->entries(&error);
    ASSERT_TRUE(entries && entries->size() == 2u);
    const std::string waiting = std::to_string(entries->back().seq);
    EXPECT_EQ(boris.run({"archive", "outbox", "--drop", waiting}, nullptr, &err), kUsage);
    EXPECT_NE(err.find("ждёт отправки"), std::string::npos) << err;
  }
  EXPECT_EQ(boris.run({"archive", "outbox", "--drop", annas.id}, nullptr, &err), 0) << err;
  EXPECT_NE(err.find("убрана из очереди"), std::string::npos) << err;
  EXPECT_EQ(boris.counts().refused, 0u);
  EXPECT_EQ(boris.counts().waiting, 1u);
  // Anna's job is as she published it.
  PgConnection db(server_.admin);
  const Result revisions = db.run("SELECT count(*) FROM korsi7.revisions WHERE job_id = $1", {annas.id});
  ASSERT_TRUE(revisions);
  EXPECT_STREQ(PQgetvalue(revisions.get(), 0, 0), "1");
}

// Whether a program's output holds a byte a terminal would act on: C0
// controls but the line feed, DEL, and C1 controls in UTF-8.
bool hasRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      return true;
    }
  }
  return false;
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(ArchiveCommands, TextsFromTheServerNeverReachTheTerminalRaw) {
  job::InspectionJob hostile = test::sampleArchiveJob();
  hostile.header.object = "Танк 3\x1b]0;взломано\x07\x1b[2K\rfake\tline\n0\t1\tpass";
  hostile.header.client = "\xc2\x9b" "31m\x7f";
  hostile.header.inspector = "\xe2\x80\xae" "ssap";  // a right-to-left override
  ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, hostile));
  UserFolder vera(server_.uri(server_.reviewer));
  std::string out;
  std::string err;
  ASSERT_EQ(vera.run({"archive", "list"}, &out, &err), 0) << err;
  EXPECT_FALSE(hasRawControl(out)) << out;
  EXPECT_EQ(lines(out), 2u) << out;  // the header and one job
  EXPECT_NE(out.find("Танк 3\\u001b]0;взломано\\u0007\\u001b[2K\\u000dfake\\u0009line\\u000a0\\u00091\\u0009pass"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\\u009b31m\\u007f"), std::string::npos) << out;
  EXPECT_NE(out.find("\\u202essap"), std::string::npos) << out;
  ASSERT_EQ(vera.run({"archive", "list", "--json"}, &out, &err), 0) << err;
  EXPECT_FALSE(hasRawControl(out)) << out;
  EXPECT_NE(out.find("\"Танк 3\\u001b]0;взломано\\u0007\\u001b[2K\\rfake\\tline\\n0\\t1\\tpass\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"\\u009b31m\\u007f\""), std::string::npos) << out;

  // The outbox and the refusal on standard error: Boris may not revise it.
  UserFolder boris(server_.uri(server_.inspectorB));
  job::InspectionJob revised = hostile;
  revised.header.coat = "3-й слой";
  ASSERT_NO_FATAL_FAILURE(boris.save(revised, "hostile.kjob"));
  EXPECT_EQ(boris.run({"publish", "hostile.kjob"}, &out, &err), kRefused);
  EXPECT_FALSE(hasRawControl(err)) << err;
  EXPECT_NE(err.find("\\u001b"), std::string::npos) << err;
  ASSERT_EQ(boris.run({"archive", "outbox"}, &out, &err), 0) << err;
  EXPECT_FALSE(hasRawControl(out)) << out;
  EXPECT_EQ(lines(out), 1u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\t'), 4) << out;
}

// Last week's "Танк 3" copied as "Танк 4" outside the desktop program (the
// file copied, so it kept its ID): publish refuses it, naming the object the
// server holds (a colleague's text, shown safely), and neither sends nor
// queues it; --same-job publishes it as the job's next revision; a job of
// the object the server holds, or one new to the server, goes as before.
TEST_F(ArchiveCommands, PublishRefusesAJobTheServerKnowsUnderAnotherObjectUnlessItIsTheSameJob) {
  job::InspectionJob tank3 = test::sampleArchiveJob();
  tank3.header.object = "Танк 3\x1b[2K";
  ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, tank3));
  UserFolder anna(server_.uri(server_.inspectorA));
  job::InspectionJob tank4 = tank3;
  tank4.header.object = "Танк 4";
  tank4.readings[0].h = 0.2;
  ASSERT_NO_FATAL_FAILURE(anna.save(tank4, "танк 4.kjob"));
  const job::InspectionJob fresh = test::sampleArchiveJob();
  ASSERT_NO_FATAL_FAILURE(anna.save(fresh, "новая.kjob"));
  const auto current = [&] {
    PgConnection db(server_.admin);
    const Result r = db.run("SELECT object || ' ' || current_revision FROM korsi7.jobs WHERE id = $1", {tank3.id});
    EXPECT_TRUE(r && PQntuples(r.get()) == 1) << db.failure().message;
    return r && PQntuples(r.get()) == 1 ? std::string(PQgetvalue(r.get(), 0, 0)) : "?";
  };
  const std::string before = serverState();

  std::string out;
  std::string err;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"publish", "танк 4.kjob"},
                                               std::vector<std::string>{"archive", "publish", "танк 4.kjob"}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(anna.run(args, &out, &err), kRefused) << err;
    EXPECT_EQ(out, "");
    EXPECT_FALSE(hasRawControl(err)) << err;
    EXPECT_NE(err.find("с объектом «Танк 3\\u001b[2K»"), std::string::npos) << err;
    EXPECT_NE(err.find("объект «Танк 4»"), std::string::npos) << err;
    EXPECT_NE(err.find("--same-job"), std::string::npos) << err;
  }
  EXPECT_EQ(serverState(), before);
  EXPECT_EQ(anna.counts().waiting, 0u);
  EXPECT_EQ(anna.counts().refused, 0u);
  // A job new to the server is not held up by the question.
  EXPECT_EQ(anna.run({"publish", "новая.kjob"}, &out, &err), 0) << err;
  EXPECT_EQ(out, fresh.id + "\t1\n");

  // The same job, its object corrected: published as the next revision.
  EXPECT_EQ(anna.run({"publish", "танк 4.kjob", "--same-job"}, &out, &err), 0) << err;
  EXPECT_EQ(out, tank3.id + "\t2\n");
  EXPECT_EQ(current(), "Танк 4 2");
  // Now of the object the server holds: published again, and changed, without the option.
  EXPECT_EQ(anna.run({"publish", "танк 4.kjob"}, &out, &err), 0) << err;
  EXPECT_EQ(out, tank3.id + "\t2\n");
  tank4.readings[1].h = 0.3;
  ASSERT_NO_FATAL_FAILURE(anna.save(tank4, "танк 4.kjob"));
  EXPECT_EQ(anna.run({"archive", "publish", "танк 4.kjob"}, &out, &err), 0) << err;
  EXPECT_EQ(out, tank3.id + "\t3\n");
  EXPECT_EQ(anna.run({"publish", "танк 4.kjob", "--same-job=yes"}, nullptr, &err), kUsage);
}

TEST_F(ArchiveCommands, AReviewerApprovesOrReturnsTheRevisionSeenWhileItIsCurrent) {
  job::InspectionJob j = test::sampleArchiveJob();
  ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, j));
  UserFolder vera(server_.uri(server_.reviewer));
  std::string out;
  std::string err;
  // Without --revision: the current one, said before it is approved.
  ASSERT_EQ(vera.run({"archive", "approve", j.id}, &out, &err), 0) << err;
  EXPECT_EQ(out, j.id + "\t1\n");
  EXPECT_NE(err.find("утверждается текущая ревизия 1 проверки " + j.id), std::string::npos) << err;
  EXPECT_NE(vera.run({"archive", "approve", j.id, "--revision", "1"}, &out, &err), 0);
  EXPECT_NE(err.find("уже утверждена"), std::string::npos) << err;

  // Anna publishes a correction meanwhile: revision 1, seen, is no longer current.
  j.readings[0].h = 0.3;
  ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, j));
  const std::string before = serverState();
  EXPECT_EQ(vera.run({"archive", "return", j.id, "--revision", "1", "--reasons", "мало замеров"}, &out, &err),
            kRefused);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Опубликована ревизия 2 (" + server_.inspectorA + ", "), std::string::npos) << err;
  EXPECT_NE(err.find("): откройте её"), std::string::npos) << err;
  EXPECT_EQ(vera.run({"archive", "return", j.id, "--revision", "2"}, nullptr, &err), kUsage);
  EXPECT_EQ(serverState(), before);

  ASSERT_EQ(vera.run({"archive", "return", j.id, "--revision", "2", "--reasons", "мало замеров\nна борту"}, &out, &err),
            0)
      << err;
  EXPECT_EQ(out, j.id + "\t2\n");
  ASSERT_EQ(vera.run({"archive", "list"}, &out, &err), 0) << err;
  EXPECT_NE(out.find(j.id + "\t2\treturned\t"), std::string::npos) << out;
  ASSERT_EQ(vera.run({"archive", "list", "--json"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("\"returned_by\": \"" + server_.reviewer + "\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"return_reasons\": \"мало замеров\\nна борту\""), std::string::npos) << out;
  // Decided: neither approved nor returned again.
  EXPECT_EQ(vera.run({"archive", "approve", j.id}, &out, &err), kRefused);
  EXPECT_NE(err.find("уже возвращена на доработку"), std::string::npos) << err;
}

TEST_F(ArchiveCommands, TheListComesInPagesThatSayWhetherMoreFollow) {
  std::vector<std::string> ids;
  for (int k = 0; k < 5; ++k) {
    const job::InspectionJob j = test::sampleArchiveJob();
    ASSERT_NO_FATAL_FAILURE(publishAs(server_.inspectorA, j));
    ids.push_back(j.id);
  }
  // Two jobs published at the same microsecond: the cursor tells them apart.
  test::superuserSql(server_.admin, "UPDATE korsi7.jobs SET published_at = (SELECT max(published_at) FROM korsi7.jobs)"
                                    " WHERE id IN ('" + ids[3] + "', '" + ids[4] + "')");
  UserFolder vera(server_.uri(server_.reviewer));
  std::vector<std::string> seen;
  std::string after;
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    std::vector<std::string> args{"archive", "list", "--json", "--limit", "2"};
    if (!after.empty()) args.insert(args.end(), {"--after", after});
    std::string out;
    std::string err;
    ASSERT_EQ(vera.run(args, &out, &err), 0) << err;
    for (const std::string& id : ids) {
      if (out.find("\"id\": \"" + id + "\"") != std::string::npos) seen.push_back(id);
    }
    const bool last = page == 2;
    EXPECT_NE(out.find(last ? "\"more\": false, \"next\": null}" : "\"more\": true, \"next\": \""), std::string::npos)
        << out;
    if (!last) {
      const std::size_t from = out.find("\"next\": \"") + 9;
      after = out.substr(from, out.find('"', from) - from);
    }
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> all = ids;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(seen, all);  // each once: none lost or repeated between pages
  // The text list says on standard error where the next page begins.
  std::string out;
  std::string err;
  ASSERT_EQ(vera.run({"archive", "list", "--limit", "4"}, &out, &err), 0) << err;
  EXPECT_EQ(lines(out), 5u) << out;
  EXPECT_NE(err.find("--after "), std::string::npos) << err;
  EXPECT_EQ(vera.run({"archive", "list", "--after", "1:not-a-job"}, nullptr, &err), kUsage);
  EXPECT_EQ(vera.run({"archive", "list", "--limit", "0"}, nullptr, &err), kUsage);
}

// What a killed program left beside the outbox, and what a living one uses.
TEST(OutboxScratch, WhatKilledProgramsLeftIsRemovedAndWhatALivingOneHoldsStays) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string outbox = dir.file(kOutboxFileName);
  const auto make = [&](const std::string& name) {
    test::writeFile(dir.file(name), "a copy of a job");
    return dir.path() / name;
  };
  fs::create_directory(dir.path() / (std::string(kOutboxFileName) + ".1.work"));
  make(std::string(kOutboxFileName) + ".1.work/job.kjob");
  fs::create_directory(dir.path() / (std::string(kOutboxFileName) + ".2.work"));
  make(std::string(kOutboxFileName) + ".2.work/job.kjob");
  platform::FolderLock living;  // another program at work in its folder
  std::error_code ec;
  ASSERT_EQ(living.acquire(dir.file(std::string(kOutboxFileName) + ".2.work"), ec), platform::FolderLock::Outcome::Held);
  // Loose files of older programs: an old one, its job file's temporary, a young one.
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(make(std::string(kOutboxFileName) + ".12345.kjob"), anHourAgo);
  fs::last_write_time(make(std::string(kOutboxFileName) + ".12345.kjob.678.tmp"), anHourAgo);
  make(std::string(kOutboxFileName) + ".999.kjob");
  make("other.kjob");

  std::string error;
  auto box = Outbox::open(outbox, &error);
  ASSERT_TRUE(box) << error;
  ASSERT_EQ(box->add(test::sampleArchiveJob()), "");
  // What is beside the outbox while this program works: its own folder, the
  // living program's, the young loose file; not the outbox's own files.
  const auto beside = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = utf8Text(e.path().filename());
      if (name.starts_with(std::string(kOutboxFileName) + ".")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> left = beside();
  ASSERT_EQ(left.size(), 3u) << testing::PrintToString(left);
  const auto own = std::find_if(left.begin(), left.end(), [](const std::string& n) {
    return n.ends_with(".work") && n != std::string(kOutboxFileName) + ".2.work";
  });
  ASSERT_NE(own, left.end()) << testing::PrintToString(left);
  left.erase(own);
  EXPECT_EQ(left, (std::vector<std::string>{std::string(kOutboxFileName) + ".2.work",
                                            std::string(kOutboxFileName) + ".999.kjob"}));
  EXPECT_TRUE(fs::exists(dir.path() / "other.kjob"));
  // Closed, it leaves nothing of its own.
  box.reset();
  EXPECT_EQ(beside(), left);
}

}  // namespace
}  // namespace korsi::company
