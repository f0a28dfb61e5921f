/*
 * Keeps jobs waiting to go to the company archive in a SQLite file, one row per content of a job,
 * sent in seq order. add() writes the job through its own job-file format into a scratch file,
 * stores those bytes and deletes the file; job() does the reverse, so an entry comes back as it
 * was saved. Each Outbox makes and holds its scratch folder on first use and removes it in its
 * destructor, while open() first sweeps what killed programs left. A non-empty last_error marks an
 * entry the server refused: noteRefusal() sets it, and drop() and remove() delete rows.
 */
#include "company_archive/archive_outbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "company_archive/job_rows.h"
#include "inspection/job_file.h"
#include "services/utf8_path.h"
#include "storage/archive/sqlite.h"

namespace korsi::company {

namespace {

namespace sqlite = korsi::archive::sqlite;

// seq is AUTOINCREMENT, so no number is handed out twice, even after the newest row is deleted,
// and a re-added job always sorts after everything already queued. UNIQUE (job_id, content_hash)
// keeps one row per content of a job. last_error '' marks a waiting entry.
constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, job_id TEXT NOT NULL,"
    " content_hash TEXT NOT NULL, object TEXT NOT NULL,"
    " queued_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
    " job BLOB NOT NULL, last_error TEXT NOT NULL DEFAULT '', UNIQUE (job_id, content_hash))";

// The text is fetched before its byte count, the order SQLite asks for, and copied by length so a
// value holding a zero byte is kept whole; a NULL column gives an empty string.
std::string columnText(sqlite3_stmt* st, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
}

std::string randomPart() {
  std::random_device entropy;
  return std::to_string(entropy()) + std::to_string(entropy());
}

constexpr const char* kScratchSuffix = ".work";
// A loose scratch file of an older program's is taken for abandoned only when
// it is this old: such a program may be at work on a younger one.
constexpr auto kLooseScratchAge = std::chrono::minutes(10);

// Removes what killed programs left beside the outbox: scratch folders no
// program holds any more, and loose scratch job files of older programs
// ("<outbox>.<random>.kjob" and the job file's own temporaries of it).
void sweepScratch(const std::string& outbox) {
  namespace fs = std::filesystem;
  const fs::path box = utf8Path(outbox);
  const std::string prefix = utf8Text(box.filename()) + ".";
  std::error_code ec;
  // A bare file name has an empty parent, so "korsi7-outbox.sqlite" is swept in the current
  // directory; an error opening or stepping the listing ends the sweep quietly.
  fs::directory_iterator it(box.parent_path().empty() ? fs::path(".") : box.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = utf8Text(it->path().filename());
    if (!name.starts_with(prefix)) continue;
    std::error_code ignored;
    if (name.ends_with(kScratchSuffix) && it->is_directory(ignored)) {
      platform::FolderLock hold;
      std::error_code lockError;
      // A folder goes only when this program gets the hold; one held by another program, or one on
      // a file system without holds (NotSupported), is left.
      if (hold.acquire(utf8Text(it->path()), lockError) != platform::FolderLock::Outcome::Held) continue;
      // Removed while held, so that no program takes it meanwhile; where a
      // held folder cannot go (Windows keeps the hold's file), once more after.
      fs::remove_all(it->path(), ignored);
      hold = platform::FolderLock();
      if (fs::exists(it->path(), ignored)) fs::remove_all(it->path(), ignored);
    } else if (name.find(".kjob") != std::string::npos && it->is_regular_file(ignored)) {
      const auto written = fs::last_write_time(it->path(), ignored);
      // A file whose time cannot be read is kept, and so is one last written 10 minutes ago or
      // less.
      if (!ignored && fs::file_time_type::clock::now() - written > kLooseScratchAge) fs::remove(it->path(), ignored);
    }
  }
}

std::string readWhole(const std::string& path) {
  std::ifstream in(utf8Path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::unique_ptr<Outbox> Outbox::open(const std::string& path, std::string* error) {
  sweepScratch(path);
  std::string why;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *error = "Не удалось открыть очередь на отправку «" + path + "»: " + sqlite::errorText(raw);
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here.
    sqlite3_close_v2(raw);
    return nullptr;
  }
  std::unique_ptr<Outbox> box(new Outbox(path, raw));
  // The desktop program and korsi7-transfer may use one outbox at once; a
  // job put in survives a crash of the program and of the machine.
  sqlite3_busy_timeout(raw, 10000);
  if (!sqlite::exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", why) ||
      !sqlite::exec(raw, kSchemaSql, why)) {
    *error = "Не удалось открыть очередь на отправку «" + path + "»: " + why;
    return nullptr;
  }
  return box;
}

// The hold is released before remove_all, as the sweep does; a default FolderLock holds nothing.
Outbox::~Outbox() {
  sqlite3_close_v2(db_);
  if (!scratchFolder_.empty()) {
    scratchHold_ = platform::FolderLock();
    std::error_code ignored;
    std::filesystem::remove_all(utf8Path(scratchFolder_), ignored);
  }
}

// The loop runs only while no folder is held yet, at most five times. Once one is held, every
// later call returns the same path, job.kjob inside it, so add() and job() share one file name and
// each deletes the file after use.
std::string Outbox::scratchFile(std::string* error) const {
  // Made, then held; a folder that another program's sweep took between the
  // two (it held or removed it first) is given up for a new one.
  for (int attempt = 0; scratchFolder_.empty() && attempt < 5; ++attempt) {
    const std::string folder = path_ + "." + randomPart() + kScratchSuffix;
    std::error_code ec;
    // A false result, whether from an error or from a folder of that name already existing, ends
    // the call with *error set rather than trying another name.
    if (!std::filesystem::create_directory(utf8Path(folder), ec)) {
      *error = "не удалось создать папку «" + folder + "»" + (ec ? ": " + ec.message() : std::string());
      return {};
    }
    // A file system that cannot hold a folder at all (NotSupported) is used
    // unheld: no sweep can hold such a folder either, so none removes it.
    const bool taken = scratchHold_.acquire(folder, ec) != platform::FolderLock::Outcome::HeldByAnother;
    // Held or NotSupported counts as taken. The folder must still exist after the hold, since a
    // sweep may have removed it between its creation and the hold.
    if (taken && std::filesystem::is_directory(utf8Path(folder), ec)) {
      scratchFolder_ = folder;
    } else {
      scratchHold_ = platform::FolderLock();
      std::filesystem::remove_all(utf8Path(folder), ec);
    }
  }
  if (scratchFolder_.empty()) {
    *error = "не удалось занять папку для файла проверки рядом с «" + path_ + "»";
    return {};
  }
  return utf8Text(utf8Path(scratchFolder_) / "job.kjob");
}

// The job is saved, read back and the scratch file deleted before any database work, so the
// transaction holds its write lock only for its two statements.
std::string Outbox::add(const job::InspectionJob& j, bool* alreadyWaiting) {
  const auto failed = [&](const std::string& why) { return "Не удалось поставить проверку в очередь «" + path_ + "»: " + why; };
  // The job goes in as its own job file, so that it comes out as it went in.
  std::string scratchError;
  const std::string scratch = scratchFile(&scratchError);
  if (scratch.empty()) return failed(scratchError);
  if (const std::string why = job::saveJob(scratch, j); !why.empty()) return failed(why);
  const std::string bytes = readWhole(scratch);
  std::error_code ignored;
  std::filesystem::remove(utf8Path(scratch), ignored);
  if (bytes.empty()) return failed("файл проверки не прочитан");

  std::string why;
  const std::string hash = contentHash(j);
  // The same content refused before goes in anew, at the end: one
  // transaction, so that a crash keeps the old entry or the new one.
  if (!sqlite::exec(db_, "BEGIN IMMEDIATE", why)) return failed(why);
  sqlite::Statement again =
      sqlite::prepare(db_, "DELETE FROM outbox WHERE job_id = ? AND content_hash = ? AND last_error <> ''", why);
  if (again) {
    sqlite3_bind_text(again.get(), 1, j.id.data(), static_cast<int>(j.id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(again.get(), 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
  }
  if (!again || sqlite3_step(again.get()) != SQLITE_DONE) {
    if (again) why = sqlite::errorText(db_);
    sqlite::exec(db_, "ROLLBACK", scratchError);
    return failed(why);
  }
  sqlite::Statement st = sqlite::prepare(
      db_, "INSERT INTO outbox (job_id, content_hash, object, job) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING", why);
  if (!st) {
    sqlite::exec(db_, "ROLLBACK", scratchError);
    return failed(why);
  }
  sqlite3_bind_text(st.get(), 1, j.id.data(), static_cast<int>(j.id.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st.get(), 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st.get(), 3, j.header.object.data(), static_cast<int>(j.header.object.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(st.get(), 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    why = sqlite::errorText(db_);
    sqlite::exec(db_, "ROLLBACK", scratchError);
    return failed(why);
  }
  // sqlite3_changes counts the rows of the last statement, this INSERT: 0 when ON CONFLICT skipped
  // it because the same content was already waiting.
  if (alreadyWaiting != nullptr) *alreadyWaiting = sqlite3_changes(db_) == 0;
  if (!sqlite::exec(db_, "COMMIT", why)) {
    sqlite::exec(db_, "ROLLBACK", scratchError);
    return failed(why);
  }
  return {};
}

std::optional<std::vector<OutboxEntry>> Outbox::entries(std::string* error) const {
  std::string why;
  sqlite::Statement st = sqlite::prepare(
      db_, "SELECT seq, job_id, content_hash, object, queued_at, last_error FROM outbox ORDER BY seq", why);
  std::vector<OutboxEntry> out;
  // rc starts as an error so that a failed prepare reports the prepare's message; an empty outbox
  // ends on SQLITE_DONE and gives an empty list.
  int rc = SQLITE_ERROR;
  if (st) {
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      out.push_back({sqlite3_column_int64(st.get(), 0), columnText(st.get(), 1), columnText(st.get(), 2),
                     columnText(st.get(), 3), columnText(st.get(), 4), columnText(st.get(), 5)});
    }
  }
  if (rc != SQLITE_DONE) {
    *error = "Не удалось прочитать очередь на отправку «" + path_ + "»: " + (st ? sqlite::errorText(db_) : why);
    return std::nullopt;
  }
  return out;
}

std::optional<OutboxCounts> Outbox::counts(std::string* error) const {
  const auto all = entries(error);
  if (!all) return std::nullopt;
  OutboxCounts n;
  for (const OutboxEntry& e : *all) ++(e.refused() ? n.refused : n.waiting);
  return n;
}

Dropped Outbox::drop(const std::string& target) {
  Dropped out;
  std::string error;
  const auto all = entries(&error);
  if (!all) {
    out.refusal = error;
    return out;
  }
  std::vector<OutboxEntry> chosen;
  for (const OutboxEntry& e : *all) {
    // The target may be a job ID or a seq written in decimal, so "7" picks the entry numbered 7.
    if (e.jobId == target || std::to_string(e.seq) == target) chosen.push_back(e);
  }
  if (chosen.empty()) {
    out.refusal = "В очереди на отправку нет проверки " + target;
    return out;
  }
  // When every chosen entry is still waiting, nothing is removed and the refusal names the first
  // of them.
  if (std::none_of(chosen.begin(), chosen.end(), [](const OutboxEntry& e) { return e.refused(); })) {
    out.refusal = "Проверка «" + chosen.front().object + "» (" + chosen.front().jobId +
                  ") ждёт отправки, сервер её не отвергал: она будет отправлена; убрать из очереди можно только "
                  "отвергнутую сервером";
    return out;
  }
  for (const OutboxEntry& e : chosen) {
    if (!e.refused()) continue;  // waiting: it will be sent
    // Each delete is its own statement; on a failure the entries removed so far stay removed and
    // stay listed in out.entries beside the refusal.
    if (const std::string why = remove(e.seq); !why.empty()) {
      out.refusal = "Не удалось убрать проверку из очереди «" + path_ + "»: " + why;
      return out;
    }
    out.entries.push_back(e);
  }
  return out;
}

std::optional<job::InspectionJob> Outbox::job(std::int64_t seq, std::string* error) const {
  std::string why;
  sqlite::Statement st = sqlite::prepare(db_, "SELECT job FROM outbox WHERE seq = ?", why);
  if (!st) {
    *error = why;
    return std::nullopt;
  }
  sqlite3_bind_int64(st.get(), 1, seq);
  if (sqlite3_step(st.get()) != SQLITE_ROW) {
    *error = "в очереди нет записи " + std::to_string(seq);
    return std::nullopt;
  }
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st.get(), 0));
  const std::string blob(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 0)));
  const std::string scratch = scratchFile(error);
  if (scratch.empty()) return std::nullopt;
  {
    std::ofstream out(utf8Path(scratch), std::ios::binary | std::ios::trunc);
    out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    if (!out.flush()) {
      *error = "не удалось записать «" + scratch + "»";
      return std::nullopt;
    }
  }
  // Read through the job-file reader, the same format add() wrote; the scratch file is deleted
  // whether it opened or not.
  job::OpenedJob opened = job::openJob(scratch);
  std::error_code ignored;
  std::filesystem::remove(utf8Path(scratch), ignored);
  if (!opened.ok()) {
    *error = opened.error;
    return std::nullopt;
  }
  return std::move(opened.job);
}

std::string Outbox::remove(std::int64_t seq) {
  std::string why;
  sqlite::Statement st = sqlite::prepare(db_, "DELETE FROM outbox WHERE seq = ?", why);
  if (!st) return why;
  sqlite3_bind_int64(st.get(), 1, seq);
  return sqlite3_step(st.get()) == SQLITE_DONE ? std::string() : sqlite::errorText(db_);
}

std::string Outbox::noteRefusal(std::int64_t seq, const std::string& text) {
  std::string why;
  sqlite::Statement st = sqlite::prepare(db_, "UPDATE outbox SET last_error = ? WHERE seq = ?", why);
  if (!st) return why;
  sqlite3_bind_text(st.get(), 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st.get(), 2, seq);
  // refused() only tests last_error for emptiness, so an empty text would put the entry back among
  // the waiting ones; a seq that matches no row changes nothing and returns empty.
  return sqlite3_step(st.get()) == SQLITE_DONE ? std::string() : sqlite::errorText(db_);
}

}  // namespace korsi::company
