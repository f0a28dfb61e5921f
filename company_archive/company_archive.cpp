#include "company_archive/company_archive.h"

#include <filesystem>

#include "company_archive/archive_publish.h"
#include "company_archive/archive_schema.h"
#include "company_archive/job_rows.h"
#include "company_archive/link_safety.h"
#include "company_archive/shown_text.h"
#include "services/utf8_path.h"

namespace korsi::company {

std::optional<std::string> companyArchiveUri(const Config& config) {
  try {
    std::string uri = config.getString(kCompanyArchiveKey);
    if (uri.empty()) return std::nullopt;
    return uri;
  } catch (const ConfigException&) {
    return std::nullopt;
  }
}

bool companyArchiveSupported() { return true; }

bool insecureLinksAllowed(const Config& config) {
  try {
    return config.getString(kInsecureArchiveKey) == "yes";
  } catch (const ConfigException&) {
    return false;
  }
}

std::string archiveLinkNotice(const ArchivePlace& place) {
  return place.insecureAllowed ? insecureLinkNotice(uriLinkSettings(place.uri)) : std::string();
}

std::optional<OutboxCounts> outboxCounts(const std::string& outboxPath, std::string* error) {
  // No file: nothing ever waited, and none is made just to say so.
  std::error_code ec;
  if (!std::filesystem::exists(utf8Path(outboxPath), ec)) return OutboxCounts{};
  const auto box = Outbox::open(outboxPath, error);
  if (!box) return std::nullopt;
  return box->counts(error);
}

std::optional<std::size_t> waitingJobs(const std::string& outboxPath, std::string* error) {
  const auto n = outboxCounts(outboxPath, error);
  if (!n) return std::nullopt;
  return n->waiting;
}

namespace {

// A session of this role whose statement has outrun the statement limit
// while waiting for its program's data was left by a link that went silent
// in the middle of a publication (a COPY): the server does not cancel a
// statement that waits to read from its client, so that session would hold
// the job until the link itself is found dead. Its program has long given
// up (the silence limit is longer than the statement limit); the job waits
// in that program's outbox. A role may end its own sessions.
void endAbandonedSessions(PgConnection& db) {
  db.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
         " WHERE usename = session_user AND pid <> pg_backend_pid() AND application_name = 'korsi7'"
         " AND state = 'active' AND wait_event = 'ClientRead'"
         " AND query_start < now() - current_setting('statement_timeout')::interval"
         " AND current_setting('statement_timeout')::interval > interval '0'");
  db.clearFailure();  // nothing to end, or not allowed: the sending goes on and says what it meets
}

// The role's own jobs whose current revision a reviewer returned.
std::vector<std::string> returnedJobs(PgConnection& db) {
  std::vector<std::string> lines;
  const Result r = db.run(
      "SELECT j.id::text, j.object, r.revision::text, r.returned_by,"
      " to_char(r.returned_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI \"UTC\"'), coalesce(r.return_reasons, '')"
      " FROM korsi7.jobs j JOIN korsi7.revisions r ON r.job_id = j.id AND r.revision = j.current_revision"
      " WHERE j.owner = session_user AND r.returned_at IS NOT NULL ORDER BY r.returned_at");
  if (!r) {
    db.clearFailure();  // what was sent stands; the returns are told next time
    return lines;
  }
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    const auto cell = [&](int c) { return visibleText(PQgetvalue(r.get(), i, c)); };
    lines.push_back("Возвращена на доработку: «" + cell(1) + "» (" + cell(0) + "), ревизия " + cell(2) + " — " +
                    cell(3) + ", " + cell(4) + ": " + cell(5));
  }
  return lines;
}

}  // namespace

SyncReport sendOutbox(const ArchivePlace& place) {
  SyncReport report;
  const auto box = Outbox::open(place.outboxPath, &report.outboxError);
  if (!box) return report;
  const auto entries = box->entries(&report.outboxError);
  if (!entries) return report;
  for (const OutboxEntry& e : *entries) ++(e.refused() ? report.refused : report.waiting);
  if (report.waiting == 0) return report;

  PgConnection db(place.uri, place.connectOptions());
  if (!db.ok()) {
    report.stop = db.failure();
    return report;
  }
  // Before anything is written: a newer archive is refused whole.
  if ((report.stop = checkArchiveSchema(db))) return report;
  endAbandonedSessions(db);
  const auto refuse = [&](const OutboxEntry& e, const std::string& why) {
    box->noteRefusal(e.seq, why);
    report.refusals.push_back("«" + visibleText(e.object) + "» (" + visibleText(e.jobId) + "): " + visibleText(why));
    --report.waiting;
    ++report.refused;
  };
  for (const OutboxEntry& e : *entries) {
    if (e.refused()) continue;
    std::string why;
    const auto job = box->job(e.seq, &why);
    if (!job) {
      refuse(e, why);
      continue;
    }
    const PublishOutcome outcome = publishJob(db, *job);
    if (outcome.failure.transient() || outcome.failure.kind == FailureKind::NotInitialised ||
        outcome.failure.kind == FailureKind::SchemaTooNew) {
      report.stop = outcome.failure;
      break;
    }
    if (outcome.failure) {
      refuse(e, outcome.failure.message);
      continue;
    }
    // Taken out only now that the server has it; a crash before this line
    // sends it again, which adds nothing.
    if (const std::string removeError = box->remove(e.seq); !removeError.empty()) {
      report.outboxError = "Не удалось убрать отправленную проверку из очереди «" + place.outboxPath + "»: " +
                           removeError;
      break;
    }
    --report.waiting;
    (outcome.added ? report.sent : report.alreadyThere) += 1;
    report.done.push_back({e.jobId, e.contentHash, outcome.revision, outcome.added});
  }
  if (!report.stop.transient()) report.returned = returnedJobs(db);
  return report;
}

PublishReport publishThroughOutbox(const ArchivePlace& place, const job::InspectionJob& job) {
  PublishReport report;
  if (const std::string problem = publishProblem(job); !problem.empty()) {
    report.message = "Проверку нельзя опубликовать: " + problem;
    return report;
  }
  {
    std::string error;
    const auto box = Outbox::open(place.outboxPath, &error);
    if (!box) {
      report.message = error;
      return report;
    }
    if (const std::string why = box->add(job); !why.empty()) {
      report.message = why;
      return report;
    }
  }
  const SyncReport sync = sendOutbox(place);
  report.waiting = sync.waiting;
  // What became of this job decides what is said.
  const std::string hash = contentHash(job);
  const SyncReport::Sent* mine = nullptr;
  for (const SyncReport::Sent& s : sync.done) {
    if (s.jobId == job.id && s.contentHash == hash) mine = &s;
  }
  for (const std::string& r : sync.refusals) report.message += r + "\n";
  for (const std::string& r : sync.returned) report.message += r + "\n";
  if (!sync.outboxError.empty()) report.message += sync.outboxError + "\n";
  if (mine != nullptr) {
    report.result = mine->added ? PublishReport::Result::Published : PublishReport::Result::AlreadyThere;
    report.revision = mine->revision;
    report.message += mine->added ? "Проверка опубликована в архив компании: ревизия " + std::to_string(mine->revision)
                                  : "Проверка уже есть в архиве компании (ревизия " + std::to_string(mine->revision) +
                                        "); ничего не добавлено";
  } else if (sync.stop.transient() || sync.stop.kind == FailureKind::Certificate ||
             sync.stop.kind == FailureKind::Login) {
    report.result = PublishReport::Result::Queued;
    report.message += sync.stop.message + "\nПроверка сохранена в очереди на отправку и будет отправлена, когда сервер "
                                          "станет доступен (в очереди: " +
                      std::to_string(sync.waiting) + ")";
  } else if (sync.stop) {
    // The server's archive is newer than the program (or not made): nothing
    // was written, and the job waits for a program that may send it.
    report.result = PublishReport::Result::Refused;
    report.message += sync.stop.message + "\nПроверка осталась в очереди на отправку (в очереди: " +
                      std::to_string(sync.waiting) + ")";
  } else {
    report.result = PublishReport::Result::Refused;
    report.message += "Сервер отверг проверку: она остаётся в очереди с ответом сервера и больше не отправляется "
                      "(korsi7-transfer archive outbox; убрать: archive outbox --drop ID; опубликовать ещё раз: "
                      "publish)";
  }
  while (!report.message.empty() && report.message.back() == '\n') report.message.pop_back();
  return report;
}

}  // namespace korsi::company
