#pragma once
// The outbox: jobs waiting for the company archive, in a SQLite file of the
// user's (korsi7-outbox.sqlite). Every publication goes through it: the job
// is put in and made durable first, sent, and taken out only after the
// server has committed it. A program killed at any point leaves the job in
// the outbox, and sending it again adds nothing on the server (the same
// content of a job is stored once), so each job is stored exactly once.
//
// A job the server refused stays with the server's words until the user
// drops it or publishes it again; it is no longer sent, nor counted as
// waiting, and holds up nothing behind it.
//
// A job goes in and comes out through a job file of its own in a scratch
// folder beside the outbox ("korsi7-outbox.sqlite.<random>.work"), held by
// the program for as long as it uses it (platform::FolderLock); a folder
// left by a killed program is removed by the next one that opens the
// outbox, and so are the loose scratch files older programs left.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspection/inspection_job.h"
#include "services/file_platform.h"

struct sqlite3;

namespace korsi::company {

inline constexpr const char* kOutboxFileName = "korsi7-outbox.sqlite";

struct OutboxEntry {
  std::int64_t seq = 0;  // the order of sending
  std::string jobId;
  std::string contentHash;
  std::string object;
  std::string queuedAt;   // ISO 8601, UTC
  std::string lastError;  // the server's refusal, empty when none
  bool refused() const noexcept { return !lastError.empty(); }
};

struct OutboxCounts {
  std::size_t waiting = 0;  // to be sent
  std::size_t refused = 0;  // refused by the server, kept until dropped
};

struct Dropped {
  std::vector<OutboxEntry> entries;  // what was taken out
  std::string refusal;               // why nothing was (no such entry, not refused)
};

class Outbox {
 public:
  // Opens the file, making it when missing; nothing and *error set when it
  // cannot be.
  static std::unique_ptr<Outbox> open(const std::string& path, std::string* error);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  const std::string& path() const noexcept { return path_; }

  // Puts the job in (durably); a job whose same content already waits is not
  // put in twice (*alreadyWaiting). The same content refused before is put
  // in anew, behind the others: publishing it again asks for another try.
  // Empty on success, else why not.
  std::string add(const job::InspectionJob& job, bool* alreadyWaiting = nullptr);
  // The jobs in the outbox, oldest first, the refused ones too; nothing with
  // *error set when unreadable.
  std::optional<std::vector<OutboxEntry>> entries(std::string* error) const;
  std::optional<OutboxCounts> counts(std::string* error) const;
  // Takes out the refused entries of a job (its ID) or one refused entry (its
  // number, as entries() gives it). An entry the server has not refused is
  // not dropped: it will be sent.
  Dropped drop(const std::string& target);
  // The job of an entry as it was put in.
  std::optional<job::InspectionJob> job(std::int64_t seq, std::string* error) const;
  std::string remove(std::int64_t seq);
  std::string noteRefusal(std::int64_t seq, const std::string& text);

 private:
  Outbox(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
  // A job file's name in this program's scratch folder (made and held on
  // first use); empty with *error set when the folder cannot be made.
  std::string scratchFile(std::string* error) const;

  std::string path_;
  sqlite3* db_;
  mutable std::string scratchFolder_;
  mutable platform::FolderLock scratchHold_;
};

}  // namespace korsi::company
