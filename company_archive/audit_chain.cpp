/*
 * Checks the audit log's hash chain in one query on the server, then reads back four values: the
 * row count, the first row that fails, and the head's number and hash.
 */
#include "company_archive/audit_chain.h"

#include "company_archive/archive_schema.h"

namespace korsi::company {

namespace {

// Each column as the chain hashes it: a text as its length, ':' and
// itself, a number as its digits, a time as the hexadecimal of its binary
// form, a missing value '-'; each followed by ';'.
std::string text(const std::string& column) {
  // The length prefix keeps neighbouring columns apart: "ab" becomes "2:ab;" and NULL becomes
  // "-;".
  return "coalesce(length(" + column + ")::text || ':' || " + column + ", '-') || ';'";
}
std::string whole(const std::string& column) { return "coalesce(" + column + "::text, '-') || ';'"; }
std::string instant(const std::string& column) {
  return "coalesce(encode(timestamptz_send(" + column + "), 'hex'), '-') || ';'";
}

std::string checkSql() {
  const std::string row = whole("a.id") + " || " + instant("a.at") + " || " + text("a.who::text") + " || " +
                          text("a.session_role::text") + " || " + text("a.action") + " || " +
                          text("a.job_id::text") + " || " + whole("a.revision") + " || " + text("a.old_verdict") +
                          " || " + text("a.new_verdict") + " || " + text("a.reasons");
  // A row holds only when its previous_hash equals the row_hash before it by id, with NULL for the
  // first row, and its own hash matches. IS NOT TRUE counts a NULL comparison as broken.
  return "WITH c AS (SELECT a.id, a.row_hash,"
         " a.previous_hash IS NOT DISTINCT FROM lag(a.row_hash) OVER (ORDER BY a.id)"
         " AND a.row_hash = encode(sha256(convert_to(coalesce(a.previous_hash, '') || " +
         row +
         ", 'UTF8')), 'hex') AS holds FROM korsi7.audit_log a)"
         " SELECT count(*), min(id) FILTER (WHERE holds IS NOT TRUE),"
         " (SELECT id FROM c ORDER BY id DESC LIMIT 1), (SELECT row_hash FROM c ORDER BY id DESC LIMIT 1) FROM c";
}

// A NULL cell, such as min over no broken rows, gives nothing.
std::optional<std::int64_t> number(const PGresult* r, int column) {
  if (PQgetisnull(r, 0, column)) return std::nullopt;
  return std::stoll(PQgetvalue(r, 0, column));
}

}  // namespace

AuditCheck verifyAuditLog(PgConnection& db) {
  AuditCheck out;
  if ((out.failure = checkArchiveSchema(db))) return out;
  const Result r = db.run(checkSql());
  if (!r) {
    out.failure = db.failure();
    return out;
  }
  out.rows = number(r.get(), 0).value_or(0);
  out.brokenAt = number(r.get(), 1);
  out.lastRow = number(r.get(), 2);
  if (!PQgetisnull(r.get(), 0, 3)) out.lastHash = PQgetvalue(r.get(), 0, 3);
  return out;
}

}  // namespace korsi::company
