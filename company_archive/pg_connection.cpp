/*
 * PgConnection holds one libpq connection. The constructor vets the URI, connects, checks the link
 * again as it was made, then switches to non-blocking mode and sets the session. Every later
 * statement goes through run, runScript or copyIn, which send, then flushAll, then collect; each
 * wait goes through waitReady under silence_. A failure is kept in failure_ and stops further
 * statements until clearFailure or abandon. appendCopyText and textProblem prepare and vet the
 * text sent in rows.
 */
#include "company_archive/pg_connection.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "company_archive/libpq_path.h"
#include "company_archive/link_safety.h"
#include "company_archive/socket_wait.h"

namespace korsi::company {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Drops the newline and spaces that libpq leaves at the end of its error messages.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A connection that could not be made, by the words libpq uses.
FailureKind connectionKind(std::string_view message) {
  // The order of tests decides: a message with both "certificate" and "does not exist" counts as
  // Certificate. Anything unmatched counts as Unreachable, which the outbox retries.
  if (contains(message, "certificate") || contains(message, "SSL error") || contains(message, "sslmode")) {
    return FailureKind::Certificate;
  }
  if (contains(message, "authentication failed") || contains(message, "does not exist") ||
      contains(message, "no pg_hba.conf entry") || contains(message, "no password supplied") ||
      contains(message, "permission denied for database")) {
    return FailureKind::Login;
  }
  return FailureKind::Unreachable;
}

std::string connectionMessage(FailureKind kind, const std::string& detail) {
  switch (kind) {
    case FailureKind::Certificate:
      return "Сертификат сервера архива компании отвергнут (соединение не установлено): " + detail;
    case FailureKind::Login:
      return "Сервер архива компании не принял вход: " + detail;
    default:
      return "Сервер архива компании недоступен: " + detail;
  }
}

}  // namespace

PgConnection::PgConnection(const std::string& uri, const ConnectOptions& options) {
  const LinkLimits& limits = options.limits;
  // The program's defaults first, so that the URI's own settings win.
  std::vector<std::string> keys{"connect_timeout", "application_name", "keepalives", "keepalives_idle",
                                "keepalives_interval", "keepalives_count", "tcp_user_timeout"};
  std::vector<std::string> values{"10",
                                  "korsi7",
                                  "1",
                                  std::to_string(limits.probeAfter.count()),
                                  std::to_string(limits.probeInterval.count()),
                                  std::to_string(limits.probes),
                                  std::to_string(limits.unacknowledged.count())};
  // The number of the program's own pairs, so that later steps look at the URI's pairs alone.
  const std::size_t defaults = keys.size();
  // The URI taken apart, so that each file it names reaches libpq in the
  // form libpq's file calls take (on Windows the ANSI code page). A URI libpq
  // cannot read goes to it whole, and its own message says why.
  bool expand = false;
  char* parseError = nullptr;
  if (PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &parseError)) {
    for (const PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
      // Options the URI leaves unset have no value and are skipped, so libpq's environment and
      // defaults still apply to them.
      if (o->val == nullptr) continue;
      keys.emplace_back(o->keyword);
      values.emplace_back(o->val);
    }
    PQconninfoFree(parsed);
    // Refused before anything is sent.
    const LinkSettings settings = linkSettings({keys.begin() + static_cast<std::ptrdiff_t>(defaults), keys.end()},
                                               {values.begin() + static_cast<std::ptrdiff_t>(defaults), values.end()});
    if (const std::string problem = linkProblem(settings, options.insecureAllowed); !problem.empty()) {
      // A password in the URI is a Login failure; an unchecked link is a Certificate one. Nothing
      // is connected yet.
      failure_ = {settings.password ? FailureKind::Login : FailureKind::Certificate, {}, problem};
      return;
    }
    for (std::size_t i = defaults; i < keys.size(); ++i) {
      if (!isLibpqPathOption(keys[i])) continue;
      // The first file path that cannot be handed over stops the connection.
      LibpqPath file = libpqPath(values[i]);
      if (!file.problem.empty()) {
        const FailureKind kind = keys[i] == "passfile" ? FailureKind::Login : FailureKind::Certificate;
        failure_ = {kind, {}, "Соединение с сервером архива компании не установлено: " + file.problem};
        return;
      }
      values[i] = std::move(file.path);
    }
  } else {
    if (parseError != nullptr) PQfreemem(parseError);
    // With expand set, libpq reads this dbname value as a whole connection string, so its own
    // message says what is wrong with it.
    keys.emplace_back("dbname");
    values.push_back(uri);
    expand = true;
  }
  // The c_str pointers stay valid because keys and values are not changed after this point.
  std::vector<const char*> keyTexts;
  std::vector<const char*> valueTexts;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keyTexts.push_back(keys[i].c_str());
    valueTexts.push_back(values[i].c_str());
  }
  // PQconnectdbParams takes arrays ended by a null pointer.
  keyTexts.push_back(nullptr);
  valueTexts.push_back(nullptr);
  // Blocks until the connection is made or fails, bounded by connect_timeout.
  conn_ = PQconnectdbParams(keyTexts.data(), valueTexts.data(), expand ? 1 : 0);
  if (conn_ == nullptr) {
    failure_ = {FailureKind::Unreachable, {}, "Сервер архива компании недоступен: нет памяти"};
    return;
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string detail = trimmed(PQerrorMessage(conn_));
    const FailureKind kind = connectionKind(detail);
    failure_ = {kind, {}, connectionMessage(kind, detail)};
    return;
  }
  // A service file or the environment may have set what the URI did not:
  // the link as made is held to the same rule before anything is sent on it.
  LinkSettings made;
  // Example: a service file sets host=db.remote and nothing sets sslmode. The link as made then
  // reads "prefer" to a remote host and is refused, unless insecure links are allowed.
  if (PQconninfoOption* in = PQconninfo(conn_)) {
    for (const PQconninfoOption* o = in; o->keyword != nullptr; ++o) {
      if (o->val != nullptr && std::string_view(o->keyword) == "sslmode") made.sslmode = o->val;
    }
    PQconninfoFree(in);
  }
  const char* hostaddr = PQhostaddr(conn_);
  // Only the host actually reached is judged, its address when libpq reports one.
  made.hosts.push_back(hostaddr != nullptr && *hostaddr != '\0' ? hostaddr : PQhost(conn_));
  if (const std::string problem = linkProblem(made, options.insecureAllowed); !problem.empty()) {
    // Closed before any statement is sent on it.
    PQfinish(conn_);
    conn_ = nullptr;
    failure_ = {FailureKind::Certificate, {}, problem};
    return;
  }
  // The server's notices ("there is no transaction in progress") are no
  // concern of the user's; libpq would print them on standard error.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // Every wait below is bounded by the silence limit.
  PQsetnonblocking(conn_, 1);
  // Set only once the link has passed its checks; the session SETs below are the first wait it
  // bounds.
  silence_ = limits.silence;
  // Formats a limit as the server reads a duration: 30 seconds gives '30s'.
  const auto seconds = [](std::chrono::seconds s) { return "'" + std::to_string(s.count()) + "s'"; };
  // Messages in a form the program can read the same on any server, and
  // numbers written to their last bit; the server's own limits and
  // keepalives for this session.
  runScript("SET client_encoding = 'UTF8'; SET extra_float_digits = 3; SET DateStyle = 'ISO, YMD';"
            " SET TimeZone = 'UTC'; SET statement_timeout = " + seconds(limits.statement) +
            "; SET idle_in_transaction_session_timeout = " + seconds(limits.idleInTransaction) +
            "; SET lock_timeout = " + seconds(limits.lock) +
            "; SET tcp_keepalives_idle = " + std::to_string(limits.probeAfter.count()) +
            "; SET tcp_keepalives_interval = " + std::to_string(limits.probeInterval.count()) +
            "; SET tcp_keepalives_count = " + std::to_string(limits.probes) +
            "; SET tcp_user_timeout = " + std::to_string(limits.unacknowledged.count()));
}

// The negative value means waits have no limit. The idle-transaction limit and the keepalives stay
// as they were.
bool PgConnection::withoutTimeLimits() {
  silence_ = std::chrono::milliseconds(-1);
  return runScript("SET statement_timeout = 0; SET lock_timeout = 0");
}

PgConnection::~PgConnection() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// A dead connection always counts as Unreachable; the fallback applies only while the connection
// still stands.
void PgConnection::failFromConnection(FailureKind fallback) {
  if (conn_ == nullptr) {
    failure_ = {FailureKind::Unreachable, {}, "Связь с сервером архива компании прервана"};
    return;
  }
  const std::string detail = trimmed(PQerrorMessage(conn_));
  if (PQstatus(conn_) == CONNECTION_BAD) {
    failure_ = {FailureKind::Unreachable, {}, "Связь с сервером архива компании прервана: " + detail};
  } else {
    failure_ = {fallback, {}, "Сервер архива компании отказал: " + detail};
  }
}

void PgConnection::failFromResult(const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // No result, a result without SQLSTATE (libpq's own error) or a dead connection is judged by the
  // connection instead.
  if (state == nullptr || PQstatus(conn_) == CONNECTION_BAD) {
    failFromConnection(FailureKind::Refused);
    return;
  }
  const std::string code = state;
  const std::string detail = primary ? primary : trimmed(PQerrorMessage(conn_));
  ServerFailure f{FailureKind::Refused, code, {}};
  if (code == "42501") {
    f.kind = FailureKind::Permission;
    f.message = "Нет прав на это действие в архиве компании: " + detail;
  } else if (code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03" ||
             code == "40001" || code == "40P01") {
    f.kind = FailureKind::Unreachable;
    f.message = "Связь с сервером архива компании прервана: " + detail;
  } else if (code == "57014" || code == "55P03" || code == "25P03") {
    // The server's own limits (a statement, a wait for the job's lock, an
    // open transaction left idle): the work may go through on a later try.
    f.kind = FailureKind::Unreachable;
    f.message = "Сервер архива компании не успел: " + detail;
  } else if (code == "3F000" || code == "42P01") {
    f.kind = FailureKind::NotInitialised;
    f.message = "Архив компании на сервере не создан (korsi7-transfer archive init): " + detail;
  } else {
    // Every other state stays Refused, and the SQLSTATE is kept in sqlState.
    f.message = "Сервер архива компании отказал: " + detail;
  }
  failure_ = std::move(f);
}

bool PgConnection::waitReady(bool alsoWrite) {
  // A negative socket means libpq has no connection left.
  const int socket = PQsocket(conn_);
  if (socket < 0) {
    failFromConnection(FailureKind::Unreachable);
    return false;
  }
  switch (waitForSocket(socket, alsoWrite, silence_)) {
    case SocketWait::Ready:
      return true;
    case SocketWait::Silent:
      // Example: with silence_ of 40 seconds the message ends "за 40 с связь не передала ни
      // байта".
      giveUp("за " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(silence_).count()) +
             " с связь не передала ни байта");
      return false;
    case SocketWait::Failed:
      break;
  }
  giveUp("ожидание связи не удалось");
  return false;
}

// Once conn_ is null, every later run, runScript or copyIn fails at once with "прервана", even
// after clearFailure.
void PgConnection::giveUp(const std::string& why) {
  // The connection is closed: what it was in the middle of is the server's
  // to roll back, and nothing more is sent on it.
  PQfinish(conn_);
  conn_ = nullptr;
  failure_ = {FailureKind::Unreachable, {}, "Связь с сервером архива компании прервана: " + why};
}

bool PgConnection::flushAll() {
  for (;;) {
    // PQflush gives 0 when everything is sent, 1 when some remains queued, and -1 on failure.
    const int rc = PQflush(conn_);
    if (rc == 0) return true;
    if (rc < 0) {
      failFromConnection(FailureKind::Unreachable);
      return false;
    }
    // The server may be sending while it waits for the rest: take it in.
    if (!waitReady(true)) return false;
    // Reading what the server sends lets it take more, so neither side stays blocked on a full
    // buffer.
    if (PQconsumeInput(conn_) != 1) {
      failFromConnection(FailureKind::Unreachable);
      return false;
    }
  }
}

// Reads results until PQgetResult gives none, which libpq needs before the next command can be
// sent. It keeps the last successful result and the first failed one. A failed result decides even
// if later results succeeded.
Result PgConnection::collect(ExecStatusType wanted) {
  Result last;
  Result failed;
  for (;;) {
    // While PQisBusy is nonzero, PQgetResult would block, so the loop waits for the socket and
    // reads in.
    while (PQisBusy(conn_) != 0) {
      if (!waitReady(false)) return nullptr;
      if (PQconsumeInput(conn_) != 1) {
        failFromConnection(FailureKind::Unreachable);
        return nullptr;
      }
    }
    Result r(PQgetResult(conn_));
    if (!r) break;
    const ExecStatusType status = PQresultStatus(r.get());
    // Only copyIn asks for COPY_IN, and it gets the result back to send its rows rather than
    // reading on.
    if (status == PGRES_COPY_IN && wanted == PGRES_COPY_IN && !failed) return r;  // the rows go next
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      if (!failed) failed = std::move(r);
      // An unexpected COPY state would leave the server waiting for data, so the connection is
      // closed.
      if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        giveUp("сервер ждёт строк, которых программа не посылает");
        return nullptr;
      }
      continue;
    }
    last = std::move(r);
  }
  // No result at all (an empty statement) is a failure too: failFromResult then judges by the
  // connection, as Refused.
  if (failed || !last) {
    failFromResult(failed.get());
    return nullptr;
  }
  return last;
}

Result PgConnection::run(const std::string& sql, const Params& params) {
  // A failure already kept blocks every later statement.
  if (failure_) return nullptr;
  if (conn_ == nullptr) {
    failure_ = {FailureKind::Unreachable, {}, "Связь с сервером архива компании прервана"};
    return nullptr;
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  // An empty optional becomes a null pointer, which libpq sends as SQL NULL.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  // The parameters travel apart from the text, and results come back as text; the extended
  // protocol takes one statement per call.
  if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) != 1) {
    failFromConnection(FailureKind::Unreachable);
    return nullptr;
  }
  if (!flushAll()) return nullptr;
  return collect();
}

bool PgConnection::runScript(const std::string& sql) {
  if (failure_) return false;
  if (conn_ == nullptr) {
    failure_ = {FailureKind::Unreachable, {}, "Связь с сервером архива компании прервана"};
    return false;
  }
  // PQsendQuery uses the simple protocol, which accepts several statements separated by ';'.
  if (PQsendQuery(conn_, sql.c_str()) != 1) {
    failFromConnection(FailureKind::Unreachable);
    return false;
  }
  return flushAll() && collect() != nullptr;
}

bool PgConnection::copyIn(const std::string& copySql, const std::string& rows) {
  if (failure_) return false;
  if (conn_ == nullptr) {
    failure_ = {FailureKind::Unreachable, {}, "Связь с сервером архива компании прервана"};
    return false;
  }
  if (PQsendQuery(conn_, copySql.c_str()) != 1) {
    failFromConnection(FailureKind::Unreachable);
    return false;
  }
  if (!flushAll() || !collect(PGRES_COPY_IN)) return false;
  // In pieces, so that a large job is not one allocation inside libpq.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t n = std::min(kPiece, rows.size() - at);
    // In non-blocking mode the result is 1 when queued, 0 when libpq has no room, and -1 on
    // failure.
    const int rc = PQputCopyData(conn_, rows.data() + at, static_cast<int>(n));
    if (rc < 0) {
      failFromConnection(FailureKind::Unreachable);
      return false;
    }
    if (rc == 1) {
      at += n;
    } else if (!waitReady(true)) {  // libpq's buffer is full: room comes as the link carries it
      return false;
    } else if (PQflush(conn_) < 0) {
      failFromConnection(FailureKind::Unreachable);
      return false;
    }
  }
  for (;;) {
    // A null error message ends the COPY normally; 0 means the end could not be queued yet, so the
    // loop waits until it can write.
    const int rc = PQputCopyEnd(conn_, nullptr);
    if (rc < 0) {
      failFromConnection(FailureKind::Unreachable);
      return false;
    }
    if (rc == 1) break;
    if (!waitReady(true)) return false;
  }
  // The COPY's own completion result comes after the data; a server that rejects a row fails here.
  return flushAll() && collect() != nullptr;
}

ServerFailure PgConnection::abandon() {
  ServerFailure first = failure_;
  // Cleared first, or runScript would refuse to send the ROLLBACK.
  failure_ = {};
  // A rollback on a broken connection fails too; the first cause is the one to tell.
  runScript("ROLLBACK");
  // Cleared again so the ROLLBACK's own failure does not stay.
  failure_ = {};
  return first;
}

std::string PgConnection::role() {
  Result r = run("SELECT current_user");
  // Empty when the statement failed or did not return exactly one row; only the former sets
  // failure().
  return r && PQntuples(r.get()) == 1 ? PQgetvalue(r.get(), 0, 0) : std::string();
}

// Example: "a<tab>b" becomes a, backslash, t, b. Other control bytes and NUL pass unescaped, and
// textProblem refuses NUL.
void appendCopyText(std::string& out, const std::string& text) {
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
}

// Walks the text one UTF-8 sequence at a time. It refuses NUL, stray continuation bytes, lead
// bytes from 0xF8 up, short sequences, overlong forms, code points above 0x10FFFF and surrogates.
std::string textProblem(const std::string& text) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    const unsigned char c = byte(i);
    if (c == 0) return "текст содержит нулевой символ, который сервер не хранит";
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return "текст не в кодировке UTF-8";
    }
    // A sequence needs bytes up to index i + extra. Example: a three-byte lead at index 0 of a
    // two-byte text fails, since 2 >= 2.
    if (i + extra >= text.size()) return "текст не в кодировке UTF-8";
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return "текст не в кодировке UTF-8";
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, below 0x80, and is refused as overlong. ED A0 80 decodes to
    // 0xD800, a surrogate, and is refused as well.
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "текст не в кодировке UTF-8";
    i += extra + 1;
  }
  return {};
}

}  // namespace korsi::company
