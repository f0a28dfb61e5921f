/*
 * Asks the archive which object a job's current revision names, so a publication can catch a
 * reused job identity. currentObject checks the schema and reads the object of a job with a
 * published revision. otherObjectOnServer opens its own connection for this and reports the
 * server's object only when it differs from the job's.
 */
#include "company_archive/archive_current.h"

#include "company_archive/archive_schema.h"

namespace korsi::company {

CurrentObject currentObject(PgConnection& db, const std::string& jobId) {
  CurrentObject out;
  if ((out.failure = checkArchiveSchema(db))) return out;
  const Result r = db.run("SELECT object FROM korsi7.jobs WHERE id = $1 AND current_revision > 0", {jobId});
  if (!r) {
    out.failure = db.abandon();
    return out;
  }
  // No row, for an unknown job or one at current_revision 0, leaves the object empty.
  if (PQntuples(r.get()) > 0) {
    out.object = std::string(PQgetvalue(r.get(), 0, 0), static_cast<std::size_t>(PQgetlength(r.get(), 0, 0)));
  }
  return out;
}

ObjectClash otherObjectOnServer(const ArchivePlace& place, const job::InspectionJob& job) {
  ObjectClash out;
  // The link as the publication that follows takes it.
  PgConnection db(place.uri, place.connectOptions());
  if (!db.ok()) {
    out.failure = db.failure();
    return out;
  }
  const CurrentObject current = currentObject(db, job.id);
  out.failure = current.failure;
  if (current.object && *current.object != job.header.object) out.serverObject = current.object;
  return out;
}

}  // namespace korsi::company
