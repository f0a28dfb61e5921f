// Who holds the archive: the schema's owner is a role nobody logs in as,
// the administrators' group adds people and reads but changes nothing, and
// the audit log is a hash chain that shows a row changed, removed or put in
// past the archive, however many sessions write it at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "company_archive/archive_browse.h"
#include "company_archive/archive_publish.h"
#include "company_archive/audit_chain.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"

namespace korsi::company {
namespace {

class ArchiveCustody : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::makeArchive(server_)); }

  std::string one(const std::string& sql) {
    PgConnection db(server_.admin);
    const Result r = db.run(sql);
    EXPECT_TRUE(r) << sql << ": " << db.failure().message;
    return r && PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
  }
  void publish(const std::string& role, const job::InspectionJob& j) {
    PgConnection db(server_.uri(role));
    const PublishOutcome out = publishJob(db, j);
    ASSERT_FALSE(out.failure) << out.failure.message;
  }
  AuditCheck verify(const std::string& role) {
    PgConnection db(server_.uri(role));
    return verifyAuditLog(db);
  }
  test::ArchiveOnServer server_;
};

TEST_F(ArchiveCustody, NobodyLogsInAsTheOwnerAndTheInitiatorKeepsNoPartOfIt) {
  EXPECT_EQ(one("SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'korsi7'"), "korsi7_owner");
  EXPECT_EQ(one("SELECT count(*) FROM pg_class WHERE relnamespace = 'korsi7'::regnamespace"
                " AND relowner <> 'korsi7_owner'::regrole"),
            "0");
  EXPECT_EQ(one("SELECT rolcanlogin::text FROM pg_roles WHERE rolname = 'korsi7_owner'"), "false");
  // Nobody is a member: not the administrator who ran init, not korsi7_admin.
  EXPECT_EQ(one("SELECT count(*) FROM pg_auth_members WHERE roleid = 'korsi7_owner'::regrole"), "0");
}

TEST_F(ArchiveCustody, TheAdministratorsGroupAddsPeopleAndReadsTheLog) {
  const std::string clara = test::uniqueName("clara");
  const std::string admin = test::uniqueName("adm");
  test::superuserSql(server_.admin, "CREATE ROLE " + clara + " LOGIN; CREATE ROLE " + admin +
                                        " LOGIN IN ROLE korsi7_admin");
  PgConnection db(server_.uri(admin));
  ASSERT_TRUE(db.ok()) << db.failure().message;
  ASSERT_TRUE(db.run("SELECT korsi7.grant_membership($1, 'korsi7_inspector')", {clara})) << db.failure().message;
  ASSERT_NO_FATAL_FAILURE(publish(clara, test::sampleArchiveJob()));
  EXPECT_TRUE(db.run("SELECT count(*) FROM korsi7.audit_log")) << db.failure().message;
  const AuditCheck check = verifyAuditLog(db);
  EXPECT_FALSE(check.failure) << check.failure.message;
  EXPECT_EQ(check.rows, 1);
  ASSERT_TRUE(db.run("SELECT korsi7.revoke_membership($1, 'korsi7_inspector')", {clara})) << db.failure().message;
  PgConnection gone(server_.uri(clara));
  EXPECT_EQ(publishJob(gone, test::sampleArchiveJob()).failure.kind, FailureKind::Permission);
  // No more than the two groups, and never to the administrators themselves.
  for (const std::string& sql : {"SELECT korsi7.grant_membership('" + clara + "', 'korsi7_admin')",
                                 "SELECT korsi7.grant_membership('" + admin + "', 'korsi7_reviewer')",
                                 std::string("SELECT korsi7.grant_membership('korsi7_owner', 'korsi7_inspector')")}) {
    SCOPED_TRACE(sql);
    db.clearFailure();
    EXPECT_FALSE(db.run(sql));
    EXPECT_EQ(db.failure().sqlState, "42501") << db.failure().message;
  }
}

TEST_F(ArchiveCustody, TheChainHoldsThenShowsTheFirstRowChangedRemovedOrPutIn) {
  const job::InspectionJob j = test::sampleArchiveJob();
  ASSERT_NO_FATAL_FAILURE(publish(server_.inspectorA, j));
  job::InspectionJob changed = j;
  changed.readings[0].h = 0.5;
  ASSERT_NO_FATAL_FAILURE(publish(server_.inspectorA, changed));
  {
    PgConnection vera(server_.uri(server_.reviewer));
    ASSERT_FALSE(approveJob(vera, j.id, 2).failure);
  }
  const AuditCheck whole = verify(server_.reviewer);
  ASSERT_FALSE(whole.failure) << whole.failure.message;
  EXPECT_EQ(whole.rows, 3);
  EXPECT_FALSE(whole.brokenAt);
  ASSERT_TRUE(whole.lastRow);
  EXPECT_EQ(whole.lastHash.size(), 64u);
  const std::string second = one("SELECT id FROM korsi7.audit_log ORDER BY id OFFSET 1 LIMIT 1");
  const std::string third = one("SELECT id FROM korsi7.audit_log ORDER BY id OFFSET 2 LIMIT 1");

  // Inspectors do not read the log.
  EXPECT_EQ(verify(server_.inspectorA).failure.kind, FailureKind::Permission);

  struct Tampering {
    const char* what;
    std::string sql;
    std::string firstBroken;  // empty: the chain holds, only its head tells
  };
  const Tampering cases[] = {
      {"a verdict changed", "UPDATE korsi7.audit_log SET new_verdict = 'pass' WHERE id = " + second, second},
      {"a row removed", "DELETE FROM korsi7.audit_log WHERE id = " + second, third},
      // Put in by someone who knows how the chain is made: every link holds,
      // and the head is no longer the one noted down.
      {"a row put in at the end, chained",
       "ALTER TABLE korsi7.audit_log ENABLE TRIGGER USER; INSERT INTO korsi7.audit_log (who, action, job_id, revision)"
       " VALUES ('x', 'approve', '" + j.id + "', 1)",
       ""},
  };
  for (const Tampering& t : cases) {
    SCOPED_TRACE(t.what);
    PgConnection su(server_.admin);
    ASSERT_TRUE(su.runScript("BEGIN; ALTER TABLE korsi7.audit_log DISABLE TRIGGER USER; " + t.sql +
                             "; ALTER TABLE korsi7.audit_log ENABLE TRIGGER USER"))
        << su.failure().message;
    // Walked inside the superuser's transaction, then rolled back for the next case.
    const AuditCheck after = verifyAuditLog(su);
    ASSERT_FALSE(after.failure) << after.failure.message;
    if (t.firstBroken.empty()) {
      EXPECT_FALSE(after.brokenAt);
      EXPECT_NE(after.lastHash, whole.lastHash);
    } else {
      ASSERT_TRUE(after.brokenAt);
      EXPECT_EQ(std::to_string(*after.brokenAt), t.firstBroken);
    }
    ASSERT_TRUE(su.runScript("ROLLBACK"));
  }
  EXPECT_FALSE(verify(server_.reviewer).brokenAt);
}

TEST_F(ArchiveCustody, SessionsWritingTheLogAtOnceMakeOneChain) {
  constexpr int kSessions = 4;
  constexpr int kJobsEach = 5;
  std::vector<std::thread> publishers;
  std::vector<std::string> failures(kSessions);
  for (int s = 0; s < kSessions; ++s) {
    publishers.emplace_back([&, s] {
      PgConnection db(server_.uri(s % 2 == 0 ? server_.inspectorA : server_.inspectorB));
      for (int k = 0; k < kJobsEach; ++k) {
        const PublishOutcome out = publishJob(db, test::sampleArchiveJob());
        if (out.failure) failures[s] = out.failure.message;
      }
    });
  }
  for (std::thread& t : publishers) t.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
  const AuditCheck check = verify(server_.reviewer);
  ASSERT_FALSE(check.failure) << check.failure.message;
  EXPECT_EQ(check.rows, kSessions * kJobsEach);
  EXPECT_FALSE(check.brokenAt) << *check.brokenAt;
}

}  // namespace
}  // namespace korsi::company
