/*
 * Creates or upgrades the company archive on a PostgreSQL server and tells each connection whether
 * it may use the archive there. serverSchemaVersion reads the highest applied migration, and
 * checkArchiveSchema and prepareArchive both judge the server by it. prepareArchive does
 * everything inside one transaction, in this order: it takes the lock, reads the version, makes
 * the roles, makes the schema and hands it over, then runs each missing migration as korsi7_owner.
 */
#include "company_archive/archive_schema.h"

#include "company_archive/archive_migrations.h"

namespace korsi::company {

namespace {

// The group roles are the cluster's, shared by every database on it; another
// database's init may be making them at the same moment.
constexpr const char* kRolesSql = R"sql(
DO $$
DECLARE
  r text;
BEGIN
  FOREACH r IN ARRAY ARRAY['korsi7_inspector', 'korsi7_reviewer', 'korsi7_admin', 'korsi7_owner'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN
      BEGIN
        EXECUTE format('CREATE ROLE %I NOLOGIN', r);
      EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
      END;
    END IF;
  END LOOP;
  IF NOT pg_has_role('korsi7_reviewer', 'korsi7_inspector', 'MEMBER') THEN
    BEGIN
      GRANT korsi7_inspector TO korsi7_reviewer;
    EXCEPTION WHEN unique_violation THEN NULL;
    END;
  END IF;
  IF NOT pg_has_role(current_user, 'korsi7_admin', 'MEMBER') THEN
    EXECUTE format('GRANT korsi7_admin TO %I', current_user);
  END IF;
  -- The schema's owner gives the groups through its functions alone.
  IF NOT EXISTS (SELECT 1 FROM pg_auth_members m
                  WHERE m.member = 'korsi7_owner'::regrole AND m.roleid = 'korsi7_inspector'::regrole
                    AND m.admin_option) THEN
    GRANT korsi7_inspector, korsi7_reviewer TO korsi7_owner WITH ADMIN OPTION;
  END IF;
END $$;
)sql";

// The schema and everything in it handed from korsi7_admin, which owned
// them up to schema 2, to korsi7_owner. The administrator is a member of
// both for the migrations' transaction.
constexpr const char* kHandOverSql = R"sql(
DO $$
DECLARE
  o record;
BEGIN
  IF (SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'korsi7') <> 'korsi7_admin' THEN
    RETURN;
  END IF;
  ALTER SCHEMA korsi7 OWNER TO korsi7_owner;
  FOR o IN SELECT c.relname, c.relkind FROM pg_class c
            WHERE c.relnamespace = 'korsi7'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
              AND c.relowner = 'korsi7_admin'::regrole LOOP
    EXECUTE format('ALTER TABLE korsi7.%I OWNER TO korsi7_owner', o.relname);
  END LOOP;
  FOR o IN SELECT c.relname FROM pg_class c
            WHERE c.relnamespace = 'korsi7'::regnamespace AND c.relkind = 'S'
              AND c.relowner = 'korsi7_admin'::regrole LOOP
    EXECUTE format('ALTER SEQUENCE korsi7.%I OWNER TO korsi7_owner', o.relname);
  END LOOP;
  FOR o IN SELECT p.oid::regprocedure AS signature FROM pg_proc p
            WHERE p.pronamespace = 'korsi7'::regnamespace AND p.proowner = 'korsi7_admin'::regrole LOOP
    EXECUTE format('ALTER ROUTINE %s OWNER TO korsi7_owner', o.signature);
  END LOOP;
  FOR o IN SELECT t.oid::regtype AS name FROM pg_type t
            WHERE t.typnamespace = 'korsi7'::regnamespace AND t.typowner = 'korsi7_admin'::regrole
              AND t.typtype IN ('c', 'd', 'e') AND t.typrelid = 0 LOOP
    EXECUTE format('ALTER TYPE %s OWNER TO korsi7_owner', o.name);
  END LOOP;
END $$;
)sql";

// Any number, the same in every copy of the program: two administrators
// upgrading one database at once take turns.
constexpr const char* kLockSql = "SELECT pg_advisory_xact_lock(7317092025)";

// Both numbers go into the message, so a server at schema 5 and a program knowing 4 give "схема 5,
// программа знает схему 4".
ServerFailure tooNew(int server, int known) {
  return {FailureKind::SchemaTooNew, {},
          "Архив компании на сервере новее этой программы (схема " + std::to_string(server) +
              ", программа знает схему " + std::to_string(known) + "); обновите программу"};
}

const char* const kNotInitialised = "Архив компании на сервере не создан: сначала korsi7-transfer archive init";

}  // namespace

// The order matters: an unreadable version abandons the connection, a newer schema is refused
// before the empty case is looked at, and an empty ServerFailure means the program may go on.
ServerFailure checkArchiveSchema(PgConnection& db) {
  const std::optional<int> version = serverSchemaVersion(db);
  if (!version) return db.abandon();
  if (*version > knownSchemaVersion()) return tooNew(*version, knownSchemaVersion());
  if (*version == 0) return {FailureKind::NotInitialised, {}, kNotInitialised};
  return {};
}

std::optional<int> serverSchemaVersion(PgConnection& db) {
  Result exists = db.run("SELECT to_regclass('korsi7.schema_version') IS NOT NULL");
  if (!exists) return std::nullopt;
  // to_regclass yields NULL instead of an error when the table is missing, so a server with no
  // archive reads as version 0. 't' is the server's text form of true.
  if (PQgetvalue(exists.get(), 0, 0)[0] != 't') return 0;
  Result version = db.run("SELECT coalesce(max(version), 0) FROM korsi7.schema_version");
  if (!version) return std::nullopt;
  return std::stoi(PQgetvalue(version.get(), 0, 0));
}

SchemaOutcome prepareArchive(PgConnection& db, bool create) {
  SchemaOutcome out;
  const auto failed = [&] {
    out.failure = db.abandon();
    return out;
  };
  // A migration over a large archive may run long; it is never cut short.
  if (!db.withoutTimeLimits()) return failed();
  // The lock is taken after BEGIN, so it is held until COMMIT or ROLLBACK. The version is read
  // only after the lock. A second administrator therefore waits, then sees the first one's
  // migrations and skips them.
  if (!db.runScript("BEGIN") || !db.runScript(kLockSql)) return failed();
  const std::optional<int> version = serverSchemaVersion(db);
  if (!version) return failed();
  out.from = out.to = *version;
  const int known = knownSchemaVersion();
  if (*version > known) {
    // The refusal is not a connection failure, so the transaction is rolled back here and the lock
    // is released, instead of abandoning the connection.
    db.runScript("ROLLBACK");
    out.failure = tooNew(*version, known);
    return out;
  }
  if (*version == 0 && !create) {
    db.runScript("ROLLBACK");
    out.failure = {FailureKind::NotInitialised, {}, kNotInitialised};
    return out;
  }
  if (!db.runScript(kRolesSql)) return failed();
  // The schema's objects belong to korsi7_owner, whom nobody logs in as:
  // the administrator is one for this transaction only.
  if (!db.runScript("GRANT korsi7_owner TO CURRENT_USER")) return failed();
  // The schema is made only when there is no version yet. IF NOT EXISTS covers a schema that is
  // there without its schema_version table.
  if (*version == 0 && !db.runScript("CREATE SCHEMA IF NOT EXISTS korsi7 AUTHORIZATION korsi7_owner")) return failed();
  if (!db.runScript(kHandOverSql)) return failed();
  // LOCAL confines the role to this transaction, and every object the migrations create is owned
  // by korsi7_owner.
  if (!db.runScript("SET LOCAL ROLE korsi7_owner")) return failed();
  for (const Migration& m : migrations()) {
    // With the server at version 2 and migrations 1 to 4, only 3 and 4 run. Each is recorded in
    // schema_version right after its script, and out.to ends at 4.
    if (m.version <= *version) continue;
    if (!db.runScript(m.sql)) return failed();
    if (!db.run("INSERT INTO korsi7.schema_version (version) VALUES ($1)", {std::to_string(m.version)})) {
      return failed();
    }
    out.to = m.version;
  }
  // The role is reset before the membership is revoked, and both happen before COMMIT, so the
  // administrator's membership in korsi7_owner ends with this transaction.
  if (!db.runScript("RESET ROLE; REVOKE korsi7_owner FROM CURRENT_USER") || !db.runScript("COMMIT")) return failed();
  return out;
}

}  // namespace korsi::company
