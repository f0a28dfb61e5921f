// A server of schema 1, with jobs published and approved as the programs of
// that schema did (rows written by the client), brought to schema 2 by
// upgrade: the jobs list and read back as they were, the content they hold
// is known again by the server's own hash, they get new revisions through
// the server's functions, and their published revisions are frozen.
#include <gtest/gtest.h>

#include "company_archive/archive_browse.h"
#include "company_archive/archive_migrations.h"
#include "company_archive/archive_publish.h"
#include "company_archive/job_rows.h"
#include "inspection/job_words.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"

namespace korsi::company {
namespace {

// One revision written as a program of schema 1 wrote it.
void publishAsSchema1(PgConnection& db, const job::InspectionJob& j, int revision) {
  const job::JobHeader& h = j.header;
  const StoredVerdict verdict = storedVerdict(j);
  const RevisionRows rows = revisionRows(j, j.id, revision);
  ASSERT_TRUE(db.runScript("BEGIN"));
  ASSERT_TRUE(db.run("INSERT INTO korsi7.jobs (id) VALUES ($1) ON CONFLICT (id) DO NOTHING", {j.id}))
      << db.failure().message;
  ASSERT_TRUE(db.run("INSERT INTO korsi7.revisions (job_id, revision, content_hash, object, client, coating_system,"
                     " coat, inspector, gauge, gauge_serial, job_date, rule, unit, nominal, maximum, level, spot_size,"
                     " set_up, measured_correction, verdict, verdict_text) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9,"
                     " $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21)",
                     {j.id, std::to_string(revision), contentHash(j), h.object, h.client, h.coatingSystem, h.coat,
                      h.inspector, h.gauge, h.gaugeSerial, h.date, std::string(job::ruleWord(h.rule)),
                      std::string(job::unitWord(h.unit)), numberText(h.nominal), numberText(h.maximum),
                      std::to_string(h.level), std::to_string(h.spotSize), std::string(job::setUpWord(h.setUp)),
                      numberText(h.measuredCorrection), verdict.word, verdict.text}))
      << db.failure().message;
  ASSERT_TRUE(db.copyIn("COPY korsi7.areas (job_id, revision, position, name, surface_m2, surface_ft2, kind, numbers,"
                        " reading_count, rule, nominal, maximum, level, spot_size) FROM STDIN",
                        rows.areas))
      << db.failure().message;
  ASSERT_TRUE(db.copyIn("COPY korsi7.readings (job_id, revision, num, gauge_time, thickness_mm, note) FROM STDIN",
                        rows.readings))
      << db.failure().message;
  ASSERT_TRUE(db.copyIn("COPY korsi7.report_summaries (job_id, revision, position, reading_count, mean_um,"
                        " minimum_um, maximum_um, std_dev_um, verdict, verdict_text) FROM STDIN",
                        rows.summaries))
      << db.failure().message;
  ASSERT_TRUE(db.runScript("COMMIT")) << db.failure().message;
}

class ArchiveUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cluster's roles come from a current archive; the one upgraded is a
    // database of its own made at schema 1.
    ASSERT_NO_FATAL_FAILURE(test::makeArchive(server_));
    old_ = server_;
    old_.database = test::uniqueName("korsi7_schema1");
    ASSERT_NO_FATAL_FAILURE(
        test::superuserSql(test::socketUri(server_.state, "postgres", "postgres"), "CREATE DATABASE " + old_.database));
    old_.admin = old_.uri("postgres");
    ASSERT_NO_FATAL_FAILURE(test::superuserSql(
        old_.admin, std::string("CREATE SCHEMA korsi7 AUTHORIZATION korsi7_admin; SET ROLE korsi7_admin; ") +
                        migrations()[0].sql + "; INSERT INTO korsi7.schema_version (version) VALUES (1)"));
  }
  std::string one(const std::string& sql, const Params& params = {}) {
    PgConnection db(old_.admin);
    const Result r = db.run(sql, params);
    EXPECT_TRUE(r) << sql << ": " << db.failure().message;
    return r && PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
  }

  test::ArchiveOnServer server_;
  test::ArchiveOnServer old_;
};

TEST_F(ArchiveUpgrade, JobsOfSchema1ListReadAndGetNewRevisionsAfterTheUpgrade) {
  // Two jobs of Anna's: one approved, one in two revisions.
  const job::InspectionJob approved = test::sampleArchiveJob();
  const job::InspectionJob revised = test::sampleArchiveJob();
  job::InspectionJob revisedSecond = revised;
  revisedSecond.readings[0].h = 0.5;
  {
    PgConnection anna(old_.uri(old_.inspectorA));
    ASSERT_NO_FATAL_FAILURE(publishAsSchema1(anna, approved, 1));
    ASSERT_NO_FATAL_FAILURE(publishAsSchema1(anna, revised, 1));
    ASSERT_NO_FATAL_FAILURE(publishAsSchema1(anna, revisedSecond, 2));
    PgConnection vera(old_.uri(old_.reviewer));
    ASSERT_TRUE(vera.run("UPDATE korsi7.revisions SET approved_by = current_user, approved_at = now()"
                         " WHERE job_id = $1",
                         {approved.id}))
        << vera.failure().message;
  }
  const std::string log = "SELECT string_agg(concat_ws(' ', id, at, who, session_role, action, job_id, revision,"
                          " old_verdict, new_verdict), E'\\n' ORDER BY id) FROM korsi7.audit_log WHERE id <= 4";
  const std::string logBefore = one(log);
  ASSERT_EQ(one("SELECT count(*) FROM korsi7.audit_log"), "4");

  {
    PgConnection admin(old_.admin);
    const SchemaOutcome upgraded = prepareArchive(admin, false);
    ASSERT_FALSE(upgraded.failure) << upgraded.failure.message;
    EXPECT_EQ(upgraded.from, 1);
    EXPECT_EQ(upgraded.to, knownSchemaVersion());
  }

  PgConnection vera(old_.uri(old_.reviewer));
  const JobList list = listJobs(vera, {});
  ASSERT_FALSE(list.failure) << list.failure.message;
  ASSERT_EQ(list.jobs.size(), 2u);
  for (const ListedJob& l : list.jobs) {
    EXPECT_EQ(l.role, old_.inspectorA);
    EXPECT_EQ(l.revision, l.id == approved.id ? 1 : 2);
    EXPECT_EQ(l.approvedBy, l.id == approved.id ? old_.reviewer : "");
  }
  EXPECT_TRUE(test::sameJob(fetchJob(vera, revised.id, 1).job, revised));
  EXPECT_TRUE(test::sameJob(fetchJob(vera, revised.id).job, revisedSecond));
  EXPECT_EQ(one(log), logBefore);

  // The current content sent again is known by the server's hash; the
  // earlier one is the next revision; the approved job gets its next one.
  PgConnection anna(old_.uri(old_.inspectorA));
  const PublishOutcome again = publishJob(anna, revisedSecond);
  ASSERT_FALSE(again.failure) << again.failure.message;
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.revision, 2);
  const PublishOutcome back = publishJob(anna, revised);
  ASSERT_FALSE(back.failure) << back.failure.message;
  EXPECT_EQ(back.revision, 3);
  job::InspectionJob correction = approved;
  correction.header.coat = "3-й слой";
  const PublishOutcome next = publishJob(anna, correction);
  ASSERT_FALSE(next.failure) << next.failure.message;
  EXPECT_EQ(next.revision, 2);
  const Approval decided = approveJob(vera, approved.id, 1);
  EXPECT_EQ(decided.refusal.rfind("Опубликована ревизия 2 (" + old_.inspectorA + ", ", 0), 0u) << decided.refusal;

  // Another inspector still revises none of them; their published revisions
  // take no rows, whoever asks.
  PgConnection boris(old_.uri(old_.inspectorB));
  EXPECT_EQ(publishJob(boris, correction).failure.kind, FailureKind::Permission);
  EXPECT_FALSE(anna.run("INSERT INTO korsi7.readings (job_id, revision, num, thickness_mm) VALUES ($1, 1, 999, 0.5)",
                        {revised.id}));
  EXPECT_EQ(anna.failure().kind, FailureKind::Permission) << anna.failure().message;
  EXPECT_EQ(one("SELECT string_agg(action || revision, ' ' ORDER BY id) FROM korsi7.audit_log WHERE job_id = $1",
                {revised.id}),
            "publish1 revise2 revise3");
}

}  // namespace
}  // namespace korsi::company
