/*
 * Runs the transfer tool's "publish" and "archive" commands against the company archive on
 * PostgreSQL. parse turns the argument words into ArchiveOptions, checking each option against the
 * per-action table kActions and each value's form. archiveCommand then either reports a usage
 * error, prints the help, or hands the options to ArchiveRun. ArchiveRun::run first reads the
 * configuration into place_ (server URI, insecure-link permission, outbox path) and then calls the
 * one method for the action. Each method returns a kExit status. Text headed for standard error
 * passes through shownLines, so words from the server or from colleagues cannot act as control
 * sequences.
 */
#include "tools/transfer/archive_command.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "company_archive/archive_browse.h"
#include "company_archive/archive_current.h"
#include "company_archive/archive_schema.h"
#include "company_archive/audit_chain.h"
#include "company_archive/company_archive.h"
#include "company_archive/shown_text.h"
#include "inspection/job_file.h"
#include "inspection/job_id.h"
#include "services/utf8_path.h"
#include "storage/recordset/date_time.h"
#include "tools/transfer/archive_listing.h"
#include "tools/transfer/transfer_options.h"

namespace korsi::transfer {

namespace {

namespace co = korsi::company;

// A list prints a page of this many jobs unless --limit says otherwise.
constexpr std::size_t kDefaultListLimit = 200;

// A message for standard error, its lines kept and every control character
// in them made visible: it carries the server's and colleagues' words.
std::string shownLines(const std::string& message) {
  // The message is cut at each line feed and every piece goes through visibleText, so line breaks
  // survive and any other control character is shown. For "a\nb" this is visibleText("a") + '\n' +
  // visibleText("b"). An empty message gives visibleText(""), and a trailing '\n' leaves an empty
  // last piece.
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = message.find('\n', at);
    // When no further line feed is found, npos as the length takes the rest of the message.
    out += co::visibleText(std::string_view(message).substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return out;
    out += '\n';
    at = end + 1;
  }
}

// Filled only by parse; the action decides which of the other fields are read.
struct ArchiveOptions {
  std::string action;  // publish, init, upgrade, sync, outbox, list, get, approve, return
  std::string target;  // the job file of publish, the ID of get, approve and return
  std::optional<std::string> config;
  std::optional<std::string> outbox;
  std::optional<std::string> output;
  // From --revision, already checked to be a whole number from 1.
  std::optional<int> revision;
  std::optional<std::string> drop;  // outbox --drop: a refused job's ID or entry number
  std::optional<std::string> reasons;  // return --reasons: what to rework
  co::JobFilter filter;
  bool json = false;
  // publish --same-job: a job the server knows under another object is
  // published as its next revision all the same.
  bool sameJob = false;
  bool quiet = false;
  bool help = false;
};

// Which options each action takes besides --config, --outbox, --quiet and --help.
const std::map<std::string, std::vector<std::string>, std::less<>> kActions{
    {"publish", {"--same-job"}},
    {"init", {}},
    {"upgrade", {}},
    {"sync", {}},
    {"outbox", {"--drop"}},
    {"list", {"--object", "--client", "--inspector", "--since", "--until", "--verdict", "--json", "--limit",
              "--after"}},
    {"get", {"-o", "--output", "--revision"}},
    {"approve", {"--revision"}},
    {"return", {"--revision", "--reasons"}},
    {"verify", {}},
};

// These four actions take exactly one bare word (the job file or the job's ID). parse refuses a
// second bare word, and refuses any bare word for the other actions.
bool needsTarget(const std::string& action) {
  return action == "publish" || action == "get" || action == "approve" || action == "return";
}

// Whatever parseIsoText accepts is taken, and the text is stored as given, not in its parsed form.
bool isDateOrTime(const std::string& text) { return parseIsoText(text).has_value(); }

bool isVerdictWord(const std::string& w) {
  return w == "pass" || w == "fail" || w == "too_few_measurements" || w == "not_applicable" || w == "none";
}

// Nothing but *error on a wrong command line.
std::optional<ArchiveOptions> parse(const std::vector<std::string>& args, std::string* error) {
  // The returned options have passed every check except when --help was seen; in that case the
  // later checks are skipped.
  ArchiveOptions o;
  std::size_t i = 0;
  // For "publish" the first word is the action itself, so options start at index 1. For "archive"
  // the action is the second word, unless that word begins with '-' (as in "archive --help").
  // args.at(0) throws std::out_of_range on an empty list.
  if (args.at(0) == "publish") {
    o.action = "publish";
    i = 1;
  } else {
    i = 1;
    // "archive --help" alone
    if (args.size() > 1 && !args[1].starts_with("-")) {
      o.action = args[1];
      i = 2;
    }
  }
  for (; i < args.size(); ++i) {
    // If the word carried no value of its own, an option that needs one takes the following word
    // below.
    auto [name, value] = splitOptionWord(args[i]);
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    // By now the action is known, so a bare word can be checked against it. For "archive get ID -o
    // f.kjob", "ID" becomes the target.
    if (!name.starts_with("-")) {
      if (!o.target.empty() || !needsTarget(o.action)) {
        *error = "unexpected argument " + name;
        return std::nullopt;
      }
      o.target = name;
      continue;
    }
    // The four flags refuse an attached value. Every other option without one consumes the next
    // word, and advancing i keeps that word from being read again as an option.
    if (name == "--quiet" || name == "-q" || name == "--json" || name == "--same-job") {
      if (value) {
        *error = name + " takes no value";
        return std::nullopt;
      }
    } else if (!value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    // The value is taken before the option is checked, so "--limit" with nothing after it reports
    // a missing value rather than a wrong option. For "archive list --revision 2" the message is
    // "--revision: not an option of archive list". With an unknown action, found is end and every
    // option except the common ones is "unknown option".
    const auto found = kActions.find(o.action);
    const bool common = name == "--config" || name == "--outbox" || name == "--quiet" || name == "-q";
    const bool own = found != kActions.end() &&
                     std::find(found->second.begin(), found->second.end(), name) != found->second.end();
    if (!common && !own) {
      *error = found == kActions.end() ? "unknown option " + name : name + ": not an option of archive " + o.action;
      // Publish gets its own wording because its action word is not written after "archive".
      if (o.action == "publish" && !common) *error = name + ": not an option of publish";
      return std::nullopt;
    }
    if (name == "--config") o.config = *value;
    if (name == "--outbox") o.outbox = *value;
    if (name == "--quiet" || name == "-q") o.quiet = true;
    if (name == "--json") o.json = true;
    if (name == "--same-job") o.sameJob = true;
    if (name == "-o" || name == "--output") o.output = *value;
    if (name == "--object") o.filter.object = *value;
    if (name == "--client") o.filter.client = *value;
    if (name == "--inspector") o.filter.inspector = *value;
    // Both bounds are stored as the user's text. Only their form is checked here.
    if (name == "--since" || name == "--until") {
      if (!isDateOrTime(*value)) {
        *error = name + " " + *value + ": a date (2026-12-11) or a time (2026-12-11T14:30:00) is expected";
        return std::nullopt;
      }
      (name == "--since" ? o.filter.since : o.filter.until) = *value;
    }
    if (name == "--verdict") {
      if (!isVerdictWord(*value)) {
        *error = "--verdict " + *value + ": pass, fail, too_few_measurements, not_applicable or none is expected";
        return std::nullopt;
      }
      o.filter.verdict = *value;
    }
    if (name == "--drop") o.drop = *value;
    if (name == "--reasons") o.reasons = *value;
    // Only a cursor that co::isListCursor accepts gets through, meaning the "next" value printed
    // by the previous page.
    if (name == "--after") {
      if (!co::isListCursor(*value)) {
        *error = "--after " + *value + ": the \"next\" of the page before is expected";
        return std::nullopt;
      }
      o.filter.after = *value;
    }
    // from_chars must use up the whole value. "10x" fails on the end check, "-3" fails on ec for
    // an unsigned type, "0" fails on n < 1, and a value too large for size_t fails with
    // result_out_of_range.
    if (name == "--limit") {
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
      if (ec != std::errc() || end != value->data() + value->size() || n < 1) {
        *error = "--limit " + *value + ": a number of jobs from 1 is expected";
        return std::nullopt;
      }
      o.filter.limit = n;
    }
    // The same whole-value and from-1 rules apply as for --limit, here with int as the range.
    if (name == "--revision") {
      int n = 0;
      const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
      if (ec != std::errc() || end != value->data() + value->size() || n < 1) {
        *error = "--revision " + *value + ": a revision number from 1 is expected";
        return std::nullopt;
      }
      o.revision = n;
    }
  }
  // Help skips the action checks, so "archive --help" with no action, or any action that got this
  // far, just prints the help.
  if (o.help) return o;
  if (o.action.empty()) {
    *error = "archive needs an action: init, upgrade, sync, outbox, list, get, approve, return or verify";
    return std::nullopt;
  }
  // A word such as "archive delete" lands here, because it was taken as the action but is not in
  // kActions.
  if (!kActions.contains(o.action)) {
    *error = "unknown archive action " + o.action +
             " (init, upgrade, sync, outbox, list, get, approve, return or verify)";
    return std::nullopt;
  }
  if (needsTarget(o.action) && o.target.empty()) {
    *error = o.action == "publish" ? "publish needs a job file (JOB.kjob)" : "archive " + o.action + " needs a job's ID";
    return std::nullopt;
  }
  // --limit cannot be 0, so a limit still at 0 means it was not given, and a page of
  // kDefaultListLimit jobs is asked for.
  if (o.action == "list" && o.filter.limit == 0) o.filter.limit = kDefaultListLimit;
  if (o.action == "return" && !o.reasons) {
    *error = "archive return needs --reasons TEXT: what the inspector is to rework";
    return std::nullopt;
  }
  if (o.action == "get" && !o.output) {
    *error = "archive get needs -o JOB.kjob";
    return std::nullopt;
  }
  return o;
}

// Carries one parsed command through to its exit status. place_ is empty until findPlace has run,
// and every action reads it, which is why run calls findPlace before dispatching.
class ArchiveRun {
 public:
  ArchiveRun(ArchiveOptions options, std::FILE* out, std::FILE* err) : o_(std::move(options)), out_(out), err_(err) {}

  int run() {
    // A missing or unreadable configuration ends the run before any action touches the server or
    // the outbox.
    if (const int status = findPlace(); status != kExitDone) return status;
    if (o_.action == "publish") return publish();
    if (o_.action == "init" || o_.action == "upgrade") return prepare(o_.action == "init");
    if (o_.action == "sync") return sync();
    if (o_.action == "outbox") return outbox();
    if (o_.action == "list") return list();
    if (o_.action == "get") return get();
    if (o_.action == "verify") return verify();
    // parse only lets through actions named in kActions, and all the others are handled above, so
    // only approve and return reach decide.
    return decide();
  }

 private:
  // Always writes, even with --quiet. It returns the status so that callers can end with "return
  // fail(...)".
  int fail(int status, const std::string& line) {
    std::fprintf(err_, "%s: %s\n", kProgramName, shownLines(line).c_str());
    return status;
  }
  // Remarks that do not change the outcome; --quiet silences them.
  void note(const std::string& line) {
    if (!o_.quiet) std::fprintf(err_, "%s: %s\n", kProgramName, shownLines(line).c_str());
  }
  // An unreachable server, a certificate problem or a login failure maps to kExitQueued. Any other
  // failing kind maps to kExitRefused. A None failure counts as done.
  static int statusOf(const co::ServerFailure& f) {
    switch (f.kind) {
      case co::FailureKind::None: return kExitDone;
      case co::FailureKind::Unreachable:
      case co::FailureKind::Certificate:
      case co::FailureKind::Login: return kExitQueued;
      default: return kExitRefused;
    }
  }
  int serverFailed(const co::ServerFailure& f) { return fail(statusOf(f), f.message); }

  // The server and the outbox from the configuration.
  int findPlace() {
    // Without --config, kConfigFileName must exist relative to the working directory. With
    // --config, the path goes straight to Config, and a read failure is reported below.
    std::string path = o_.config.value_or(kConfigFileName);
    std::error_code ec;
    // The error_code overload keeps exists from throwing; a path it cannot check counts as
    // missing.
    if (!o_.config && !std::filesystem::exists(utf8Path(path), ec)) {
      return fail(kExitUsage, "нет файла kestro.conf: архив компании задаётся в нём строкой «company_archive "
                              "<URI>» (или укажите --config FILE)");
    }
    std::unique_ptr<Config> config;
    try {
      config = std::make_unique<Config>(path, ConfigWriteBack::OnRequest);
    } catch (const ConfigException&) {
      return fail(kExitUsage, path + ": не удалось прочитать файл конфигурации");
    }
    // A configuration without the company_archive line is a usage error, not a server failure.
    const auto uri = co::companyArchiveUri(*config);
    if (!uri) {
      return fail(kExitUsage, path + ": нет строки «company_archive <URI>», архив компании не задан");
    }
    place_.uri = *uri;
    place_.insecureAllowed = co::insecureLinksAllowed(*config);
    if (const std::string notice = co::archiveLinkNotice(place_); !notice.empty()) note(notice);
    // By default the outbox sits beside the configuration. For a bare "kestro.conf" the parent
    // path is empty, so the outbox is kOutboxFileName in the working directory.
    place_.outboxPath = o_.outbox.value_or(
        utf8Text(utf8Path(path).parent_path() / co::kOutboxFileName));
    return kExitDone;
  }

  // The job file is opened and, if it has no ID, given one. The object clash is asked about unless
  // --same-job was given, and the job then goes through the outbox.
  int publish() {
    job::OpenedJob opened = job::openJob(o_.target);
    // A job file that cannot be opened is a usage error (see the help's exit status 2).
    if (!opened.ok()) return fail(kExitUsage, opened.error);
    if (opened.job.id.empty()) {
      // A file saved before jobs had an identity gets one now, kept in the
      // file, so that publishing it again is the same job.
      opened.job.id = job::newJobId();
      // A new ID is saved back into the file before publishing. If that write fails, nothing is
      // published.
      if (const std::string why = job::saveJob(o_.target, opened.job); !why.empty()) {
        return fail(kExitOutputFailed, why);
      }
      note(o_.target + ": проверке присвоен идентификатор " + opened.job.id);
    }
    if (!o_.sameJob) {
      // Asked before the job goes into the outbox: what waits there is sent
      // later as it is. A server that cannot be asked now says why below,
      // when the publication tries it.
      const co::ObjectClash clash = co::otherObjectOnServer(place_, opened.job);
      // The check comes before anything is queued, so a clash leaves both the outbox and the
      // server untouched.
      if (clash.serverObject) {
        return fail(kExitRefused,
                    "Проверка " + opened.job.id + " есть в архиве компании с объектом «" +
                        co::visibleText(*clash.serverObject) + "», а в файле " + o_.target + " объект «" +
                        co::visibleText(opened.job.header.object) +
                        "»: опубликованная, она стала бы новой ревизией той проверки и заменила бы её в списке "
                        "архива. Ничего не отправлено.\n"
                        "Если это другая проверка, откройте файл в окне «Статистика и приёмка» и сохраните его под "
                        "другим именем: проверка получит свой идентификатор. Если это та же проверка и объект в ней "
                        "исправлен, опубликуйте её с --same-job");
      }
    }
    // This queues the job and sends what waits in the outbox. The result tells apart sent, already
    // present, left queued, refused and invalid.
    const co::PublishReport report = co::publishThroughOutbox(place_, opened.job);
    switch (report.result) {
      case co::PublishReport::Result::Published:
      case co::PublishReport::Result::AlreadyThere:
        // Standard output gets "ID<TAB>revision" both when the job was sent and when it was
        // already there with the same content.
        std::fprintf(out_, "%s\t%d\n", opened.job.id.c_str(), report.revision);
        note(report.message);
        if (report.waiting > 0) note("в очереди на отправку ещё " + std::to_string(report.waiting));
        return kExitDone;
      case co::PublishReport::Result::Queued: return fail(kExitQueued, report.message + " — " + place_.outboxPath);
      case co::PublishReport::Result::Refused: return fail(kExitRefused, report.message);
      // Invalid falls out of the switch to the usage failure below.
      case co::PublishReport::Result::Invalid: break;
    }
    return fail(kExitUsage, report.message);
  }

  // Called with create set for init and clear for upgrade; prepareArchive decides what each may
  // do.
  int prepare(bool create) {
    co::PgConnection db(place_.uri, place_.connectOptions());
    if (!db.ok()) return serverFailed(db.failure());
    const co::SchemaOutcome outcome = co::prepareArchive(db, create);
    if (outcome.failure) return serverFailed(outcome.failure);
    // Equal schema numbers before and after mean the server was left as it was.
    if (outcome.from == outcome.to) {
      note("архив компании уже в схеме " + std::to_string(outcome.to) + "; ничего не изменено");
    } else {
      note("архив компании: схема " + std::to_string(outcome.from) + " → " + std::to_string(outcome.to));
    }
    // The schema number is printed on standard output either way, so a script can read it.
    std::fprintf(out_, "schema: %d\n", outcome.to);
    return kExitDone;
  }

  // Sends the outbox once and prints the counts. A failure that stopped the sending is reported
  // only after those counts.
  int sync() {
    const co::SyncReport report = co::sendOutbox(place_);
    // Refusals are written whatever --quiet says; the remarks in returned are not.
    for (const std::string& r : report.refusals) std::fprintf(err_, "%s: %s\n", kProgramName, r.c_str());
    for (const std::string& r : report.returned) note(r);
    // If the outbox itself could not be used, no counts are printed.
    if (!report.outboxError.empty()) return fail(kExitOutputFailed, report.outboxError);
    std::fprintf(out_, "sent: %zu\nalready there: %zu\nwaiting: %zu\nrefused: %zu\n", report.sent,
                 report.alreadyThere, report.waiting, report.refused);
    // The counts come first, so what was sent before the stop is still shown.
    if (report.stop) return serverFailed(report.stop);
    // Refusals from this run outrank jobs refused earlier, which only earn a remark.
    if (!report.refusals.empty()) return kExitRefused;
    if (report.refused > 0) {
      note("в очереди остаются отвергнутые сервером: " + std::to_string(report.refused) +
           " (korsi7-transfer archive outbox; убрать: --drop ID)");
    }
    return kExitDone;
  }

  // Lists the outbox, or with --drop removes refused entries from it.
  int outbox() {
    std::string error;
    std::error_code ec;
    // A missing outbox file is an empty queue: listing succeeds with no output, while dropping
    // names a job that is not there.
    if (!std::filesystem::exists(utf8Path(place_.outboxPath), ec)) {
      return o_.drop ? fail(kExitUsage, "В очереди на отправку нет проверки " + *o_.drop) : kExitDone;
    }
    // If opening fails, box is empty and error holds why. The entries line below then reports it
    // as an output failure.
    const auto box = co::Outbox::open(place_.outboxPath, &error);
    if (box && o_.drop) {
      const co::Dropped dropped = box->drop(*o_.drop);
      // A refusal means the entry is absent or not refused, which the help counts as usage (exit
      // status 2).
      if (!dropped.refusal.empty()) return fail(kExitUsage, dropped.refusal);
      for (const co::OutboxEntry& e : dropped.entries) {
        note("убрана из очереди: «" + e.object + "» (" + e.jobId + "), поставлена " + e.queuedAt);
      }
      return kExitDone;
    }
    const auto entries = box ? box->entries(&error) : std::nullopt;
    if (!entries) return fail(kExitOutputFailed, error);
    // Every field on its line: a line feed or an escape sequence in an
    // object's name or in the server's words is shown, never acted on.
    for (const co::OutboxEntry& e : *entries) {
      // One tab-separated line per entry: sequence number, ID, queued at, object, last error. Each
      // text field goes through visibleText.
      std::fprintf(out_, "%lld\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.seq), co::visibleText(e.jobId).c_str(),
                   co::visibleText(e.queuedAt).c_str(), co::visibleText(e.object).c_str(),
                   co::visibleText(e.lastError).c_str());
    }
    return kExitDone;
  }

  // Prints one page of jobs under the filter, as JSON or as text.
  int list() {
    co::PgConnection db(place_.uri, place_.connectOptions());
    if (!db.ok()) return serverFailed(db.failure());
    const co::JobList jobs = co::listJobs(db, o_.filter);
    if (jobs.failure) return serverFailed(jobs.failure);
    std::fputs((o_.json ? listingJson(jobs) : listingText(jobs.jobs)).c_str(), out_);
    // JSON carries "more" and "next" itself, so the hint for the next page is given only with text
    // output.
    if (jobs.more && !o_.json) {
      note("показаны первые " + std::to_string(jobs.jobs.size()) + "; следующие: --after " + jobs.next);
    }
    return kExitDone;
  }

  // Fetches the named or current revision and writes it as a job file to -o, which parse has made
  // sure is present.
  int get() {
    co::PgConnection db(place_.uri, place_.connectOptions());
    if (!db.ok()) return serverFailed(db.failure());
    const co::FetchedJob fetched = co::fetchJob(db, o_.target, o_.revision);
    if (fetched.failure) return serverFailed(fetched.failure);
    // A non-empty notFound is the server's answer that no such job or revision exists, and it
    // counts as a refusal.
    if (!fetched.notFound.empty()) return fail(kExitRefused, fetched.notFound);
    if (const std::string why = job::saveJob(*o_.output, fetched.job); !why.empty()) {
      return fail(kExitOutputFailed, why);
    }
    note(o_.target + ", ревизия " + std::to_string(fetched.listed.revision) + ": записана в " + *o_.output);
    return kExitDone;
  }

  // approve or return: the revision named, or the current one (said
  // first); the server refuses a revision that is no longer current.
  // The audit log's chain walked; the head printed, for the company to note
  // down and compare with the next walk.
  int verify() {
    // Walks the audit log on the server; reading it needs a role the server allows.
    co::PgConnection db(place_.uri, place_.connectOptions());
    if (!db.ok()) return serverFailed(db.failure());
    const co::AuditCheck check = co::verifyAuditLog(db);
    if (check.failure) return serverFailed(check.failure);
    std::fprintf(out_, "rows: %lld\n", static_cast<long long>(check.rows));
    // An empty log has no last row, so only the "rows" line is printed.
    if (check.lastRow) std::fprintf(out_, "last: %lld %s\n", static_cast<long long>(*check.lastRow), check.lastHash.c_str());
    // Both lines are printed before the break is reported, so the head stays visible even when the
    // chain fails.
    if (check.brokenAt) {
      return fail(kExitBrokenChain, "журнал аудита изменён в обход архива: цепочка не сходится с записи " +
                                        std::to_string(*check.brokenAt) +
                                        " (запись изменена, удалена или вставлена; проверять эту запись и все после неё)");
    }
    note("журнал аудита цел: " + std::to_string(check.rows) +
         " записей; сравните последнюю запись с записанной при прошлой проверке");
    return kExitDone;
  }

  // Handles approve and return alike, differing only in which server call is made and in the
  // wording of the remarks.
  int decide() {
    co::PgConnection db(place_.uri, place_.connectOptions());
    if (!db.ok()) return serverFailed(db.failure());
    const bool approving = o_.action == "approve";
    // The 0 is only a starting value. Without --revision it is replaced by the current revision
    // before use.
    int revision = o_.revision.value_or(0);
    if (!o_.revision) {
      const co::CurrentRevision current = co::currentRevision(db, o_.target);
      if (current.failure) return serverFailed(current.failure);
      if (!current.refusal.empty()) return fail(kExitRefused, current.refusal);
      revision = current.revision;
      note(std::string(approving ? "утверждается" : "возвращается на доработку") + " текущая ревизия " +
           std::to_string(revision) + " проверки " + o_.target);
    }
    const co::Approval decision = approving ? co::approveJob(db, o_.target, revision)
                                            : co::returnRevision(db, o_.target, revision, *o_.reasons);
    if (decision.failure) return serverFailed(decision.failure);
    if (!decision.refusal.empty()) return fail(kExitRefused, decision.refusal);
    // "ID<TAB>revision" on standard output, where the revision is the one the server reports as
    // decided.
    std::fprintf(out_, "%s\t%d\n", o_.target.c_str(), decision.revision);
    note("ревизия " + std::to_string(decision.revision) + " проверки " + o_.target +
         (approving ? " утверждена" : " возвращена на доработку"));
    return kExitDone;
  }

  // Options as parsed; read-only after construction.
  ArchiveOptions o_;
  std::FILE* out_;
  std::FILE* err_;
  // Server URI, link permission and outbox path; set by findPlace and read by every action.
  co::ArchivePlace place_;
};

}  // namespace

// Only the first word is looked at. Everything after it is left to parse.
bool isArchiveCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args.front() == "publish" || args.front() == "archive");
}

// A parse error goes to err with a pointer to the help and ends with kExitUsage. Help goes to out
// and counts as done.
int archiveCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string error;
  const auto options = parse(args, &error);
  if (!options) {
    std::fprintf(err, "%s: %s (see %s archive --help)\n", kProgramName, error.c_str(), kProgramName);
    return kExitUsage;
  }
  if (options->help) {
    std::fputs(archiveHelpText().c_str(), out);
    return kExitDone;
  }
  return ArchiveRun(*options, out, err).run();
}

// The short form shown in the tool's general help. The full text is archiveHelpText.
std::string archiveHelpSummary() {
  return "korsi7-transfer publish JOB publishes a job file to the company archive on\n"
         "PostgreSQL; korsi7-transfer archive init|upgrade|sync|outbox|list|get|approve|return\n"
         "works on that archive: see korsi7-transfer archive --help.\n";
}

// The full help printed by --help. Its list of exit statuses describes the kExit values the
// methods above return.
std::string archiveHelpText() {
  return R"(Usage:
  korsi7-transfer publish JOB.kjob [--same-job] [options]
  korsi7-transfer archive init | upgrade | sync [options]
  korsi7-transfer archive outbox [--drop ID] [options]
  korsi7-transfer archive list [--object O] [--client C] [--inspector I]
                  [--since DATE] [--until DATE] [--verdict V] [--json]
                  [--limit N] [--after CURSOR] [options]
  korsi7-transfer archive get ID -o JOB.kjob [--revision N] [options]
  korsi7-transfer archive approve ID [--revision N] [options]
  korsi7-transfer archive return ID [--revision N] --reasons TEXT [options]
  korsi7-transfer archive verify [options]

The company archive on PostgreSQL. Its server is the configuration's line
"company_archive <libpq URI>", for example
  company_archive postgresql://archive.example/korsi7?sslmode=verify-full
Passwords never go in kestro.conf: libpq reads them from ~/.pgpass,
PGPASSFILE or a service file. Who may do what is the server's decision:
inspectors (korsi7_inspector) publish their own jobs and read all,
reviewers (korsi7_reviewer) also approve and return others' publications,
korsi7_admin owns the schema.

publish  puts the job in the outbox, then sends everything waiting there,
         oldest first, in one transaction per job. The same job (its UUID)
         with its current revision's content adds nothing; any other content
         becomes the next revision. A job file without a UUID gets one, written into the file.
         Prints the job's ID and its revision. A job whose current revision
         on the server names another object is refused (most likely a copy
         of an older job that kept its ID; saved under another file name in
         the desktop program, a job gets an ID of its own); --same-job
         publishes it as that job's next revision all the same. What waits
         in the outbox is sent without this question.
init     (an administrator) creates the roles korsi7_inspector,
         korsi7_reviewer and korsi7_admin and the archive's schema, or
         upgrades it; upgrade only upgrades one that is there. Both refuse a
         server whose schema is newer than this program's.
sync     sends the jobs waiting in the outbox. A job the server refused
         stays there with the server's words; it is not sent again (publish
         it again for another try) and holds up nothing.
outbox   lists the outbox: number, ID, queued at, object, the server's
         refusal (empty while the job waits). --drop ID takes out the
         refused entries of a job (its ID) or one refused entry (its number).
list     the jobs, the current revision of each, newest first; the filters
         match exactly (--inspector: the header's inspector or the role that
         published), --since and --until are publication dates (UTC),
         --verdict is pass, fail, too_few_measurements, not_applicable or
         none. A page of --limit jobs (200 unless given); when more follow,
         the next page is --after the cursor it names. --json prints
         {"jobs": [one object per job], "more": true or false, "next": the
         cursor or null}. Control characters in the server's texts are shown
         as their codes (an escape as \u001b, a line feed as \u000a).
get      writes a job's current revision (or --revision N) as a job file.
approve  approves a job's revision (reviewers only): --revision N, the one
         seen (its report); without it the current one, said first. The
         server refuses a revision no longer current ("Опубликована ревизия
         N (кем, когда): откройте её"), one already approved or returned,
         and the reviewer's own publication. An approved revision never
         changes again, a correction is a new revision. Prints the ID and
         the revision.
return   returns a job's revision to its inspector for rework (reviewers
         only), --reasons saying what: the same revision as approve, with
         the same refusals. The list shows it returned until the next
         revision is published; the audit log keeps the reasons.
verify   walks the audit log's hash chain (reviewers and korsi7_admin):
         each row holds the hash of the one before and its own. Prints
         "rows: N" and "last: ID HASH", the chain's head: note it down, a
         chain rewritten whole by a superuser no longer ends in it.

Options:
  --config FILE   the configuration (default ./kestro.conf)
  --outbox FILE   the outbox (default korsi7-outbox.sqlite beside the
                  configuration)
  --quiet         no remarks on standard error

Exit status:
  0    done
  2    usage, no company_archive line, a job file that cannot be read, an
       outbox entry to drop that is not there or not refused
  5    a file (the job file, the outbox) could not be written
  6    the server could not be reached, or refused the connection (its
       certificate, the login); publish keeps the job in the outbox
  7    the server refused: no permission, no archive there (run archive
       init), a newer schema (every command asks first and then does
       nothing), no such job, a revision no longer current or already
       approved or returned, one's own publication; publish refused a job the
       server knows under another object (nothing sent, see --same-job)
  8    verify: the chain breaks at a row (changed, removed or put in past
       the archive); the message names the first
)";
}

}  // namespace korsi::transfer
