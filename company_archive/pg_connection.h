#pragma once
// A connection to the company archive's PostgreSQL server through libpq:
// owning handles, statements with parameters sent apart from the text (never
// spliced into it), COPY of rows, and every failure turned into a
// ServerFailure that says in Russian what the user meets: the server not
// reached, the certificate refused, no permission, the archive not made.

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korsi::company {

// What went wrong, by what the user can do about it.
enum class FailureKind {
  None,
  Unreachable,      // no connection, or it broke: the job waits in the outbox
  Certificate,      // the server's certificate was refused (sslmode=verify-*)
  Login,            // the server refused the role (no such role, password, pg_hba)
  Permission,       // the role may not do this (SQLSTATE 42501)
  NotInitialised,   // no archive schema on the server
  SchemaTooNew,     // the server's archive is newer than this program
  Refused,          // any other error of the server's
};

struct ServerFailure {
  FailureKind kind = FailureKind::None;
  std::string sqlState;  // five characters when the server gave one
  std::string message;   // Russian, for the user, with the server's own words
  explicit operator bool() const { return kind != FailureKind::None; }
  // Whether the work may succeed later unchanged (the outbox keeps it).
  bool transient() const { return kind == FailureKind::Unreachable; }
};

struct ResultClear {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// A statement's parameters as text; nothing is NULL.
using Params = std::vector<std::optional<std::string>>;

// How long a link and the server may take. A ship's link can go silent
// without closing: the program gives up after `silence` without a byte
// moving (or data unacknowledged as long), and the server ends the
// session's statement, its idle open transaction and its wait for a lock
// sooner than that, so that the job is free again when the program gives
// up and the next sending goes through at once. A statement waiting for
// the program's data (a COPY) is one the server cannot end: the next
// sending of the same role ends that session instead (company_archive.cpp).
// Keepalives find a link that is dead underneath.
struct LinkLimits {
  std::chrono::seconds silence{40};
  std::chrono::seconds statement{30};
  std::chrono::seconds idleInTransaction{20};
  std::chrono::seconds lock{15};
  // Keepalive probes after this much quiet, then every `probeInterval`,
  // `probes` times (the count is fixed at 10 on Windows).
  std::chrono::seconds probeAfter{10};
  std::chrono::seconds probeInterval{4};
  int probes = 3;
  // Data sent and not acknowledged for this long ends the link (Linux).
  std::chrono::milliseconds unacknowledged{40000};
};

struct ConnectOptions {
  // The company accepts a link whose server is not checked (kestro.conf's
  // company_archive_insecure yes).
  bool insecureAllowed = false;
  LinkLimits limits;
};

class PgConnection {
 public:
  // Connects with a libpq connection string or URI; check failure() after.
  // Passwords come from libpq's own files (~/.pgpass, PGPASSFILE, a service
  // file), never from the program's configuration: a URI with one is
  // refused, as is a link whose server is not checked to another machine
  // unless options allow it (link_safety.h).
  explicit PgConnection(const std::string& uri, const ConnectOptions& options = {});
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  const ServerFailure& failure() const noexcept { return failure_; }
  bool ok() const noexcept { return !failure_; }
  PGconn* raw() const noexcept { return conn_; }

  // Runs one statement (with $1, $2 ... parameters); nothing and failure()
  // set when the server refused it. Once failed, a connection runs nothing
  // more until clearFailure().
  Result run(const std::string& sql, const Params& params = {});
  // Runs statements without parameters (several, separated by ';').
  bool runScript(const std::string& sql);

  // COPY ... FROM STDIN with rows already in COPY's text format.
  bool copyIn(const std::string& copySql, const std::string& rows);

  // Lifts the statement and silence limits, for the schema's migrations,
  // whose statements may run long on a large archive.
  bool withoutTimeLimits();

  void clearFailure() { failure_ = {}; }
  // Rolls back the transaction under way and returns the failure that ended
  // it; the connection runs statements again (when it still can).
  ServerFailure abandon();
  // The current user's role name as the server knows it.
  std::string role();

 private:
  void failFromResult(const PGresult* result);
  void failFromConnection(FailureKind fallback);
  // Sends what libpq holds and waits for the whole reply: the last result,
  // or the first that failed (nothing then, failure() set).
  bool flushAll();
  Result collect(ExecStatusType wanted = PGRES_COMMAND_OK);
  bool waitReady(bool alsoWrite);
  void giveUp(const std::string& why);

  PGconn* conn_ = nullptr;
  ServerFailure failure_;
  std::chrono::milliseconds silence_{-1};  // negative: no limit
};

// COPY's text format: backslash, tab, newline and carriage return escaped;
// other bytes pass as they are.
void appendCopyText(std::string& out, const std::string& text);
inline constexpr const char* kCopyNull = "\\N";

// Why a text cannot be stored by PostgreSQL (a NUL character, not UTF-8);
// empty when it can.
std::string textProblem(const std::string& text);

}  // namespace korsi::company
