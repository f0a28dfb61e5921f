#include "company_archive/archive_publish.h"

#include "company_archive/job_rows.h"
#include "inspection/job_words.h"

namespace korsi::company {

namespace {

int wholeValue(const Result& r) { return r && PQntuples(r.get()) > 0 ? std::stoi(PQgetvalue(r.get(), 0, 0)) : 0; }

}  // namespace

PublishOutcome publishJob(PgConnection& db, const job::InspectionJob& j) {
  PublishOutcome out;
  const auto failed = [&] {
    out.failure = db.abandon();
    return out;
  };
  // The rows' COPY over a slow link may outlast the session's statement
  // limit; the silence limit and the server's keepalives still bound it.
  if (!db.runScript("BEGIN; SET LOCAL statement_timeout = 0")) return failed();
  // The server chooses the revision's number, owner, publisher and time, and
  // holds the job's row until the end: publishers and reviewers of one job
  // take turns.
  const job::JobHeader& h = j.header;
  const StoredVerdict verdict = storedVerdict(j);
  const Params header{j.id,
                      h.object,
                      h.client,
                      h.coatingSystem,
                      h.coat,
                      h.inspector,
                      h.gauge,
                      h.gaugeSerial,
                      h.date,
                      std::string(job::ruleWord(h.rule)),
                      std::string(job::unitWord(h.unit)),
                      numberText(h.nominal),
                      numberText(h.maximum),
                      std::to_string(h.level),
                      std::to_string(h.spotSize),
                      std::string(job::setUpWord(h.setUp)),
                      numberText(h.measuredCorrection),
                      verdict.word,
                      verdict.text};
  const Result opened = db.run(
      "SELECT korsi7.open_revision($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18,"
      " $19)",
      header);
  if (!opened) return failed();
  const int revision = wholeValue(opened);

  const RevisionRows rows = revisionRows(j, j.id, revision);
  if (!rows.areas.empty() &&
      !db.copyIn("COPY korsi7.areas (job_id, revision, position, name, surface_m2, surface_ft2, kind, numbers, reading_count, rule,"
                 " nominal, maximum, level, spot_size) FROM STDIN",
                 rows.areas)) {
    return failed();
  }
  if (!rows.readings.empty() &&
      !db.copyIn("COPY korsi7.readings (job_id, revision, num, gauge_time, thickness_mm, note) FROM STDIN",
                 rows.readings)) {
    return failed();
  }
  if (!rows.summaries.empty() &&
      !db.copyIn("COPY korsi7.report_summaries (job_id, revision, position, reading_count, mean_um, minimum_um,"
                 " maximum_um, std_dev_um, verdict, verdict_text) FROM STDIN",
                 rows.summaries)) {
    return failed();
  }
  // The server hashes the content; the job's current revision holding the
  // same content answers in place of the opened one, which it takes back.
  const Result closed = db.run("SELECT korsi7.close_revision($1, $2)", {j.id, std::to_string(revision)});
  if (!closed) return failed();
  const int held = wholeValue(closed);
  if (!db.runScript("COMMIT")) return failed();
  out.revision = held;
  out.added = held == revision;
  return out;
}

}  // namespace korsi::company
