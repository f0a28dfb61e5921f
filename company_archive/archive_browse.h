#pragma once
// Reading the company archive and approving in it: the list of jobs (the
// current revision of each) by object, client, inspector, publication dates
// and verdict; one job's revision as a job again; the approval of a job's
// current revision, or its return to the inspector with reasons, which the
// server allows to reviewers only, on another's publication, while it is
// current and undecided.

#include <optional>
#include <string>
#include <vector>

#include "company_archive/pg_connection.h"
#include "inspection/inspection_job.h"

namespace korsi::company {

struct JobFilter {
  std::optional<std::string> object;     // the header's object, exactly
  std::optional<std::string> client;     // exactly
  std::optional<std::string> inspector;  // the header's inspector or the publishing role, exactly
  std::optional<std::string> since;      // published on or after (a date or time PostgreSQL reads)
  std::optional<std::string> until;      // published before the end of this day (or before this time)
  std::optional<std::string> verdict;    // pass, fail, too_few_measurements, not_applicable, none
  // A page: at most `limit` jobs (0: all), those after the cursor that the
  // page before gave (JobList::next).
  std::size_t limit = 0;
  std::optional<std::string> after;
};

// Whether a text is a cursor of the list (as JobList::next gives one).
bool isListCursor(const std::string& text);

struct ListedJob {
  std::string id;
  job::JobHeader header;
  std::string role;  // who published it (the job's owner)
  std::string verdict;
  std::string verdictText;
  int revision = 0;
  std::string publishedAt;  // ISO 8601, UTC
  std::string approvedAt;   // empty when not approved
  std::string approvedBy;
  std::string returnedAt;  // empty when not returned
  std::string returnedBy;
  std::string returnReasons;
};

struct JobList {
  ServerFailure failure;
  std::vector<ListedJob> jobs;  // newest publication first
  bool more = false;  // more jobs follow this page
  std::string next;   // then the cursor that lists them (JobFilter::after)
};
JobList listJobs(PgConnection& db, const JobFilter& filter);

// The query listJobs runs and its parameters (for EXPLAIN).
std::pair<std::string, Params> listQuery(const JobFilter& filter);

struct FetchedJob {
  ServerFailure failure;
  std::string notFound;  // "В архиве компании нет проверки …" when there is none
  job::InspectionJob job;
  ListedJob listed;  // that revision's listing
};
// The current revision, or the one named. Like the list and the approval,
// it first checks the server's schema (checkArchiveSchema).
FetchedJob fetchJob(PgConnection& db, const std::string& id, std::optional<int> revision = std::nullopt);

// The job's current revision (the one a decision without a number is on).
struct CurrentRevision {
  ServerFailure failure;
  std::string refusal;  // no such job
  int revision = 0;
};
CurrentRevision currentRevision(PgConnection& db, const std::string& id);

struct Approval {
  ServerFailure failure;
  // The server's words: no such job or revision; "Опубликована ревизия N
  // (кем, когда): откройте её" when the revision is no longer current;
  // already approved or returned.
  std::string refusal;
  int revision = 0;  // the revision decided on
};
// Approves the revision the reviewer saw (nothing: the current one, asked
// first). A publication of the job under way is waited for.
Approval approveJob(PgConnection& db, const std::string& id, std::optional<int> revision = std::nullopt);
// Returns the revision to its inspector with the reasons (the audit log
// keeps them); the job's next revision answers it.
Approval returnRevision(PgConnection& db, const std::string& id, std::optional<int> revision,
                        const std::string& reasons);

}  // namespace korsi::company
