// What the server refuses whoever asks, as psql would ask it: plain SQL as
// real roles (two inspectors, two reviewers, the schema's owner) against
// every fact the server derives from a publication (the list's row, the
// owner, the revision's number and time) and against a revision once its
// publishing transaction has committed; each refused with the list and the
// audit log unchanged. Two sessions show that an approval and a publication
// of one job take turns.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "company_archive/archive_browse.h"
#include "company_archive/archive_publish.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"

namespace korsi::company {
namespace {

// Runs SQL against the korsi7 schema on a fresh test server, each statement through its own
// connection as a chosen login role, and checks both the SQLSTATE and the message the server
// returns. The ArchiveAttacks fixture publishes three known jobs in SetUp: job_ at revisions 1 and
// 2 by inspectorA, own_ at revision 1 by the reviewer, and future_ left unpublished. The main test
// takes a text snapshot of the archive with serverFacts before the attack table and compares
// against it after every statement. The concurrency tests hold one transaction open on a kept
// connection and start the other side in a thread. waitForLock, which polls pg_stat_activity,
// makes sure that side is blocked before the first transaction commits, so the order of the two is
// fixed.
std::string literal(const std::string& text) { return "'" + text + "'"; }

// A revision's header as open_revision takes it, the object and the stated
// verdict apart (without areas a job has none).
std::string openSql(const std::string& id, const std::string& object = "Объект",
                    const std::string& verdict = "none") {
  // Only the job ID, the object and the stated verdict vary; every other header argument is fixed.
  // The default verdict "none" matches a revision opened without areas, while
  // underFortyMicrometres passes "pass" so that close_revision has a claim to check against the
  // readings.
  return "SELECT korsi7.open_revision(" + literal(id) + ", " + literal(object) +
         ", 'Заказчик', 'система', 'слой', 'Иванов', 'КОРСИ-7', '0457', '11.12.2026', 'iso19840', 'um', 100, 300,"
         " 3, 3, 'none', NULL, " + literal(verdict) + ", 'годно')";
}

// Every test gets its own archive from makeArchive, so the state built in SetUp is all a test can
// rely on.
class ArchiveAttacks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test::makeArchive(server_));
    // A second login in korsi7_reviewer. The reviewer may not decide on own_, which she published,
    // so the main test's last step uses this role to show that a different reviewer may.
    second_reviewer_ = test::uniqueName("vlad");
    ASSERT_NO_FATAL_FAILURE(
        test::superuserSql(server_.admin, "CREATE ROLE " + second_reviewer_ + " LOGIN IN ROLE korsi7_reviewer"));
    // An administrator of the company's: a login in korsi7_admin.
    administrator_ = test::uniqueName("adm");
    // Attacks listed under the group name "korsi7_admin" run as this login member of the group
    // (see asRole).
    ASSERT_NO_FATAL_FAILURE(
        test::superuserSql(server_.admin, "CREATE ROLE " + administrator_ + " LOGIN IN ROLE korsi7_admin"));
    // Anna's job in two revisions; Vera's own job; an ID nobody has used.
    job_ = test::sampleArchiveJob();
    // The expected revision numbers are asserted, so changedJob must differ in content from job_
    // or the second publication would not add revision 2.
    ASSERT_NO_FATAL_FAILURE(publish(server_.inspectorA, job_, 1));
    ASSERT_NO_FATAL_FAILURE(publish(server_.inspectorA, changedJob(), 2));
    own_ = test::sampleArchiveJob();
    // Gives the "one's own publication approved/returned" attacks a revision that the reviewer
    // herself published.
    ASSERT_NO_FATAL_FAILURE(publish(server_.reviewer, own_, 1));
    // Generated but never published by SetUp; its ID serves as an ID the server has never seen.
    future_ = test::sampleArchiveJob();
  }

  // ASSERTs inside this helper only leave the helper, which is why every caller wraps it in
  // ASSERT_NO_FATAL_FAILURE.
  void publish(const std::string& role, const job::InspectionJob& j, int revision) {
    PgConnection db(server_.uri(role));
    const PublishOutcome out = publishJob(db, j);
    ASSERT_FALSE(out.failure) << out.failure.message;
    ASSERT_EQ(out.revision, revision);
  }
  // Returns the same changed content on every call. That lets later tests republish revision 2's
  // content exactly, expecting nothing to be added, or derive a third revision from it by changing
  // one more reading.
  job::InspectionJob changedJob() const {
    job::InspectionJob c = job_;
    c.readings[0].h = 0.5;
    return c;
  }
  // What the server says to statements run as a role, one connection.
  ServerFailure asRole(const std::string& role, const std::string& sql) {
    // Group names other than korsi7_admin are passed through unchanged.
    PgConnection db(server_.uri(role == "korsi7_admin" ? administrator_ : role));
    // EXPECT rather than ASSERT, so a failed connection still hands back its failure and the loop
    // goes on to the next attack.
    EXPECT_TRUE(db.ok()) << db.failure().message;
    // The script's return value is ignored; the outcome is read from failure(). A script the
    // server accepts therefore leaves a failure whose sqlState does not match the attack's
    // expected code.
    db.runScript(sql);
    return db.failure();
  }
  // Runs as the superuser connection. It yields the first column of the first row as text, or ""
  // when there is no row or the statement failed, the latter also being reported.
  std::string one(const std::string& sql, const Params& params = {}) {
    PgConnection db(server_.admin);
    const Result r = db.run(sql, params);
    EXPECT_TRUE(r) << sql << ": " << db.failure().message;
    return r && PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
  }
  // The list, every revision's derived facts, the audit log and the rows.
  std::string serverFacts() {
    // Each section is wrapped in coalesce because string_agg over an empty table is NULL, and NULL
    // concatenated with || would turn the whole snapshot into NULL. ORDER BY in every aggregate
    // keeps the text identical between calls when nothing has changed.
    return one(
        "SELECT coalesce((SELECT string_agg(j::text, E'\\n' ORDER BY id) FROM korsi7.jobs j), '') || E'\\n' ||"
        " coalesce((SELECT string_agg(concat_ws(' ', job_id, revision, content_hash, published_by, published_at,"
        "   approved_by, approved_at, returned_by, returned_at, return_reasons), E'\\n' ORDER BY job_id, revision)"
        "   FROM korsi7.revisions), '') || E'\\n' ||"
        " coalesce((SELECT string_agg(a::text, E'\\n' ORDER BY id) FROM korsi7.audit_log a), '') || E'\\n' ||"
        " (SELECT count(*) FROM korsi7.areas) || ' ' || (SELECT count(*) FROM korsi7.readings) || ' ' ||"
        " (SELECT count(*) FROM korsi7.report_summaries)");
  }
  // Waits until the role's session waits for a lock: the job's row.
  void waitForLock(const std::string& role) {
    PgConnection db(server_.admin);
    // 12000 polls of 10 ms each allow about two minutes before the helper fails.
    for (int i = 0; i < 12000; ++i) {
      const Result r = db.run(
          "SELECT count(*) FROM pg_stat_activity WHERE usename = $1 AND wait_event_type = 'Lock'", {role});
      ASSERT_TRUE(r) << db.failure().message;
      // Exactly one session of the role must be waiting on a lock. Any other count keeps the
      // polling going.
      if (std::string(PQgetvalue(r.get(), 0, 0)) == "1") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << role << " never waited for the job's row";
  }

  test::ArchiveOnServer server_;
  std::string second_reviewer_;
  std::string administrator_;
  job::InspectionJob job_;     // Anna's, revisions 1 and 2
  job::InspectionJob own_;     // published by the reviewer Vera
  job::InspectionJob future_;  // not published yet
};

// Every attack runs against the same state, because each one is required to leave serverFacts
// unchanged. Their order in the table therefore does not matter.
TEST_F(ArchiveAttacks, EveryDerivedFactAndEveryPublishedRevisionIsOutOfReach) {
  const std::string j = literal(job_.id);
  const std::string f = literal(future_.id);
  const std::string v = literal(own_.id);
  // The values that follow job_id, revision and content_hash in revisionColumns: fifteen values
  // for the fifteen remaining columns. revisionColumns has no closing parenthesis, so each attack
  // appends either ", published_at)" or ")".
  const std::string header =
      "'Объект', 'Заказчик', 'система', 'слой', 'Иванов', 'КОРСИ-7', '0457', '11.12.2026', 'iso19840', 'um', 3, 3,"
      " 'none', 'pass', ''";
  const std::string revisionColumns =
      "(job_id, revision, content_hash, object, client, coating_system, coat, inspector, gauge, gauge_serial,"
      " job_date, rule, unit, level, spot_size, set_up, verdict, verdict_text";
  // Revision 3 of Anna's job made by hand and stated a pass: one area of
  // five readings of 40 um at NDFT 100, its summary stating `areaVerdict`.
  const auto underFortyMicrometres = [&](const std::string& areaVerdict) {
    // The script has no COMMIT, so nothing it opens is committed by the script itself. The
    // readings are stored in mm: 0.040 mm × 1000 = 40 um, which is the mean, minimum and maximum
    // the summary states. close_revision is expected to refuse with K7005 because these readings
    // give fail.
    return "BEGIN; " + openSql(job_.id, "Объект", "pass") +
           "; INSERT INTO korsi7.areas (job_id, revision, position, name, numbers, reading_count) VALUES (" + j +
           ", 3, 1, 'зона', '1-5', 5); INSERT INTO korsi7.readings (job_id, revision, num, thickness_mm)"
           " SELECT " + j + ", 3, n, 0.040 FROM generate_series(1, 5) n;"
           " INSERT INTO korsi7.report_summaries (job_id, revision, position, reading_count, mean_um, minimum_um,"
           " maximum_um, std_dev_um, verdict, verdict_text) VALUES (" + j + ", 3, 1, 5, 40, 40, 40, 0, " +
           literal(areaVerdict) + ", ''); SELECT korsi7.close_revision(" + j + ", 3)";
  };
  const std::string anna = server_.inspectorA;
  const std::string boris = server_.inspectorB;
  const std::string vera = server_.reviewer;
  // Each row pairs a statement and the role that runs it with the SQLSTATE expected back.
  struct Attack {
    const char* what;
    std::string role;
    std::string sql;
    const char* sqlState;
    // When empty, find("") returns 0, so the message check passes for every message.
    std::string words = {};  // in the server's message, when it says why
  };
  // K-prefixed codes are the schema's own, and 42501 is PostgreSQL's insufficient_privilege. The
  // "opened and never closed" case expects 55000 on COMMIT.
  const Attack attacks[] = {
      {"a forged row of the list", boris,
       "INSERT INTO korsi7.jobs (id, owner, current_revision, object, verdict, published_at) VALUES (" + f + ", " +
           literal(anna) + ", 1, 'подделка', 'pass', now())",
       "42501"},
      {"another's future job claimed by its ID", boris, "INSERT INTO korsi7.jobs (id) VALUES (" + f + ")", "42501"},
      {"the list's row rewritten", anna,
       "UPDATE korsi7.jobs SET verdict = 'pass', approved_by = " + literal(vera) + ", approved_at = now() WHERE id = " +
           j,
       "42501"},
      {"a backdated revision", anna,
       "INSERT INTO korsi7.revisions " + revisionColumns + ", published_at) VALUES (" + j + ", 3, 'x', " + header +
           ", '2020-01-01')",
       "42501"},
      {"a publication backdated after the fact", anna,
       "UPDATE korsi7.revisions SET published_at = '2020-01-01' WHERE job_id = " + j, "42501"},
      {"a first revision numbered 7", anna,
       "BEGIN; INSERT INTO korsi7.jobs (id) VALUES (" + f + "); INSERT INTO korsi7.revisions " + revisionColumns +
           ") VALUES (" + f + ", 7, 'x', " + header + "); COMMIT",
       "42501"},
      {"another's job revised through the group role", boris,
       "SET ROLE korsi7_inspector; BEGIN; " + openSql(job_.id) + "; COMMIT", "42501", "belongs to " + anna},
      {"a reading added to a published revision", anna,
       "INSERT INTO korsi7.readings (job_id, revision, num, thickness_mm) VALUES (" + j + ", 2, 999, 0.5)", "42501"},
      {"an area added to a published revision", anna,
       "INSERT INTO korsi7.areas (job_id, revision, position, name, numbers, reading_count) VALUES (" + j +
           ", 1, 9, 'зона', '999', 1)",
       "42501"},
      {"a summary added to a published revision", anna,
       "INSERT INTO korsi7.report_summaries (job_id, revision, position, reading_count, verdict, verdict_text) VALUES (" +
           j + ", 2, 9, 1, 'pass', '')",
       "42501"},
      {"an earlier revision's reading added inside a new publication", anna,
       "BEGIN; " + openSql(job_.id) +
           "; INSERT INTO korsi7.readings (job_id, revision, num, thickness_mm) VALUES (" + j + ", 2, 999, 0.5)",
       "42501"},
      {"a reading added after the revision is closed", anna,
       "BEGIN; " + openSql(job_.id) + "; SELECT korsi7.close_revision(" + j +
           ", 3); INSERT INTO korsi7.readings (job_id, revision, num, thickness_mm) VALUES (" + j + ", 3, 999, 0.5)",
       "42501"},
      {"a revision to another's job opened by a reviewer", vera, "BEGIN; " + openSql(job_.id), "42501"},
      {"a revision opened and never closed", anna, "BEGIN; " + openSql(future_.id) + "; COMMIT", "55000"},
      {"another's revision closed", boris, "SELECT korsi7.close_revision(" + j + ", 2)", "42501"},
      {"an approval written straight into the revision", vera,
       "UPDATE korsi7.revisions SET approved_by = current_user, approved_at = now() WHERE job_id = " + j, "42501"},
      {"a superseded revision approved", vera, "SELECT korsi7.approve(" + j + ", 1)", "K7002",
       "Опубликована ревизия 2 (" + anna + ", "},
      {"a superseded revision returned", vera, "SELECT korsi7.return_revision(" + j + ", 1, 'мало замеров')", "K7002",
       "): откройте её"},
      {"a revision not published yet approved", vera, "SELECT korsi7.approve(" + j + ", 3)", "K7001"},
      {"one's own publication approved", vera, "SELECT korsi7.approve(" + v + ", 1)", "42501", "опубликовали вы сами"},
      {"one's own publication returned", vera, "SELECT korsi7.return_revision(" + v + ", 1, 'мало замеров')", "42501"},
      {"an approval by an inspector", anna, "SELECT korsi7.approve(" + j + ", 2)", "42501"},
      {"a return without its reasons", vera, "SELECT korsi7.return_revision(" + j + ", 2, E' \\n')", "K7004"},
      {"a published revision removed by the schema's owner", "korsi7_admin",
       "DELETE FROM korsi7.revisions WHERE job_id = " + j + " AND revision = 1", "42501"},
      {"a published reading changed by the schema's owner", "korsi7_admin",
       "UPDATE korsi7.readings SET thickness_mm = 0.2 WHERE job_id = " + j, "42501"},
      {"a revision whose verdict its readings do not support", anna, underFortyMicrometres("pass"), "K7005",
       "its readings give fail"},
      {"the same revision with its area's verdict true but the job's not", anna, underFortyMicrometres("fail"),
       "K7005", "stated verdict pass, its readings give fail"},
      {"the readings emptied by the administrators' group", "korsi7_admin", "TRUNCATE korsi7.readings", "42501"},
      {"the audit log emptied by the administrators' group", "korsi7_admin", "TRUNCATE korsi7.audit_log", "42501"},
      {"the log's guard switched off by the administrators' group", "korsi7_admin",
       "ALTER TABLE korsi7.audit_log DISABLE TRIGGER audit_kept", "42501"},
      {"the list's row rewritten by the administrators' group", "korsi7_admin",
       "UPDATE korsi7.jobs SET verdict = 'pass' WHERE id = " + j, "42501"},
      {"the audit log written by the administrators' group", "korsi7_admin",
       "INSERT INTO korsi7.audit_log (who, action, job_id, revision) VALUES (current_user, 'approve', " + j + ", 2)",
       "42501"},
      {"the schema's owner taken on by the administrators' group", "korsi7_admin", "SET ROLE korsi7_owner", "42501"},
      {"the administrators' group made a reviewer", "korsi7_admin",
       "SELECT korsi7.grant_membership('korsi7_admin', 'korsi7_reviewer')", "42501"},
      {"the audit log written", vera,
       "INSERT INTO korsi7.audit_log (who, action, job_id, revision) VALUES (current_user, 'approve', " + j + ", 2)",
       "42501"},
  };
  // Taken once, after SetUp's publications and before any attack.
  const std::string before = serverFacts();
  for (const Attack& a : attacks) {
    SCOPED_TRACE(std::string(a.what) + " (" + a.role + "): " + a.sql);
    const ServerFailure f = asRole(a.role, a.sql);
    EXPECT_EQ(f.sqlState, a.sqlState) << f.message;
    EXPECT_NE(f.message.find(a.words), std::string::npos) << f.message;
    // Compared after each attack, so any change to the archive is pinned to the attack that made
    // it.
    EXPECT_EQ(serverFacts(), before);
  }

  // The future ID is still nobody's: its first publisher owns it.
  ASSERT_NO_FATAL_FAILURE(publish(server_.inspectorA, future_, 1));
  // The earlier attack that inserted this ID as inspectorB left no row behind, so inspectorA's
  // publication becomes its owner.
  EXPECT_EQ(one("SELECT owner FROM korsi7.jobs WHERE id = $1", {future_.id}), server_.inspectorA);
  // And the job the reviewer may not decide on herself, another reviewer may.
  PgConnection vlad(server_.uri(second_reviewer_));
  // An empty refusal with no failure means the approval went through.
  const Approval approval = approveJob(vlad, own_.id, 1);
  EXPECT_FALSE(approval.failure) << approval.failure.message;
  EXPECT_EQ(approval.refusal, "");
}

TEST_F(ArchiveAttacks, TheLoginRoleOwnsAndPublishesWhateverRoleTheSessionHasSet) {
  // Boris publishes a new job after SET ROLE to the group.
  PgConnection boris(server_.uri(server_.inspectorB));
  // The script opens and closes revision 1 of future_ and commits, all while the session has SET
  // ROLE to the group.
  ASSERT_TRUE(boris.runScript("SET ROLE korsi7_inspector; BEGIN; " + openSql(future_.id) +
                              "; SELECT korsi7.close_revision(" + literal(future_.id) + ", 1); COMMIT"))
      << boris.failure().message;
  // One revision and one audit row exist for this job, so the joins yield a single row. All three
  // names are expected to be inspectorB's login, not korsi7_inspector.
  EXPECT_EQ(one("SELECT owner || ' ' || r.published_by || ' ' || a.who FROM korsi7.jobs j JOIN korsi7.revisions r"
                " ON r.job_id = j.id JOIN korsi7.audit_log a ON a.job_id = j.id WHERE j.id = $1",
                {future_.id}),
            server_.inspectorB + " " + server_.inspectorB + " " + server_.inspectorB);
  // Through the same group, Anna revises it no more than she could before.
  const ServerFailure anna =
      asRole(server_.inspectorA, "SET ROLE korsi7_inspector; BEGIN; " + openSql(future_.id, "Другой") + "; COMMIT");
  // The job now belongs to inspectorB, and the shared group does not let inspectorA revise it.
  EXPECT_EQ(anna.kind, FailureKind::Permission) << anna.message;

  // Content equal to another inspector's job is refused, not "already there".
  PgConnection b(server_.uri(server_.inspectorB));
  // Same ID and same content as inspectorA's revision 2. The refusal comes as a Permission
  // failure, and revision 0 means nothing was published.
  const PublishOutcome same = publishJob(b, changedJob());
  EXPECT_EQ(same.failure.kind, FailureKind::Permission) << same.failure.message;
  EXPECT_EQ(same.revision, 0);
}

// Revision 3 is closed but not committed, so inspectorA's transaction still holds the job while
// the reviewer's approval of revision 2 runs.
TEST_F(ArchiveAttacks, AnApprovalWaitsForAPublicationInProgressAndIsThenRefused) {
  PgConnection anna(server_.uri(server_.inspectorA));
  ASSERT_TRUE(anna.runScript("BEGIN; " + openSql(job_.id, "Исправленный объект") +
                             "; SELECT korsi7.close_revision(" + literal(job_.id) + ", 3)"))
      << anna.failure().message;
  // Written only by the thread and read only after join, so the two never touch it at once.
  Approval approval;
  std::thread reviewer([&] {
    PgConnection vera(server_.uri(server_.reviewer));
    approval = approveJob(vera, job_.id, 2);
  });
  // Without this wait, the approval could run before the COMMIT and succeed against revision 2.
  waitForLock(server_.reviewer);
  ASSERT_TRUE(anna.runScript("COMMIT")) << anna.failure().message;
  reviewer.join();
  EXPECT_FALSE(approval.failure) << approval.failure.message;
  // rfind(prefix, 0) == 0 checks that the refusal starts with the named revision 3.
  EXPECT_EQ(approval.refusal.rfind("Опубликована ревизия 3 (" + server_.inspectorA + ", ", 0), 0u) << approval.refusal;
  EXPECT_NE(approval.refusal.find("): откройте её"), std::string::npos) << approval.refusal;
  EXPECT_EQ(one("SELECT count(*) FROM korsi7.revisions WHERE approved_at IS NOT NULL"), "0");
  EXPECT_EQ(one("SELECT count(*) FROM korsi7.audit_log WHERE action = 'approve'"), "0");
}

TEST_F(ArchiveAttacks, APublicationWaitsForAnApprovalInProgressAndThenGoesOn) {
  PgConnection vera(server_.uri(server_.reviewer));
  // The approval is left uncommitted, so the publication started next has to wait for it.
  ASSERT_TRUE(vera.runScript("BEGIN; SELECT korsi7.approve(" + literal(job_.id) + ", 2)")) << vera.failure().message;
  job::InspectionJob third = changedJob();
  // Changing a second reading makes the content differ from revision 2, so the publication adds
  // revision 3.
  third.readings[1].h = 0.6;
  PublishOutcome published;
  std::thread inspector([&] {
    PgConnection anna(server_.uri(server_.inspectorA));
    published = publishJob(anna, third);
  });
  waitForLock(server_.inspectorA);
  // A late row to the revision being approved is refused meanwhile.
  const ServerFailure late = asRole(server_.inspectorA,
                                    "INSERT INTO korsi7.readings (job_id, revision, num, thickness_mm) VALUES (" +
                                        literal(job_.id) + ", 2, 999, 0.5)");
  EXPECT_EQ(late.kind, FailureKind::Permission) << late.message;
  ASSERT_TRUE(vera.runScript("COMMIT")) << vera.failure().message;
  inspector.join();
  ASSERT_FALSE(published.failure) << published.failure.message;
  EXPECT_EQ(published.revision, 3);
  EXPECT_TRUE(published.added);

  EXPECT_EQ(one("SELECT string_agg(revision || ':' || coalesce(approved_by, '-'), ' ' ORDER BY revision)"
                " FROM korsi7.revisions WHERE job_id = $1",
                {job_.id}),
            "1:- 2:" + server_.reviewer + " 3:-");
  // changedJob only alters a value, so revision 2 keeps job_'s reading count. The refused insert
  // of reading 999 left nothing behind.
  EXPECT_EQ(one("SELECT count(*) FROM korsi7.readings WHERE job_id = $1 AND revision = 2", {job_.id}),
            std::to_string(job_.readings.size()));
  PgConnection db(server_.uri(server_.reviewer));
  const JobList list = listJobs(db, {});
  ASSERT_FALSE(list.failure) << list.failure.message;
  // The listed job shows revision 3 with no approval: the approval of revision 2 does not carry
  // over to it.
  for (const ListedJob& l : list.jobs) {
    if (l.id != job_.id) continue;
    EXPECT_EQ(l.revision, 3);
    EXPECT_EQ(l.approvedAt, "");
  }
  // The first publication is logged as "publish" and each later one as "revise", each followed by
  // its revision number.
  EXPECT_EQ(one("SELECT string_agg(action || revision, ' ' ORDER BY id) FROM korsi7.audit_log WHERE job_id = $1",
                {job_.id}),
            "publish1 revise2 approve2 revise3");
}

TEST_F(ArchiveAttacks, AReturnedRevisionIsDecidedAndTheNextRevisionAnswersIt) {
  PgConnection vera(server_.uri(server_.reviewer));
  // An empty refusal with no failure means revision 2 is now returned, so a later approval of it
  // is refused.
  const Approval returned = returnRevision(vera, job_.id, 2, "Мало замеров на борту");
  ASSERT_FALSE(returned.failure) << returned.failure.message;
  EXPECT_EQ(returned.refusal, "");
  EXPECT_NE(approveJob(vera, job_.id, 2).refusal.find("уже возвращена на доработку"), std::string::npos);

  JobList list = listJobs(vera, {});
  ASSERT_FALSE(list.failure) << list.failure.message;
  // Reads `list` by reference, so the reassignment further down is seen. A missing job yields an
  // empty ListedJob, which makes the checks fail rather than crash.
  const auto listed = [&]() -> ListedJob {
    for (const ListedJob& l : list.jobs) {
      if (l.id == job_.id) return l;
    }
    return {};
  };
  EXPECT_EQ(listed().returnedBy, server_.reviewer);
  EXPECT_EQ(listed().returnReasons, "Мало замеров на борту");
  EXPECT_FALSE(listed().returnedAt.empty());
  EXPECT_EQ(one("SELECT who || ' ' || action || ' ' || revision || ' ' || reasons FROM korsi7.audit_log"
                " WHERE action = 'return'"),
            server_.reviewer + " return 2 Мало замеров на борту");

  // The same content again answers nothing; a corrected one does.
  PgConnection anna(server_.uri(server_.inspectorA));
  // The same content as revision 2: nothing is added and the return stays unanswered.
  const PublishOutcome again = publishJob(anna, changedJob());
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.revision, 2);
  job::InspectionJob corrected = changedJob();
  // One reading more makes new content, so the publication adds revision 3. The list then shows
  // the return fields cleared.
  corrected.readings.push_back({30, std::nullopt, 0.2, std::nullopt});
  ASSERT_NO_FATAL_FAILURE(publish(server_.inspectorA, corrected, 3));
  list = listJobs(vera, {});
  EXPECT_EQ(listed().revision, 3);
  EXPECT_EQ(listed().returnedAt, "");
  EXPECT_EQ(listed().returnReasons, "");
  EXPECT_FALSE(approveJob(vera, job_.id, 3).failure);
}

}  // namespace
}  // namespace korsi::company
