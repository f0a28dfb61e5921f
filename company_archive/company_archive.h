#pragma once
// The company archive as the desktop program and korsi7-transfer use it:
// where it is (the configuration's "company_archive" line, a libpq URI) and
// the outbox beside the user's files; publishing a job through the outbox;
// sending what waits. Every message is Russian and names the cause.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "company_archive/archive_outbox.h"
#include "company_archive/pg_connection.h"
#include "inspection/inspection_job.h"
#include "services/config.h"

namespace korsi::company {

inline constexpr const char* kCompanyArchiveKey = "company_archive";

// The URI of the "company_archive" line; nothing without the line (or with
// an empty value), and then the program has no company archive at all.
std::optional<std::string> companyArchiveUri(const Config& config);

// Whether this build has the company archive (a build made without libpq
// has not).
bool companyArchiveSupported();

// Whether the company accepts a link whose server is not checked
// (kestro.conf's "company_archive_insecure yes").
bool insecureLinksAllowed(const Config& config);

struct ArchivePlace {
  std::string uri;
  std::string outboxPath;
  bool insecureAllowed = false;
  ConnectOptions connectOptions() const { return ConnectOptions{insecureAllowed, {}}; }
};

// What the program says once a run about a link the company accepts
// unchecked; empty when the link is checked or refused.
std::string archiveLinkNotice(const ArchivePlace& place);

// What became of the jobs in the outbox.
struct SyncReport {
  std::size_t sent = 0;          // stored now as a new revision
  std::size_t alreadyThere = 0;  // the server had them already (taken out)
  std::size_t waiting = 0;       // still to be sent after this
  std::size_t refused = 0;       // kept in the outbox, refused by the server (now or before)
  ServerFailure stop;            // why sending stopped (the server not reached, its schema)
  std::vector<std::string> refusals;  // jobs the server refused now, shown safely (visibleText)
  std::string outboxError;       // the outbox itself could not be read or written
  // The role's own jobs a reviewer returned for rework and no newer
  // revision has answered yet, each in a line with the reviewer's words
  // (shown safely); read whenever the sending reached the server.
  std::vector<std::string> returned;
  // Each job sent now, in order: the revision that holds its content.
  struct Sent {
    std::string jobId;
    std::string contentHash;
    int revision = 0;
    bool added = false;
  };
  std::vector<Sent> done;
};

// Sends the waiting jobs, oldest first, each exactly once; stops at the
// first failure to reach the server, and before anything when the server's
// archive is newer than this program (or not there). A job the server
// refuses stays with its words, is not sent again and holds up nothing.
SyncReport sendOutbox(const ArchivePlace& place);

struct PublishReport {
  enum class Result { Published, AlreadyThere, Queued, Refused, Invalid };
  Result result = Result::Invalid;
  int revision = 0;
  std::size_t waiting = 0;  // jobs left in the outbox
  std::string message;      // one or more lines for the user
};

// Puts the job in the outbox, then sends the outbox. The job must have its
// identity (job_id.h).
PublishReport publishThroughOutbox(const ArchivePlace& place, const job::InspectionJob& job);

// How many jobs wait to be sent (the refused ones not counted); nothing with
// *error set when the outbox cannot be read.
std::optional<std::size_t> waitingJobs(const std::string& outboxPath, std::string* error);
// How many wait and how many the server refused.
std::optional<OutboxCounts> outboxCounts(const std::string& outboxPath, std::string* error);

}  // namespace korsi::company
