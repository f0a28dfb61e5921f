/*
 * Holds, as one SQL text, the server's side of publishing and deciding: it adds columns, drops the
 * old triggers, policies and grants, and installs SECURITY DEFINER functions that do all writing
 * to jobs and revisions. A revision is open while its content_hash is NULL, and the triggers check
 * opened_xact against pg_current_xact_id() and published_by against session_user. Publishing must
 * follow one order in one transaction: open_revision, then the COPY of the rows, then
 * close_revision; the deferred revisions_closed trigger refuses to commit a revision that is still
 * open. Publishing and deciding both lock the job's row FOR UPDATE, so they take turns. The script
 * ends by hashing the revisions already stored and granting the new functions.
 */
#pragma once
// The server's side of publishing, approving and returning, as the schema
// migration that brings a server from schema 1 to 2 (archive_migrations.cpp
// lists it; once released it is never edited).
//
// Every fact derived from a publication is the server's: which role owns a
// job (the login role, session_user, whatever role the session has SET),
// the revision's number, when and by whom it was published, the content's
// hash, and the job's row in the list. Clients no longer write korsi7.jobs
// or korsi7.revisions; they call korsi7.open_revision, add the revision's
// areas, readings and summaries by COPY in the same transaction, and call
// korsi7.close_revision. A revision is frozen once that transaction commits:
// rows are added only by the transaction that opened it, before it is
// closed. The job's row is locked by publishing and by deciding, so that an
// approval never interleaves with a publication. Reviewers approve or return
// the revision they saw, only while it is current, never their own.

namespace korsi::company {

// Each hashed text carries its length, so hash_text('abc') is '3:abc;' and NULL is '-;', and each
// list starts with its count ('2;' for two areas). When close_revision finds the same hash as the
// current revision, it deletes summaries, readings and areas before the revision row, and the
// deferred revisions_closed check then finds nothing open. Numbers come from max(revision) + 1, so
// a revision that is taken back frees its number: if current revision 3 matches, the opened 4
// goes, 3 is returned, and the next opening is 4 again. guard_revision stamps any decision time
// with now(), whatever time the caller sent.
inline constexpr const char* kServerPublishingSql = R"sql(
ALTER TABLE korsi7.revisions
  ADD COLUMN opened_xact xid8,
  ADD COLUMN returned_by name,
  ADD COLUMN returned_at timestamptz,
  ADD COLUMN return_reasons text,
  ALTER COLUMN content_hash DROP NOT NULL,
  -- Content equal to an earlier revision but not the current one is a new
  -- revision (A, B, A is three).
  DROP CONSTRAINT revisions_job_id_content_hash_key;
ALTER TABLE korsi7.jobs ADD COLUMN returned_at timestamptz, ADD COLUMN returned_by name;
ALTER TABLE korsi7.audit_log ADD COLUMN reasons text;

-- The functions below write the list row and the log themselves.
DROP TRIGGER revisions_published ON korsi7.revisions;
DROP TRIGGER revisions_approved ON korsi7.revisions;
DROP FUNCTION korsi7.revision_published();
DROP FUNCTION korsi7.revision_approved();
DROP POLICY own_jobs ON korsi7.jobs;
DROP POLICY own_revisions ON korsi7.revisions;
DROP POLICY reviewers_approve ON korsi7.revisions;
REVOKE INSERT ON korsi7.jobs, korsi7.revisions FROM korsi7_inspector;
REVOKE UPDATE ON korsi7.revisions FROM korsi7_reviewer;

-- The content's hash: SHA-256 of a canonical text of the revision's header,
-- areas and readings. Each text is its length in characters, a colon and
-- itself; each number its IEEE 754 bits and each time its microseconds, in
-- hexadecimal (fast, and the same whatever the session's settings); a
-- missing value '-'; every field ends with ';' and every list
-- starts with its count, so two different contents never give one text.
CREATE FUNCTION korsi7.hash_text(t text) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN coalesce(pg_catalog.length(t)::text || ':' || t, '-') || ';';
CREATE FUNCTION korsi7.hash_number(x double precision) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN coalesce(pg_catalog.encode(pg_catalog.float8send(x), 'hex'), '-') || ';';
CREATE FUNCTION korsi7.hash_whole(x bigint) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN coalesce(x::text, '-') || ';';
CREATE FUNCTION korsi7.hash_time(t timestamp) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN coalesce(pg_catalog.encode(pg_catalog.timestamp_send(t), 'hex'), '-') || ';';
CREATE FUNCTION korsi7.hash_time(t timestamptz) RETURNS text LANGUAGE sql IMMUTABLE
  RETURN coalesce(pg_catalog.encode(pg_catalog.timestamptz_send(t), 'hex'), '-') || ';';

CREATE FUNCTION korsi7.content_hash(job uuid, rev integer) RETURNS text LANGUAGE sql STABLE
  SET search_path = pg_catalog, pg_temp AS $$
SELECT encode(sha256(convert_to(
  'korsi7-content-1;'
  || (SELECT korsi7.hash_text(r.object) || korsi7.hash_text(r.client) || korsi7.hash_text(r.coating_system)
          || korsi7.hash_text(r.coat) || korsi7.hash_text(r.inspector) || korsi7.hash_text(r.gauge)
          || korsi7.hash_text(r.gauge_serial) || korsi7.hash_text(r.job_date) || korsi7.hash_text(r.rule)
          || korsi7.hash_text(r.unit) || korsi7.hash_number(r.nominal) || korsi7.hash_number(r.maximum)
          || korsi7.hash_whole(r.level) || korsi7.hash_whole(r.spot_size) || korsi7.hash_text(r.set_up)
          || korsi7.hash_number(r.measured_correction)
        FROM korsi7.revisions r WHERE r.job_id = job AND r.revision = rev)
  || (SELECT korsi7.hash_whole(count(*))
          || coalesce(string_agg(korsi7.hash_whole(a.position) || korsi7.hash_text(a.name)
                || korsi7.hash_number(a.surface_m2) || korsi7.hash_number(a.surface_ft2) || korsi7.hash_text(a.kind)
                || korsi7.hash_text(a.numbers) || korsi7.hash_text(a.rule) || korsi7.hash_number(a.nominal)
                || korsi7.hash_number(a.maximum) || korsi7.hash_whole(a.level) || korsi7.hash_whole(a.spot_size),
                '' ORDER BY a.position), '')
        FROM korsi7.areas a WHERE a.job_id = job AND a.revision = rev)
  || (SELECT korsi7.hash_whole(count(*))
          || coalesce(string_agg(korsi7.hash_whole(g.num)
                || korsi7.hash_time(g.gauge_time) || korsi7.hash_number(g.thickness_mm) || korsi7.hash_text(g.note)
                || korsi7.hash_time(g.transferred_at),
                '' ORDER BY g.num), '')
        FROM korsi7.readings g WHERE g.job_id = job AND g.revision = rev),
  'UTF8')), 'hex')
$$;

-- Rows of a revision are added only by the transaction that opened it, by
-- its publisher, before it is closed: once that transaction commits, the
-- revision is frozen.
CREATE OR REPLACE FUNCTION korsi7.check_added_rows() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  bad record;
BEGIN
  SELECT a.job_id, a.revision INTO bad
    FROM (SELECT DISTINCT job_id, revision FROM added) a
    LEFT JOIN korsi7.revisions r ON r.job_id = a.job_id AND r.revision = a.revision
   WHERE r.job_id IS NULL OR r.content_hash IS NOT NULL
      OR r.opened_xact IS DISTINCT FROM pg_current_xact_id() OR r.published_by IS DISTINCT FROM session_user
   LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'revision % of job % is not open in this transaction: rows are added only by the transaction that opened it (korsi7.open_revision), before korsi7.close_revision',
      bad.revision, bad.job_id USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN NULL;
END $$;

-- Rows of a revision change or go only while the transaction that opened
-- it has not closed it (the same content taken back), whoever asks.
DROP TRIGGER areas_kept ON korsi7.areas;
DROP TRIGGER readings_kept ON korsi7.readings;
DROP TRIGGER summaries_kept ON korsi7.report_summaries;
DROP FUNCTION korsi7.keep_approved_rows();
CREATE FUNCTION korsi7.keep_frozen_rows() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  bad record;
BEGIN
  SELECT c.job_id, c.revision INTO bad
    FROM (SELECT DISTINCT job_id, revision FROM changed) c
    LEFT JOIN korsi7.revisions r ON r.job_id = c.job_id AND r.revision = c.revision
   WHERE r.job_id IS NULL OR r.content_hash IS NOT NULL OR r.opened_xact IS DISTINCT FROM pg_current_xact_id()
   LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'revision % of job % is published and cannot be changed', bad.revision, bad.job_id
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER areas_kept AFTER UPDATE ON korsi7.areas
  REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION korsi7.keep_frozen_rows();
CREATE TRIGGER areas_removed AFTER DELETE ON korsi7.areas
  REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION korsi7.keep_frozen_rows();
CREATE TRIGGER readings_kept AFTER UPDATE ON korsi7.readings
  REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION korsi7.keep_frozen_rows();
CREATE TRIGGER readings_removed AFTER DELETE ON korsi7.readings
  REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION korsi7.keep_frozen_rows();
CREATE TRIGGER summaries_kept AFTER UPDATE ON korsi7.report_summaries
  REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION korsi7.keep_frozen_rows();
CREATE TRIGGER summaries_removed AFTER DELETE ON korsi7.report_summaries
  REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION korsi7.keep_frozen_rows();

-- A revision changes twice at most: closed by the transaction that opened
-- it (the server's hash), and decided once (approved, or returned with
-- reasons). A decided revision never changes; only an open one is taken
-- back.
CREATE OR REPLACE FUNCTION korsi7.guard_revision() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  is_open boolean := OLD.content_hash IS NULL AND OLD.opened_xact IS NOT DISTINCT FROM pg_current_xact_id();
  decision constant text[] := ARRAY['approved_by', 'approved_at', 'returned_by', 'returned_at', 'return_reasons'];
BEGIN
  IF TG_OP = 'DELETE' THEN
    IF is_open THEN
      RETURN OLD;
    END IF;
    RAISE EXCEPTION 'revision % of job % is published and is never removed', OLD.revision, OLD.job_id
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF is_open THEN
    IF (to_jsonb(NEW) - 'content_hash') IS DISTINCT FROM (to_jsonb(OLD) - 'content_hash') OR NEW.content_hash IS NULL THEN
      RAISE EXCEPTION 'an open revision is only closed' USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN NEW;
  END IF;
  IF OLD.approved_at IS NOT NULL THEN
    RAISE EXCEPTION 'revision % of job % is approved and cannot be changed', OLD.revision, OLD.job_id
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF OLD.returned_at IS NOT NULL THEN
    RAISE EXCEPTION 'revision % of job % is returned and cannot be changed', OLD.revision, OLD.job_id
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF (to_jsonb(NEW) - decision) IS DISTINCT FROM (to_jsonb(OLD) - decision)
     OR NOT ((NEW.approved_by IS NOT NULL AND NEW.approved_at IS NOT NULL
              AND NEW.returned_by IS NULL AND NEW.returned_at IS NULL AND NEW.return_reasons IS NULL)
          OR (NEW.returned_by IS NOT NULL AND NEW.returned_at IS NOT NULL AND NEW.return_reasons IS NOT NULL
              AND NEW.approved_by IS NULL AND NEW.approved_at IS NULL)) THEN
    RAISE EXCEPTION 'a published revision is only approved or returned, never changed'
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF NEW.approved_at IS NOT NULL THEN
    NEW.approved_at := now();
  ELSE
    NEW.returned_at := now();
  END IF;
  RETURN NEW;
END $$;

-- A revision opened and not closed does not commit: no job without its
-- first revision, no revision without the server's hash and list row.
CREATE FUNCTION korsi7.check_revision_closed() RETURNS trigger LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM korsi7.revisions r
              WHERE r.job_id = NEW.job_id AND r.revision = NEW.revision AND r.content_hash IS NULL) THEN
    RAISE EXCEPTION 'revision % of job % was opened but not closed (korsi7.close_revision)', NEW.revision, NEW.job_id
      USING ERRCODE = 'object_not_in_prerequisite_state';
  END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER revisions_closed AFTER INSERT ON korsi7.revisions
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION korsi7.check_revision_closed();

-- Opens the job's next revision with its header, the job made with its
-- first one; returns the revision's number. The caller adds the areas,
-- readings and summaries (COPY) and closes it in the same transaction. The
-- job's row stays locked until the transaction ends. The owner and the
-- publisher are the login role (session_user): a role the session has SET
-- (a group, another inspector's) neither owns nor revises anything.
CREATE FUNCTION korsi7.open_revision(job uuid, object text, client text, coating_system text, coat text,
    inspector text, gauge text, gauge_serial text, job_date text, rule text, unit text,
    nominal double precision, maximum double precision, level integer, spot_size bigint, set_up text,
    measured_correction double precision, verdict text, verdict_text text)
  RETURNS integer LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_variable
DECLARE
  publisher constant name := session_user;
  holder name;
  fresh integer;
BEGIN
  IF NOT pg_has_role(publisher, 'korsi7_inspector', 'MEMBER') THEN
    RAISE EXCEPTION 'role % does not publish to the company archive', publisher USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF job IS NULL THEN
    RAISE EXCEPTION 'a job needs its identity' USING ERRCODE = 'null_value_not_allowed';
  END IF;
  SELECT j.owner INTO holder FROM korsi7.jobs j WHERE j.id = job FOR UPDATE;
  IF NOT FOUND THEN
    INSERT INTO korsi7.jobs (id, owner) VALUES (job, publisher) ON CONFLICT (id) DO NOTHING;
    SELECT j.owner INTO holder FROM korsi7.jobs j WHERE j.id = job FOR UPDATE;
  END IF;
  -- Whose job it is comes first: another's job is refused whatever its content.
  IF holder IS DISTINCT FROM publisher THEN
    RAISE EXCEPTION 'job % belongs to %', job, holder USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF EXISTS (SELECT 1 FROM korsi7.revisions r WHERE r.job_id = job AND r.content_hash IS NULL) THEN
    RAISE EXCEPTION 'a revision of job % is open already', job USING ERRCODE = 'object_not_in_prerequisite_state';
  END IF;
  SELECT coalesce(max(r.revision), 0) + 1 INTO fresh FROM korsi7.revisions r WHERE r.job_id = job;
  INSERT INTO korsi7.revisions (job_id, revision, content_hash, object, client, coating_system, coat, inspector,
      gauge, gauge_serial, job_date, rule, unit, nominal, maximum, level, spot_size, set_up, measured_correction,
      verdict, verdict_text, published_by, published_at, opened_xact)
  VALUES (job, fresh, NULL, object, client, coating_system, coat, inspector, gauge, gauge_serial, job_date, rule,
      unit, nominal, maximum, level, spot_size, set_up, measured_correction, verdict, verdict_text, publisher, now(),
      pg_current_xact_id());
  RETURN fresh;
END $$;

-- Closes the revision this transaction opened: the server hashes its
-- content; when the job's current revision holds the same content, the
-- opened one is taken back and the current one's number returned (nothing
-- added); otherwise it becomes the current revision, in the list and the
-- audit log, and its own number is returned.
CREATE FUNCTION korsi7.close_revision(job uuid, revision integer) RETURNS integer LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_variable
DECLARE
  opened korsi7.revisions;
  held korsi7.revisions;
  hash text;
BEGIN
  SELECT * INTO opened FROM korsi7.revisions r
   WHERE r.job_id = job AND r.revision = revision AND r.content_hash IS NULL
     AND r.opened_xact = pg_current_xact_id() AND r.published_by = session_user;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'revision % of job % is not open in this transaction', revision, job
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  PERFORM 1 FROM korsi7.jobs j WHERE j.id = job FOR UPDATE;
  hash := korsi7.content_hash(job, revision);
  SELECT r.* INTO held FROM korsi7.jobs j JOIN korsi7.revisions r ON r.job_id = j.id AND r.revision = j.current_revision
   WHERE j.id = job;
  IF held.content_hash = hash THEN
    DELETE FROM korsi7.report_summaries s WHERE s.job_id = job AND s.revision = revision;
    DELETE FROM korsi7.readings g WHERE g.job_id = job AND g.revision = revision;
    DELETE FROM korsi7.areas a WHERE a.job_id = job AND a.revision = revision;
    DELETE FROM korsi7.revisions r WHERE r.job_id = job AND r.revision = revision;
    RETURN held.revision;
  END IF;
  -- The verdict and the summaries are stored as the client judged them. A
  -- check of them against the rows, by the server's own rules, belongs
  -- here, before the revision becomes current.
  UPDATE korsi7.revisions r SET content_hash = hash WHERE r.job_id = job AND r.revision = revision;
  UPDATE korsi7.jobs j
     SET current_revision = revision, object = opened.object, client = opened.client, inspector = opened.inspector,
         verdict = opened.verdict, published_at = opened.published_at, approved_at = NULL, approved_by = NULL,
         returned_at = NULL, returned_by = NULL
   WHERE j.id = job;
  INSERT INTO korsi7.audit_log (who, action, job_id, revision, old_verdict, new_verdict)
  VALUES (session_user, CASE WHEN held.revision IS NULL THEN 'publish' ELSE 'revise' END, job, revision,
          held.verdict, opened.verdict);
  RETURN revision;
END $$;

-- The revision a reviewer decides on, locked with its job: it must be the
-- job's current revision, undecided, and another's publication. A
-- publication under way holds the job's row, so the decision waits for it
-- and then sees the revision it made.
CREATE FUNCTION korsi7.revision_to_decide(job uuid, revision integer) RETURNS korsi7.revisions LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_variable
DECLARE
  listed korsi7.jobs;
  now_current korsi7.revisions;
BEGIN
  IF NOT pg_has_role(session_user, 'korsi7_reviewer', 'MEMBER') THEN
    RAISE EXCEPTION 'role % does not review in the company archive', session_user
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  SELECT * INTO listed FROM korsi7.jobs j WHERE j.id = job AND j.current_revision > 0 FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'В архиве компании нет проверки %', job USING ERRCODE = 'K7001';
  END IF;
  SELECT * INTO now_current FROM korsi7.revisions r WHERE r.job_id = job AND r.revision = listed.current_revision;
  IF revision IS NULL OR revision < 1 OR revision > listed.current_revision THEN
    RAISE EXCEPTION 'В архиве компании нет ревизии % проверки %', revision, job USING ERRCODE = 'K7001';
  END IF;
  IF revision <> listed.current_revision THEN
    RAISE EXCEPTION 'Опубликована ревизия % (%, %): откройте её', now_current.revision, now_current.published_by,
      to_char(now_current.published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS "UTC"')
      USING ERRCODE = 'K7002';
  END IF;
  IF now_current.approved_at IS NOT NULL THEN
    RAISE EXCEPTION 'Ревизия % проверки % уже утверждена (%)', revision, job, now_current.approved_by
      USING ERRCODE = 'K7003';
  END IF;
  IF now_current.returned_at IS NOT NULL THEN
    RAISE EXCEPTION 'Ревизия % проверки % уже возвращена на доработку (%)', revision, job, now_current.returned_by
      USING ERRCODE = 'K7003';
  END IF;
  IF now_current.published_by = session_user THEN
    RAISE EXCEPTION 'Ревизию % проверки % опубликовали вы сами: решение о ней принимает другой проверяющий', revision, job
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN now_current;
END $$;

-- Approves the revision the reviewer saw; returns its number.
CREATE FUNCTION korsi7.approve(job uuid, revision integer) RETURNS integer LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_variable
DECLARE
  decided korsi7.revisions := korsi7.revision_to_decide(job, revision);
BEGIN
  UPDATE korsi7.revisions r SET approved_by = session_user, approved_at = now()
   WHERE r.job_id = job AND r.revision = revision;
  UPDATE korsi7.jobs j SET approved_at = now(), approved_by = session_user WHERE j.id = job;
  INSERT INTO korsi7.audit_log (who, action, job_id, revision, old_verdict, new_verdict)
  VALUES (session_user, 'approve', job, revision, decided.verdict, decided.verdict);
  RETURN revision;
END $$;

-- Returns the revision the reviewer saw to its inspector with the reasons;
-- the next revision answers it. Returns its number.
CREATE FUNCTION korsi7.return_revision(job uuid, revision integer, reasons text) RETURNS integer LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_variable
DECLARE
  decided korsi7.revisions;
BEGIN
  IF coalesce(btrim(reasons, E' \t\r\n'), '') = '' THEN
    RAISE EXCEPTION 'Не сказано, что доработать: ревизия возвращается с причинами' USING ERRCODE = 'K7004';
  END IF;
  decided := korsi7.revision_to_decide(job, revision);
  UPDATE korsi7.revisions r SET returned_by = session_user, returned_at = now(), return_reasons = reasons
   WHERE r.job_id = job AND r.revision = revision;
  UPDATE korsi7.jobs j SET returned_at = now(), returned_by = session_user WHERE j.id = job;
  INSERT INTO korsi7.audit_log (who, action, job_id, revision, old_verdict, new_verdict, reasons)
  VALUES (session_user, 'return', job, revision, decided.verdict, decided.verdict, reasons);
  RETURN revision;
END $$;

-- The revisions published before: their content's hash as the server
-- computes it, so that the same content sent again is known.
ALTER TABLE korsi7.revisions DISABLE TRIGGER revisions_guarded;
UPDATE korsi7.revisions SET content_hash = korsi7.content_hash(job_id, revision);
ALTER TABLE korsi7.revisions ENABLE TRIGGER revisions_guarded;

REVOKE ALL ON FUNCTION korsi7.hash_text, korsi7.hash_number, korsi7.hash_whole, korsi7.hash_time(timestamp),
  korsi7.hash_time(timestamptz), korsi7.content_hash,
  korsi7.keep_frozen_rows, korsi7.check_revision_closed, korsi7.open_revision, korsi7.close_revision,
  korsi7.revision_to_decide, korsi7.approve, korsi7.return_revision FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korsi7.open_revision, korsi7.close_revision TO korsi7_inspector;
GRANT EXECUTE ON FUNCTION korsi7.approve, korsi7.return_revision TO korsi7_reviewer;
)sql";

}  // namespace korsi::company
