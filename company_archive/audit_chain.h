#pragma once
// The audit log's hash chain walked: each row must hold the hash of the row
// before it and its own hash of its columns. The hashes are computed here by
// the server's built-in SHA-256 over the columns as the query below spells
// them out, not by the schema's own functions, which whoever could rewrite
// the log could rewrite too. What a chain rewritten whole cannot hide is its
// head: the last row's number and hash, which the company notes down.

#include <cstdint>
#include <optional>
#include <string>

#include "company_archive/pg_connection.h"

namespace korsi::company {

struct AuditCheck {
  ServerFailure failure;
  std::int64_t rows = 0;
  std::optional<std::int64_t> brokenAt;  // the first row that does not hold
  std::optional<std::int64_t> lastRow;   // the chain's head, nothing for an empty log
  std::string lastHash;
};

AuditCheck verifyAuditLog(PgConnection& db);

}  // namespace korsi::company
