#pragma once
// Who holds the archive, as the schema migration that brings a server from
// schema 2 to 3 (archive_migrations.cpp lists it; once released it is
// never edited).
//
// The schema and everything in it belong to korsi7_owner, a role nobody
// logs in as and nobody is a member of: no login can TRUNCATE a table,
// disable a trigger or write a job's row or the audit log directly. The
// administrator takes its rights for the migrations' transaction only
// (archive_schema.cpp hands the schema over from korsi7_admin, which owned
// it up to schema 2, before this migration runs as korsi7_owner).
// korsi7_admin reads everything, the audit log included, and adds and
// removes inspectors and reviewers through korsi7.grant_membership and
// korsi7.revoke_membership; it is no inspector and no reviewer itself.
//
// Each row of the audit log holds the hash of the row before it and its
// own: a row changed, removed or put in by anyone who can get round the
// triggers (a superuser) breaks the chain from there on, which
// `korsi7-transfer archive verify` finds; a chain rewritten whole no longer
// ends in the hash the company noted down from an earlier verify.

namespace korsi::company {

inline constexpr const char* kArchiveCustodySql = R"sql(
-- The text a row of the log is hashed by: every column, each in the form
-- korsi7.hash_* gives it (its length or its bits; the same whatever the
-- session's settings).
CREATE FUNCTION korsi7.audit_row_text(r korsi7.audit_log) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN korsi7.hash_whole(r.id) || korsi7.hash_time(r.at) || korsi7.hash_text(r.who::text) ||
         korsi7.hash_text(r.session_role::text) || korsi7.hash_text(r.action) || korsi7.hash_text(r.job_id::text) ||
         korsi7.hash_whole(r.revision) || korsi7.hash_text(r.old_verdict) || korsi7.hash_text(r.new_verdict) ||
         korsi7.hash_text(r.reasons);

CREATE FUNCTION korsi7.audit_row_hash(previous text, r korsi7.audit_log) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN pg_catalog.encode(pg_catalog.sha256(pg_catalog.convert_to(coalesce(previous, '') || korsi7.audit_row_text(r),
                                                                   'UTF8')), 'hex');

ALTER TABLE korsi7.audit_log ADD COLUMN previous_hash text, ADD COLUMN row_hash text;

-- The rows already there join the chain in their order.
ALTER TABLE korsi7.audit_log DISABLE TRIGGER audit_kept;
DO $$
DECLARE
  r korsi7.audit_log;
  previous text;
BEGIN
  FOR r IN SELECT * FROM korsi7.audit_log ORDER BY id LOOP
    UPDATE korsi7.audit_log SET previous_hash = previous, row_hash = korsi7.audit_row_hash(previous, r)
     WHERE id = r.id;
    previous := korsi7.audit_row_hash(previous, r);
  END LOOP;
END $$;
ALTER TABLE korsi7.audit_log ENABLE TRIGGER audit_kept;
ALTER TABLE korsi7.audit_log ALTER COLUMN row_hash SET NOT NULL;

-- A new row takes its number and the chain's head under one lock, held to
-- the end of its transaction: the rows' numbers follow the chain's order
-- however many sessions write the log at once.
ALTER TABLE korsi7.audit_log ALTER COLUMN id DROP DEFAULT;
CREATE FUNCTION korsi7.chain_audit_row() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(7317092026);
  NEW.id := nextval('korsi7.audit_log_id_seq');
  SELECT a.row_hash INTO NEW.previous_hash FROM korsi7.audit_log a ORDER BY a.id DESC LIMIT 1;
  NEW.row_hash := korsi7.audit_row_hash(NEW.previous_hash, NEW);
  RETURN NEW;
END $$;
CREATE TRIGGER audit_chained BEFORE INSERT ON korsi7.audit_log
  FOR EACH ROW EXECUTE FUNCTION korsi7.chain_audit_row();

-- korsi7_admin reads; it owns nothing any more.
GRANT USAGE ON SCHEMA korsi7 TO korsi7_admin;
GRANT SELECT ON ALL TABLES IN SCHEMA korsi7 TO korsi7_admin;
CREATE POLICY admins_read ON korsi7.audit_log FOR SELECT TO korsi7_admin USING (true);

-- Inspectors and reviewers are added and removed by korsi7_admin through
-- these alone: a role that may grant the groups directly could make itself
-- a member (CREATEROLE on PostgreSQL 15 grants any role but a superuser).
CREATE FUNCTION korsi7.grant_membership(member name, group_role name) RETURNS void LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF group_role NOT IN ('korsi7_inspector', 'korsi7_reviewer') THEN
    RAISE EXCEPTION 'only korsi7_inspector and korsi7_reviewer are given here' USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = member AND rolcanlogin AND NOT rolsuper)
     OR member IN ('korsi7_owner', 'korsi7_admin', 'korsi7_inspector', 'korsi7_reviewer')
     OR pg_has_role(member, 'korsi7_admin', 'MEMBER') THEN
    RAISE EXCEPTION 'role % is not a person''s login that may be given %', member, group_role
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  EXECUTE format('GRANT %I TO %I', group_role, member);
END $$;
CREATE FUNCTION korsi7.revoke_membership(member name, group_role name) RETURNS void LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF group_role NOT IN ('korsi7_inspector', 'korsi7_reviewer') THEN
    RAISE EXCEPTION 'only korsi7_inspector and korsi7_reviewer are taken here' USING ERRCODE = 'insufficient_privilege';
  END IF;
  EXECUTE format('REVOKE %I FROM %I', group_role, member);
END $$;
REVOKE ALL ON FUNCTION korsi7.grant_membership(name, name), korsi7.revoke_membership(name, name),
  korsi7.chain_audit_row() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korsi7.grant_membership(name, name), korsi7.revoke_membership(name, name)
  TO korsi7_admin;
)sql";

}  // namespace korsi::company
