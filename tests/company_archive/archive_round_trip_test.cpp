// Publish, list, fetch and approve against a real server: what comes back
// equals what was published; the current revision's content again adds
// nothing, any other content (an earlier revision's too) is the next
// revision; every text survives exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "company_archive/archive_browse.h"
#include "company_archive/archive_publish.h"
#include "company_archive/job_rows.h"
#include "inspection/job_verdict.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"

namespace korsi::company {
namespace {

using test::ArchiveOnServer;

// Each test starts from the archive makeArchive builds on server_. Every helper opens its own
// connection for one call, publishing under the role it is given and reading under
// server_.reviewer.
class ArchiveRoundTrip : public ::testing::Test {
 protected:
  // ASSERT_NO_FATAL_FAILURE stops the test here when the archive could not be built, so no test
  // runs against a half-made one.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::makeArchive(server_)); }

  // Publishes as a role; the outcome must be no failure.
  PublishOutcome published(const std::string& role, const job::InspectionJob& j) {
    PgConnection db(server_.uri(role));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function: a failed
    // connection is recorded, publishJob still runs, and its failure is reported as well.
    EXPECT_TRUE(db.ok()) << db.failure().message;
    PublishOutcome out = publishJob(db, j);
    EXPECT_FALSE(out.failure) << out.failure.message;
    return out;
  }
  // Without a revision the current one comes back; fetched(j.id) equals the latest content below.
  // A revision that was never stored gives a non-empty notFound.
  FetchedJob fetched(const std::string& id, std::optional<int> revision = std::nullopt) {
    PgConnection db(server_.uri(server_.reviewer));
    return fetchJob(db, id, revision);
  }
  // A default JobFilter lists every job in the archive.
  JobList listed(const JobFilter& filter = {}) {
    PgConnection db(server_.uri(server_.reviewer));
    return listJobs(db, filter);
  }

  ArchiveOnServer server_;
};

TEST_F(ArchiveRoundTrip, PublishListFetchAndApproveGiveTheJobBack) {
  job::InspectionJob j = test::sampleArchiveJob();
  // A NaN reading must publish and come back so that sameJob still holds.
  j.readings[5].h = std::numeric_limits<double>::quiet_NaN();  // the gauge can send any bit pattern
  const PublishOutcome first = published(server_.inspectorA, j);
  // A new ID starts at revision 1 and counts as added.
  EXPECT_EQ(first.revision, 1);
  EXPECT_TRUE(first.added);

  const FetchedJob back = fetched(j.id);
  ASSERT_FALSE(back.failure) << back.failure.message;
  EXPECT_TRUE(test::sameJob(back.job, j));

  const JobList all = listed();
  ASSERT_FALSE(all.failure) << all.failure.message;
  ASSERT_EQ(all.jobs.size(), 1u);
  const ListedJob& row = all.jobs[0];
  EXPECT_EQ(row.id, j.id);
  EXPECT_EQ(row.header, j.header);
  EXPECT_EQ(row.role, server_.inspectorA);
  // The row's verdict is the word storedVerdict gives, and its text is judgeJob's summary for the
  // same job.
  EXPECT_EQ(row.verdict, storedVerdict(j).word);
  EXPECT_EQ(row.verdictText, inspection::judgeJob(j).summary);
  EXPECT_EQ(row.revision, 1);
  // publishedAt is filled on publication; approvedAt stays empty until approveJob.
  EXPECT_FALSE(row.publishedAt.empty());
  EXPECT_TRUE(row.approvedAt.empty());

  {
    PgConnection db(server_.uri(server_.reviewer));
    // An empty refusal means the approval went through, and it names the revision it approved,
    // here the only one.
    const Approval approval = approveJob(db, j.id);
    ASSERT_FALSE(approval.failure) << approval.failure.message;
    EXPECT_EQ(approval.refusal, "");
    EXPECT_EQ(approval.revision, 1);
  }
  const JobList after = listed();
  ASSERT_EQ(after.jobs.size(), 1u);
  EXPECT_EQ(after.jobs[0].approvedBy, server_.reviewer);
  EXPECT_FALSE(after.jobs[0].approvedAt.empty());
  // The report's summary per area is stored beside the areas.
  PgConnection db(server_.admin);
  // Read as admin straight from the table: two summary rows for this job, one per area of the
  // sample job.
  const Result sums = db.run("SELECT count(*), sum(reading_count) FROM korsi7.report_summaries WHERE job_id = $1",
                             {j.id});
  ASSERT_TRUE(sums) << db.failure().message;
  EXPECT_STREQ(PQgetvalue(sums.get(), 0, 0), "2");
}

TEST_F(ArchiveRoundTrip, TheCurrentContentAgainAddsNothingAndAnyOtherIsANewRevision) {
  job::InspectionJob j = test::sampleArchiveJob();
  EXPECT_EQ(published(server_.inspectorA, j).revision, 1);
  // Identical content published again reports the existing revision 1 and adds nothing.
  const PublishOutcome again = published(server_.inspectorA, j);
  EXPECT_EQ(again.revision, 1);
  EXPECT_FALSE(again.added);

  job::InspectionJob changed = j;
  // Two fields changed at once still make a single new revision.
  changed.readings[0].h = 0.2;
  changed.header.coat = "3-й слой";
  const PublishOutcome second = published(server_.inspectorA, changed);
  EXPECT_EQ(second.revision, 2);
  EXPECT_TRUE(second.added);
  // The first content once more: revision 1 holds it, but it is not the
  // current one, so it becomes the current content again as revision 3.
  const PublishOutcome third = published(server_.inspectorA, j);
  EXPECT_EQ(third.revision, 3);
  EXPECT_TRUE(third.added);
  // Revision 3 now holds j's content, so publishing it once more adds nothing.
  EXPECT_FALSE(published(server_.inspectorA, j).added);

  EXPECT_TRUE(test::sameJob(fetched(j.id).job, j));
  EXPECT_TRUE(test::sameJob(fetched(j.id, 1).job, j));
  EXPECT_TRUE(test::sameJob(fetched(j.id, 2).job, changed));
  // Only revisions 1 to 3 exist, so revision 4 is reported as not found.
  EXPECT_NE(fetched(j.id, 4).notFound, "");
  const JobList all = listed();
  ASSERT_EQ(all.jobs.size(), 1u);
  // The listing shows the current revision, 3, with j's coat rather than the changed coat of
  // revision 2.
  EXPECT_EQ(all.jobs[0].revision, 3);
  EXPECT_EQ(all.jobs[0].header.coat, j.header.coat);

  // The content taken back twice left nothing behind; the server's hashes
  // of revisions 1 and 3 are one.
  PgConnection db(server_.admin);
  // Expected: 3 revisions; 3 copies of the readings, so each revision stores its own set; and 2
  // distinct hashes, because revisions 1 and 3 share one.
  const Result counts = db.run("SELECT (SELECT count(*) FROM korsi7.revisions WHERE job_id = $1),"
                               " (SELECT count(*) FROM korsi7.readings WHERE job_id = $1),"
                               " (SELECT count(DISTINCT content_hash) FROM korsi7.revisions WHERE job_id = $1)",
                               {j.id});
  ASSERT_TRUE(counts);
  EXPECT_STREQ(PQgetvalue(counts.get(), 0, 0), "3");
  EXPECT_EQ(std::stoul(PQgetvalue(counts.get(), 0, 1)), 3 * j.readings.size());
  EXPECT_STREQ(PQgetvalue(counts.get(), 0, 2), "2");
}

// The server's hash sees every field: each change, however small, is the
// next revision, and sent again it is already there.
TEST_F(ArchiveRoundTrip, EachSmallestChangeIsTheNextRevision) {
  job::InspectionJob j = test::sampleArchiveJob();
  published(server_.inspectorA, j);
  // Captureless lambdas convert to plain function pointers, so each entry pairs a label with its
  // change. The changes pile up on j, each on top of all the ones before it. "-0 for 0" relies on
  // the step before it having set that reading to 0.
  const std::pair<const char*, void (*)(job::InspectionJob&)> changes[] = {
      {"a header text", [](job::InspectionJob& c) { c.header.gaugeSerial += " "; }},
      {"NDFT by its last bit", [](job::InspectionJob& c) { c.header.nominal = std::nextafter(*c.header.nominal, 1e9); }},
      {"a correction of zero where there was none", [](job::InspectionJob& c) { c.header.measuredCorrection = 0.0; }},
      {"the surface's unit, the figure kept",
       [](job::InspectionJob& c) { c.areas[0].surface = inspection::squareFeetSurface(8.5); }},
      {"the surface's kind left out", [](job::InspectionJob& c) { c.areas[0].kind = std::nullopt; }},
      {"an area's override", [](job::InspectionJob& c) { c.areas[1].overrides.level = 3; }},
      {"the areas' order", [](job::InspectionJob& c) { std::swap(c.areas[0], c.areas[1]); }},
      {"a reading's time left out", [](job::InspectionJob& c) { c.readings[0].date = std::nullopt; }},
      {"an empty note where there was none", [](job::InspectionJob& c) { c.readings[0].note = ""; }},
      {"a thickness of 0", [](job::InspectionJob& c) { c.readings[1].h = 0.0; }},
      {"-0 for 0", [](job::InspectionJob& c) { c.readings[1].h = -0.0; }},
      {"a reading more", [](job::InspectionJob& c) { c.readings.push_back({30, std::nullopt, 0.2, std::nullopt}); }},
  };
  // The unchanged job was published as revision 1 just above, so each change must take the next
  // number.
  int revision = 1;
  for (const auto& [what, change] : changes) {
    // Failures inside the loop carry the label of the change being tried.
    SCOPED_TRACE(what);
    change(j);
    const PublishOutcome next = published(server_.inspectorA, j);
    EXPECT_TRUE(next.added);
    EXPECT_EQ(next.revision, ++revision);
    // The same content sent a second time right after must report nothing added.
    EXPECT_FALSE(published(server_.inspectorA, j).added);
    EXPECT_TRUE(test::sameJob(fetched(j.id).job, j));
  }
}

TEST_F(ArchiveRoundTrip, EveryTextFieldSurvivesExactly) {
  // Every control character from 1 to 31, then DEL. NUL is left out because publishProblem refuses
  // it, as checked at the end.
  std::string controls;
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += '\x7f';
  // Quotes and SQL text, backslash and placeholder sequences, the control characters, escaped and
  // raw whitespace, a 10,000-byte run, and a mix of Cyrillic and punctuation; each must be stored
  // and returned byte for byte.
  const std::string hostile[] = {
      "'); DROP TABLE korsi7.jobs; --",
      "\" ' ` \\ \\\\ \\N \\. $1 $$ E'\\x41' %s %n {}",
      controls,
      "\t\n\r\\t\\n tab\tand\nnewline\r\n",
      std::string(10000, 'x'),
      [] {
        std::string s;
        while (s.size() < 10000) s += "Ёж'\"\\\t«»";
        return s;
      }(),
  };
  job::InspectionJob j = test::sampleArchiveJob();
  for (std::size_t k = 0; k < std::size(hostile); ++k) {
    SCOPED_TRACE(k);
    job::InspectionJob h = j;
    // A fresh ID per string keeps each case its own job, so the filter below has exactly one job
    // to find.
    h.id = job::newJobId();
    // Each header text field gets the string plus its own caption, so a field stored in another
    // field's place would not compare equal.
    for (const auto& f : job::kHeaderTextFields) h.header.*f.member = hostile[k] + f.caption;
    h.areas[0].name = hostile[k];
    h.readings[0].note = hostile[k];
    // The second note takes the next string, wrapping to the first after the last, so two
    // different strings sit in one job.
    h.readings[1].note = hostile[(k + 1) % std::size(hostile)];
    // publishProblem is the client's check before sending; an empty answer means the job may be
    // published.
    ASSERT_EQ(publishProblem(h), "");
    published(server_.inspectorA, h);
    const FetchedJob back = fetched(h.id);
    ASSERT_FALSE(back.failure) << back.failure.message;
    EXPECT_TRUE(test::sameJob(back.job, h));
    JobFilter byObject;
    // Filtering on the whole object text must match this job alone among all the jobs published so
    // far.
    byObject.object = h.header.object;
    const JobList found = listed(byObject);
    ASSERT_EQ(found.jobs.size(), 1u);
    EXPECT_EQ(found.jobs[0].header, h.header);
  }
  // What the server cannot hold is refused before anything is sent.
  job::InspectionJob nul = j;
  // The length-taking constructor keeps the embedded NUL: three bytes, not one.
  nul.header.client = std::string("a\0b", 3);
  EXPECT_NE(publishProblem(nul).find("нулевой символ"), std::string::npos);
  // Bytes 0xFF and 0xFE never occur in valid UTF-8, so the problem text names UTF-8.
  nul.header.client = "\xff\xfe";
  EXPECT_NE(publishProblem(nul).find("UTF-8"), std::string::npos);
}

TEST_F(ArchiveRoundTrip, TheListFiltersByObjectClientInspectorDatesAndVerdict) {
  job::InspectionJob a = test::sampleArchiveJob();
  job::InspectionJob b = test::sampleArchiveJob();
  b.header.object = "Другой объект";
  b.header.client = "Другой заказчик";
  // An NDFT of 500 gives b a verdict other than a's. The ASSERT makes sure the verdict filter
  // below has something to tell apart.
  b.header.nominal = 500.0;  // every reading of the first area under NDFT
  ASSERT_NE(storedVerdict(a).word, storedVerdict(b).word);
  published(server_.inspectorA, a);
  // Two roles publish, so the inspector filter can separate the jobs.
  published(server_.inspectorB, b);
  // Turns a listing into its IDs, in the order the list gives them.
  const auto ids = [&](const JobFilter& f) {
    std::vector<std::string> out;
    for (const ListedJob& l : listed(f).jobs) out.push_back(l.id);
    return out;
  };
  JobFilter f;
  f.object = a.header.object;
  EXPECT_EQ(ids(f), std::vector<std::string>{a.id});
  f = {};
  f.client = "Другой заказчик";
  EXPECT_EQ(ids(f), std::vector<std::string>{b.id});
  f = {};
  f.inspector = server_.inspectorB;
  EXPECT_EQ(ids(f), std::vector<std::string>{b.id});
  f = {};
  f.verdict = storedVerdict(b).word;
  EXPECT_EQ(ids(f), std::vector<std::string>{b.id});
  f = {};
  // Both jobs were published just now: inside 2000 to 2999, and after the narrower range ends in
  // 2001.
  f.since = "2000-01-01";
  f.until = "2999-12-31";
  EXPECT_EQ(ids(f).size(), 2u);
  f.until = "2001-01-01";
  EXPECT_TRUE(ids(f).empty());
}

}  // namespace
}  // namespace korsi::company
