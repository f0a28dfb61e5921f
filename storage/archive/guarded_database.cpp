/*
 * Opens an SQLite file so that its contents cannot make SQLite do much work. It applies tight
 * limits and a defensive configuration with views, triggers and extensions off. A progress handler
 * interrupts any statement once a step budget, scaled to the file's size, runs out or a shared
 * stop flag is set. schemaProblem accepts only the expected tables with their exact create text.
 * release hands the connection out without the handler. errorText reports a stop or an exhausted
 * budget before SQLite's own message.
 */
#include "storage/archive/guarded_database.h"

#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "services/utf8_path.h"

namespace korsi::archive::sqlite {

namespace {

// The progress handler is called after this many virtual-machine steps of
// a statement, counted over all its rows.
constexpr int kStepsPerCall = 100;

// Far above what the program's own statements and files need, far below
// what would let a file make SQLite work for long or hold much memory.
struct Limit {
  int id;
  int value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_LENGTH, 1'000'000},        {SQLITE_LIMIT_SQL_LENGTH, 100'000},
    {SQLITE_LIMIT_COLUMN, 100},              {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 3},       {SQLITE_LIMIT_VDBE_OP, 100'000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},          {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50},  {SQLITE_LIMIT_VARIABLE_NUMBER, 20},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},         {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// True only when the call succeeds and SQLite reports back the requested value, so an option that
// does not take effect counts as a failure.
bool configure(sqlite3* db, int option, int value) {
  int now = -1;
  return sqlite3_db_config(db, option, value, &now) == SQLITE_OK && now == value;
}

// A NULL column reads as an empty view; the byte count keeps embedded zero bytes in the text.
std::string_view text(sqlite3_stmt* st, int column) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string_view();
}

// The journal beside the file that holds something, if any: the file's
// latest state is not in the file alone.
std::string journalWithContent(const std::string& path) {
  for (const char* suffix : {"-wal", "-journal"}) {
    std::error_code ec;
    // On error file_size returns the largest value, not zero, which is why ec is checked as well.
    if (std::filesystem::file_size(utf8Path(path + suffix), ec) > 0 && !ec) {
      // For "data/a.mdb" with a non-empty "data/a.mdb-wal" this gives "a.mdb-wal". With no
      // separator, npos + 1 wraps to 0 and the whole path is kept.
      return path.substr(path.find_last_of("/\\") + 1) + suffix;
    }
  }
  return {};
}

// The file's name as an SQLite URI that opens it read only and unchanging
// (https://sqlite.org/uri.html): the characters URIs give a meaning escaped,
// and an absolute path given an empty authority, so that "//host/..." is
// never read as one.
std::string unchangingUri(const std::string& path) {
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      // '%' becomes "%25", '?' becomes "%3F" and '#' becomes "%23".
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  // With immutable=1 SQLite takes no locks and ignores any journal, which is why a journal with
  // content is refused before opening.
  return uri + "?immutable=1";
}

}  // namespace

GuardedDatabase::GuardedDatabase(const std::string& path, int flags, const ReadBudget& budget, Opening opening)
    : stop_(budget.stop) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(utf8Path(path), ec);
  // A size that cannot be read counts as zero bytes, which leaves only the fixed steps.
  const std::uint64_t bytes = ec ? 0 : static_cast<std::uint64_t>(size);
  // With fixedSteps 10'000, stepsPerByte 2 and a 45'000-byte file, (10'000 + 90'000) / 100 allows
  // 1'000 handler calls.
  callsLeft_ = (budget.fixedSteps + budget.stepsPerByte * bytes) / kStepsPerCall;

  if (opening == Opening::ReadOnlyUnchanging) {
    if (const std::string journal = journalWithContent(path); !journal.empty()) {
      openError_ = "рядом с файлом лежит журнал «" + journal +
                   "»: файл записывает другая программа или её запись прервалась; закройте её и откройте файл снова";
      return;
    }
    db_ = open(unchangingUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, openError_);
  } else {
    // Create is stripped from the flags, so a missing file is an error, not a new database.
    db_ = open(path, flags & ~SQLITE_OPEN_CREATE, openError_);
  }
  if (!db_) return;
  sqlite3* db = db_.get();
  for (const Limit& limit : kLimits) sqlite3_limit(db, limit.id, limit.value);
  const bool guarded = configure(db, SQLITE_DBCONFIG_DEFENSIVE, 1) && configure(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0) &&
                       configure(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0) && configure(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0) &&
                       configure(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
  // The handler receives this object's address, so it must be removed before the connection leaves
  // this object; the destructor and release do that.
  sqlite3_progress_handler(db, kStepsPerCall, &GuardedDatabase::onProgress, this);
  if (!guarded || !exec(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0", openError_)) {
    if (!guarded) openError_ = "SQLite не даёт открыть файл с защитой";
    // After any failure db_ is empty and openError_ says why.
    db_.reset();
  }
}

GuardedDatabase::~GuardedDatabase() {
  if (db_) sqlite3_progress_handler(db_.get(), 0, nullptr, nullptr);
}

int GuardedDatabase::onProgress(void* self) {
  auto* guard = static_cast<GuardedDatabase*>(self);
  // A nonzero return makes SQLite interrupt the running statement. The flags record the cause for
  // errorText.
  if (guard->stop_ && guard->stop_->load(std::memory_order_relaxed)) {
    guard->stopped_ = true;
    return 1;
  }
  if (guard->callsLeft_ == 0) {
    guard->exhausted_ = true;
    return 1;
  }
  --guard->callsLeft_;
  return 0;
}

bool GuardedDatabase::stopRequested() {
  // This sees a set stop flag even when no statement has run the handler since.
  if (stop_ && stop_->load(std::memory_order_relaxed)) stopped_ = true;
  return stopped_;
}

Connection GuardedDatabase::release() {
  if (db_) sqlite3_progress_handler(db_.get(), 0, nullptr, nullptr);
  // The limits and configuration set above stay on the released connection.
  return std::move(db_);
}

std::string GuardedDatabase::errorText() const {
  if (stopped_) return kReadStoppedText;
  if (exhausted_) return kReadTooLongText;
  return sqlite::errorText(db_.get());
}

std::string GuardedDatabase::schemaProblem(std::span<const ExpectedTable> tables) const {
  std::string error;
  // Rows come in creation order, so the first offending object is the one reported.
  Statement st = prepare(db_.get(), "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid", error);
  if (!st) return errorText();
  std::set<std::string, std::less<>> found;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const std::string_view type = text(st.get(), 0);
    const std::string_view name = text(st.get(), 1);
    const std::string_view table = text(st.get(), 2);
    const bool hasSql = sqlite3_column_type(st.get(), 3) != SQLITE_NULL;
    const std::string_view sql = text(st.get(), 3);
    const auto expected = [&](std::string_view of) -> const ExpectedTable* {
      for (const ExpectedTable& t : tables) {
        if (of == t.name) return &t;
      }
      return nullptr;
    };
    // The create text must match byte for byte, so even added spaces or another letter case count
    // as a different table.
    if (type == "table") {
      const ExpectedTable* t = expected(name);
      if (!t) return "лишняя таблица «" + std::string(name) + "»";
      if (sql != t->createSql) return "таблица «" + std::string(name) + "» устроена не так, как её создаёт программа";
      // found also drives the check for missing tables after the loop.
      if (!found.emplace(name).second) return "таблица «" + std::string(name) + "» записана дважды";
    } else if (type == "index" && !hasSql && name.starts_with("sqlite_autoindex_") && expected(table)) {
      // The index SQLite makes itself for a primary key that is not the row number.
    } else if (type == "view") {
      return "в файле есть представление «" + std::string(name) + "»" + (expected(name) ? ", а не таблица" : "");
    } else if (type == "trigger") {
      return "в файле есть триггер «" + std::string(name) + "»";
    } else {
      return "лишний объект «" + std::string(name) + "» (" + std::string(type) + ")";
    }
  }
  // An interrupted scan, from the budget or the stop flag, ends here with errorText's message.
  if (rc != SQLITE_DONE) return errorText();
  for (const ExpectedTable& t : tables) {
    if (!found.contains(std::string_view(t.name))) return "нет таблицы «" + std::string(t.name) + "»";
  }
  return {};
}

}  // namespace korsi::archive::sqlite
