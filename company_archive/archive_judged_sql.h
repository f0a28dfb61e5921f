#pragma once
// The server's own judgement held against every revision published, as
// part of the schema migration that brings a server from schema 3 to 4
// (archive_migrations.cpp adds the rules themselves, archive_rules_sql.*,
// before it; once released it is never edited).
//
// A revision is closed (its content hash set, korsi7.close_revision) only
// when the verdict and every area's summary it states are what the server
// finds in its rows by the same rules: each area's verdict word and number
// of readings exactly, its figures to a billionth, and the job's verdict
// word. A hand-made revision whose verdict its readings do not support is
// refused, with the area and both figures named.

namespace korsi::company {

inline constexpr const char* kJudgedRevisionsSql = R"sql(
CREATE FUNCTION korsi7.same_figure(a double precision, b double precision) RETURNS boolean
  LANGUAGE sql IMMUTABLE
  RETURN (a IS NULL AND b IS NULL)
      OR (a IS NOT NULL AND b IS NOT NULL
          AND abs(a - b) <= 1e-9 * greatest(1.0, abs(a), abs(b)));

CREATE FUNCTION korsi7.check_revision_judgement() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  x record;
  s korsi7.report_summaries;
  areas integer := 0;
  failed boolean := false;
  unjudged boolean := false;
  short boolean := false;
  overall text;
BEGIN
  FOR x IN SELECT * FROM korsi7.revision_judgements(NEW.job_id, NEW.revision) j ORDER BY j.position LOOP
    areas := areas + 1;
    SELECT * INTO s FROM korsi7.report_summaries r
     WHERE r.job_id = NEW.job_id AND r.revision = NEW.revision AND r.position = x.position;
    IF NOT FOUND OR s.verdict IS DISTINCT FROM x.verdict OR s.reading_count IS DISTINCT FROM x.reading_count
       OR NOT korsi7.same_figure(s.mean_um, x.mean_um) OR NOT korsi7.same_figure(s.minimum_um, x.minimum_um)
       OR NOT korsi7.same_figure(s.maximum_um, x.maximum_um) OR NOT korsi7.same_figure(s.std_dev_um, x.std_dev_um) THEN
      RAISE EXCEPTION 'area % of revision % of job %: stated % (% readings, mean % um), its readings give % (% readings, mean % um)',
        x.position, NEW.revision, NEW.job_id, coalesce(s.verdict, 'nothing'), s.reading_count, s.mean_um,
        x.verdict, x.reading_count, x.mean_um
        USING ERRCODE = 'K7005';
    END IF;
    failed := failed OR x.verdict = 'fail';
    unjudged := unjudged OR x.verdict IN ('none', 'not_applicable');
    short := short OR x.verdict = 'too_few_measurements';
  END LOOP;
  IF EXISTS (SELECT 1 FROM korsi7.report_summaries r
              WHERE r.job_id = NEW.job_id AND r.revision = NEW.revision AND (r.position < 1 OR r.position > areas)) THEN
    RAISE EXCEPTION 'revision % of job % states summaries of areas it does not have', NEW.revision, NEW.job_id
      USING ERRCODE = 'K7005';
  END IF;
  -- One failing area fails the job; else an area without a verdict leaves
  -- the job without one; else too few measurements anywhere is the job's.
  overall := CASE WHEN areas = 0 THEN 'none' WHEN failed THEN 'fail' WHEN unjudged THEN 'none'
                  WHEN short THEN 'too_few_measurements' ELSE 'pass' END;
  IF NEW.verdict IS DISTINCT FROM overall THEN
    RAISE EXCEPTION 'revision % of job %: stated verdict %, its readings give %', NEW.revision, NEW.job_id,
      NEW.verdict, overall USING ERRCODE = 'K7005';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER revisions_judged BEFORE UPDATE ON korsi7.revisions
  FOR EACH ROW WHEN (OLD.content_hash IS NULL AND NEW.content_hash IS NOT NULL)
  EXECUTE FUNCTION korsi7.check_revision_judgement();
REVOKE ALL ON FUNCTION korsi7.check_revision_judgement() FROM PUBLIC;
)sql";

}  // namespace korsi::company
