#pragma once
// What the company archive holds as a job's current revision, asked before
// the job is published: a job whose identity the server knows under another
// object is most likely an older job's copy that kept its identity (last
// week's "Танк 3" reused for "Танк 4"), and publishing it would make it the
// next revision of that job and put it in that job's place in the list.

#include <optional>
#include <string>

#include "company_archive/company_archive.h"
#include "company_archive/pg_connection.h"
#include "inspection/inspection_job.h"

namespace korsi::company {

struct CurrentObject {
  ServerFailure failure;
  // The object of the job's current revision; nothing when the server holds
  // no revision of the job.
  std::optional<std::string> object;
};
// Checks the server's schema first, as every connection does.
CurrentObject currentObject(PgConnection& db, const std::string& jobId);

struct ObjectClash {
  // The server could not be asked (not reached, its schema): the
  // publication then goes as it did before, and says why it cannot be sent.
  ServerFailure failure;
  // The object of the server's current revision of the job, when it is
  // another than the job's own.
  std::optional<std::string> serverObject;
};
// Connects to the archive and compares the job's object with the server's
// current revision's, letter for letter.
ObjectClash otherObjectOnServer(const ArchivePlace& place, const job::InspectionJob& job);

}  // namespace korsi::company
