#pragma once
// Publishing one job to the company archive: one transaction in which the
// server opens the job's next revision (korsi7.open_revision; a new job is
// made with its first), the client adds its areas, readings and report
// summaries (COPY), and the server closes it (korsi7.close_revision), hashing
// the content. Content equal to the job's current revision adds nothing and
// says which revision holds it; any other content is the next revision, even
// when an earlier one held it. Nothing is overwritten. Who may publish what,
// and every fact derived from it (owner, number, time, hash, the list's row),
// is the server's decision.

#include <string>

#include "company_archive/pg_connection.h"
#include "inspection/inspection_job.h"

namespace korsi::company {

struct PublishOutcome {
  ServerFailure failure;
  int revision = 0;    // the revision that holds the content
  bool added = false;  // false: the job's current revision holds this content already
};

// The job must have an identity and pass publishProblem (job_rows.h).
PublishOutcome publishJob(PgConnection& db, const job::InspectionJob& job);

}  // namespace korsi::company
