/*
 * Reads the company archive's PostgreSQL rows into listed jobs and whole jobs, and sends approval
 * decisions to server functions. Every public call checks the schema with checkArchiveSchema
 * before its own query. listQuery builds a parameterised SELECT whose columns listedRow reads by
 * position, and listJobs pages through it with a cursor taken from an extra last column. fetchJob
 * reads a revision's header, areas and readings inside one read-only transaction. approveJob and
 * returnRevision share decide, which finds the current revision when none is named and turns the
 * server's K7 errors into refusals.
 */
#include "company_archive/archive_browse.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "company_archive/archive_schema.h"
#include "inspection/job_id.h"
#include "inspection/job_words.h"
#include "inspection/number_ranges.h"
#include "storage/recordset/date_time.h"

namespace korsi::company {

namespace {

// Column order is fixed: listedRow reads j.id at 0, the header's text fields from 1 on in
// kHeaderTextFields order, rule at 9, and so on up to return_reasons at 26. Times come as UTC ISO
// text, and decision columns that may be null become empty text. A new column must go at the end,
// or every index after it moves.
constexpr const char* kListedColumns =
    "j.id, r.object, r.client, r.coating_system, r.coat, r.inspector, r.gauge, r.gauge_serial, r.job_date, r.rule,"
    " r.unit, r.nominal, r.maximum, r.level, r.spot_size, r.set_up, r.measured_correction, j.owner, r.verdict,"
    " r.verdict_text, r.revision,"
    " to_char(r.published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " coalesce(to_char(r.approved_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), ''),"
    " coalesce(r.approved_by, ''),"
    " coalesce(to_char(r.returned_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), ''),"
    " coalesce(r.returned_by, ''), coalesce(r.return_reasons, '')";

// Copies by the reported length rather than up to the first zero byte; a NULL field gives empty
// text, since libpq returns an empty string for it.
std::string value(const PGresult* r, int row, int column) {
  return std::string(PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column)));
}

// NULL gives nothing, but text that from_chars cannot read leaves v untouched, so the result is
// NaN rather than nothing.
std::optional<double> number(const PGresult* r, int row, int column) {
  if (PQgetisnull(r, row, column)) return std::nullopt;
  const std::string text = value(r, row, column);
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// NULL or unreadable text gives 0, since from_chars leaves v as it was on failure.
long long whole(const PGresult* r, int row, int column) {
  const std::string text = value(r, row, column);
  long long v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

ListedJob listedRow(const PGresult* r, int row) {
  ListedJob l;
  l.id = value(r, row, 0);
  job::JobHeader& h = l.header;
  int c = 1;
  // Walks the header's text members through pointers to members, one column each from 1 on, so the
  // fields' order there must match the SELECT's.
  for (const auto& f : job::kHeaderTextFields) h.*f.member = value(r, row, c++);
  // A word the program does not know falls back to the default rule, unit or set-up instead of
  // failing the row.
  h.rule = job::ruleFromWord(value(r, row, 9)).value_or(job::JobRule::Iso19840);
  h.unit = job::unitFromWord(value(r, row, 10)).value_or(job::JobUnit::Micrometre);
  h.nominal = number(r, row, 11);
  h.maximum = number(r, row, 12);
  h.level = static_cast<int>(whole(r, row, 13));
  h.spotSize = static_cast<std::size_t>(whole(r, row, 14));
  h.setUp = job::setUpFromWord(value(r, row, 15)).value_or(job::SetUp::None);
  h.measuredCorrection = number(r, row, 16);
  l.role = value(r, row, 17);
  l.verdict = value(r, row, 18);
  l.verdictText = value(r, row, 19);
  l.revision = static_cast<int>(whole(r, row, 20));
  l.publishedAt = value(r, row, 21);
  l.approvedAt = value(r, row, 22);
  l.approvedBy = value(r, row, 23);
  l.returnedAt = value(r, row, 24);
  l.returnedBy = value(r, row, 25);
  l.returnReasons = value(r, row, 26);
  return l;
}

// A cursor is the last listed job's publication time in microseconds since
// 1970 and its ID: "1765442525123456:0f1e…". The list is ordered by both, so
// a page goes on exactly where the one before stopped, however many jobs
// are published meanwhile.
struct Cursor {
  std::string micros;
  std::string id;
};

std::optional<Cursor> parseCursor(const std::string& text) {
  const auto colon = text.find(':');
  // The colon needs at least one character before it and at most 18, so the microseconds always
  // fit the bigint the query casts them to; "1765442525123456:…" has its colon at 16.
  if (colon == std::string::npos || colon == 0 || colon > 18) return std::nullopt;
  Cursor c{text.substr(0, colon), text.substr(colon + 1)};
  // One leading minus is allowed, for times before 1970, but a minus alone is not.
  const std::size_t digitsFrom = c.micros[0] == '-' ? 1 : 0;
  if (digitsFrom == c.micros.size()) return std::nullopt;
  for (std::size_t i = digitsFrom; i < c.micros.size(); ++i) {
    if (c.micros[i] < '0' || c.micros[i] > '9') return std::nullopt;
  }
  // The ID part must be a job UUID, since the query casts it with ::uuid.
  if (!job::isJobId(c.id)) return std::nullopt;
  return c;
}

}  // namespace

bool isListCursor(const std::string& text) { return parseCursor(text).has_value(); }

std::pair<std::string, Params> listQuery(const JobFilter& filter) {
  // The extra bigint column comes after all of kListedColumns, and listJobs takes the next cursor
  // from it. Only jobs with a published revision (current_revision > 0) are listed.
  std::string sql = std::string("SELECT ") + kListedColumns +
                    ", (extract(epoch FROM j.published_at) * 1000000)::bigint"
                    " FROM korsi7.jobs j JOIN korsi7.revisions r ON r.job_id = j.id AND r.revision = j.current_revision"
                    " WHERE j.current_revision > 0";
  Params params;
  // Each condition present adds one parameter, and every ? in it becomes that parameter's number,
  // so the inspector condition uses the same $N twice. Numbers follow the order of the filters
  // given: only client and verdict give $1 and $2.
  const auto add = [&](const std::optional<std::string>& v, const std::string& condition) {
    if (!v) return;
    params.push_back(*v);
    std::string c = condition;
    for (std::size_t at; (at = c.find('?')) != std::string::npos;) c.replace(at, 1, "$" + std::to_string(params.size()));
    sql += " AND " + c;
  };
  add(filter.object, "j.object = ?");
  add(filter.client, "j.client = ?");
  add(filter.inspector, "(j.inspector = ? OR j.owner = ?)");
  add(filter.since, "j.published_at >= ?::timestamptz");
  // A date alone means the whole of that day.
  if (filter.until) {
    // Ten characters is taken as a YYYY-MM-DD date: "2025-03-04" lists everything before the
    // midnight that starts 2025-03-05.
    const bool dateOnly = filter.until->size() == 10;
    add(filter.until, dateOnly ? "j.published_at < ?::date + 1" : "j.published_at <= ?::timestamptz");
  }
  add(filter.verdict, "j.verdict = ?");
  if (filter.after) {
    // An unreadable cursor adds no condition here; listJobs refuses it before this is reached.
    if (const auto cursor = parseCursor(*filter.after)) {
      // The condition is left open after the comma; the ID's parameter is pushed by hand and
      // closes it, so the microseconds are $N and the ID $N+1. With the DESC order on the same
      // pair, a strict < starts right after the last listed job.
      add(cursor->micros, "(j.published_at, j.id) < (timestamptz 'epoch' + ?::bigint * interval '1 microsecond', ");
      params.push_back(cursor->id);
      sql += "$" + std::to_string(params.size()) + "::uuid)";
    }
  }
  sql += " ORDER BY j.published_at DESC, j.id DESC";
  // One more than the page, to know whether more follow.
  if (filter.limit > 0) sql += " LIMIT " + std::to_string(filter.limit + 1);
  return {sql, params};
}

JobList listJobs(PgConnection& db, const JobFilter& filter) {
  JobList out;
  // A bad cursor is refused before the server is asked at all.
  if (filter.after && !isListCursor(*filter.after)) {
    out.failure = {FailureKind::Refused, {}, "Продолжение списка «" + *filter.after + "» не понято: нужно значение next предыдущей страницы"};
    return out;
  }
  if ((out.failure = checkArchiveSchema(db))) return out;
  const auto [sql, params] = listQuery(filter);
  const Result r = db.run(sql, params);
  if (!r) {
    out.failure = db.abandon();
    return out;
  }
  int rows = PQntuples(r.get());
  // With limit 20 and 21 rows back, 20 are kept and the cursor comes from row 19: its microseconds
  // from the last column, a colon, then its ID from column 0.
  if (filter.limit > 0 && static_cast<std::size_t>(rows) > filter.limit) {
    rows = static_cast<int>(filter.limit);
    out.more = true;
    const int columns = PQnfields(r.get());
    out.next = value(r.get(), rows - 1, columns - 1) + ":" + value(r.get(), rows - 1, 0);
  }
  out.jobs.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) out.jobs.push_back(listedRow(r.get(), i));
  return out;
}

FetchedJob fetchJob(PgConnection& db, const std::string& id, std::optional<int> revision) {
  FetchedJob out;
  if (!job::isJobId(id)) {
    out.notFound = "«" + id + "» не идентификатор проверки (UUID)";
    return out;
  }
  if ((out.failure = checkArchiveSchema(db))) return out;
  // One snapshot for the revision and its rows.
  if (!db.runScript("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) {
    out.failure = db.abandon();
    return out;
  }
  // A named revision becomes $2; otherwise the join takes the job's current revision and only $1
  // is sent.
  const std::string which = revision ? "$2::integer" : "j.current_revision";
  Params params{id};
  if (revision) params.push_back(std::to_string(*revision));
  const Result head = db.run(std::string("SELECT ") + kListedColumns +
                                 " FROM korsi7.jobs j JOIN korsi7.revisions r ON r.job_id = j.id AND r.revision = " +
                                 which + " WHERE j.id = $1",
                             params);
  if (!head) {
    out.failure = db.abandon();
    return out;
  }
  // No row means no such job or no such revision; the transaction is rolled back before returning.
  if (PQntuples(head.get()) == 0) {
    db.runScript("ROLLBACK");
    out.notFound = "В архиве компании нет проверки " + id + (revision ? " с ревизией " + std::to_string(*revision) : "");
    return out;
  }
  out.listed = listedRow(head.get(), 0);
  out.job.id = id;
  out.job.header = out.listed.header;
  // Areas and readings are keyed by the revision the head query found, which is the current one
  // when none was named.
  const Params key{id, std::to_string(out.listed.revision)};
  const Result areas = db.run(
      "SELECT name, surface_m2, surface_ft2, kind, numbers, rule, nominal, maximum, level, spot_size FROM korsi7.areas"
      " WHERE job_id = $1 AND revision = $2 ORDER BY position",
      key);
  // Readings are only asked for when the areas query succeeded; otherwise a null Result marks the
  // failure below.
  const Result readings =
      areas ? db.run("SELECT num, to_char(gauge_time, 'YYYY-MM-DD HH24:MI:SS'), thickness_mm, note"
                     " FROM korsi7.readings WHERE job_id = $1 AND revision = $2 ORDER BY num",
                     key)
            : nullptr;
  if (!areas || !readings) {
    out.failure = db.abandon();
    return out;
  }
  // The snapshot is closed before the rows are turned into the job, which then reads only the
  // results already held.
  db.runScript("COMMIT");
  for (int i = 0; i < PQntuples(areas.get()); ++i) {
    const PGresult* a = areas.get();
    job::JobArea area;
    area.name = value(a, i, 0);
    if (const auto m2 = number(a, i, 1)) area.surface = inspection::squareMetresSurface(*m2);
    // When both surfaces are filled, the square-feet one is read last and wins.
    if (const auto ft2 = number(a, i, 2)) area.surface = inspection::squareFeetSurface(*ft2);
    if (!PQgetisnull(a, i, 3)) area.kind = job::kindFromWord(value(a, i, 3));
    // Only the ranges are kept; whatever parseNumberRanges could not read is dropped.
    area.numbers = job::parseNumberRanges(value(a, i, 4)).ranges;
    if (!PQgetisnull(a, i, 5)) area.overrides.rule = job::ruleFromWord(value(a, i, 5));
    area.overrides.nominal = number(a, i, 6);
    area.overrides.maximum = number(a, i, 7);
    if (!PQgetisnull(a, i, 8)) area.overrides.level = static_cast<int>(whole(a, i, 8));
    if (!PQgetisnull(a, i, 9)) area.overrides.spotSize = static_cast<std::size_t>(whole(a, i, 9));
    out.job.areas.push_back(std::move(area));
  }
  const PGresult* rr = readings.get();
  const int count = PQntuples(rr);
  out.job.readings.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    job::JobReading reading;
    reading.num = static_cast<std::int32_t>(whole(rr, i, 0));
    if (!PQgetisnull(rr, i, 1)) reading.date = parseIsoText(value(rr, i, 1));
    // A reading without a thickness keeps NaN.
    reading.h = number(rr, i, 2).value_or(std::numeric_limits<double>::quiet_NaN());
    if (!PQgetisnull(rr, i, 3)) reading.note = value(rr, i, 3);
    out.job.readings.push_back(std::move(reading));
  }
  return out;
}

CurrentRevision currentRevision(PgConnection& db, const std::string& id) {
  CurrentRevision out;
  if (!job::isJobId(id)) {
    out.refusal = "«" + id + "» не идентификатор проверки (UUID)";
    return out;
  }
  if ((out.failure = checkArchiveSchema(db))) return out;
  // A job row with current_revision 0 counts as absent, as in the list.
  const Result r = db.run("SELECT current_revision FROM korsi7.jobs WHERE id = $1 AND current_revision > 0", {id});
  if (!r) {
    out.failure = db.abandon();
  } else if (PQntuples(r.get()) == 0) {
    out.refusal = "В архиве компании нет проверки " + id;
  } else {
    out.revision = static_cast<int>(whole(r.get(), 0, 0));
  }
  return out;
}

namespace {

// A decision on a revision by the server's function (korsi7.approve,
// korsi7.return_revision): the server refuses a revision no longer current,
// already decided, or the reviewer's own; its words (SQLSTATE class K7) are
// the refusal.
Approval decide(PgConnection& db, const std::string& id, std::optional<int> revision, const std::string& sql,
                Params params) {
  Approval out;
  // Without a number, currentRevision checks the ID and the schema and supplies the revision; a
  // refusal or failure there returns with revision 0.
  if (!revision) {
    const CurrentRevision current = currentRevision(db, id);
    if (current.failure || !current.refusal.empty()) return {current.failure, current.refusal, 0};
    revision = current.revision;
  } else if (!job::isJobId(id)) {
    out.refusal = "«" + id + "» не идентификатор проверки (UUID)";
    return out;
  } else if ((out.failure = checkArchiveSchema(db))) {
    return out;
  }
  out.revision = *revision;
  // The job ID and revision go in front as $1 and $2, so a caller's own parameters, such as the
  // reasons, start at $3.
  params.insert(params.begin(), {id, std::to_string(*revision)});
  if (db.run(sql, params)) return out;
  out.failure = db.abandon();
  // A K7 error is the server's refusal, not a failure: the text after the first ": " becomes the
  // refusal and the failure is cleared. Any other error stays a failure.
  if (out.failure.sqlState.starts_with("K7")) {
    const std::string& m = out.failure.message;
    const std::size_t words = m.find(": ");
    out.refusal = words == std::string::npos ? m : m.substr(words + 2);
    out.failure = {};
  }
  return out;
}

}  // namespace

Approval approveJob(PgConnection& db, const std::string& id, std::optional<int> revision) {
  return decide(db, id, revision, "SELECT korsi7.approve($1, $2)", {});
}

Approval returnRevision(PgConnection& db, const std::string& id, std::optional<int> revision,
                        const std::string& reasons) {
  return decide(db, id, revision, "SELECT korsi7.return_revision($1, $2, $3)", {reasons});
}

}  // namespace korsi::company
