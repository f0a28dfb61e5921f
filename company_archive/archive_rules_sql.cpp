/*
 * Supplies, through archiveRulesSql, a SQL script that creates or replaces the server functions
 * that judge a stored revision's areas from their rows. whole_nanometres turns values into whole
 * nanometres, so that the comparisons below are exact integer ones. area_judgement returns 'none'
 * for input it refuses. Otherwise it computes statistics of the corrected readings, then applies
 * either the sspc-pa2 spot rule or the ISO 19840 or PSPC counts, plus a required number of
 * readings or areas taken from the surface. revision_judgements splits each area's numbers into
 * ranges, gathers those readings, and judges them under the header with the area's overrides
 * applied. job_judgement folds the area verdicts into one, with fail taking precedence over none,
 * then too few, then pass.
 */
#include "company_archive/archive_rules_sql.h"

namespace korsi::company {

namespace {

constexpr const char* kRulesSql = R"sql(
-- Values as whole nanometres, `per` nanometres to one unit (1e6 to the
-- millimetre, 1000 to the micrometre, 25400 to the mil), rounded half away
-- from zero; NULL for a value that is not finite or lies beyond 1e9 nm
-- (1000 mm) either way. A value beyond 1e7 units is never multiplied, so
-- the product cannot overflow, and is beyond the bound in every unit.
CREATE OR REPLACE FUNCTION korsi7.whole_nanometres(p_values double precision[], p_per double precision)
  RETURNS bigint[] LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce(array_agg(
           CASE WHEN abs(s.x) <= '1e9'::float8
                THEN trunc(s.x)::bigint + CASE WHEN s.x - trunc(s.x) >= '0.5'::float8 THEN 1
                                              WHEN s.x - trunc(s.x) <= '-0.5'::float8 THEN -1
                                              ELSE 0 END
           END ORDER BY u.i), '{}'::bigint[])
    FROM unnest(p_values) WITH ORDINALITY AS u(v, i)
    CROSS JOIN LATERAL (SELECT CASE WHEN abs(u.v) <= '1e7'::float8 THEN u.v * p_per
                                    ELSE 'Infinity'::float8 END AS x) s
$$;

-- One area judged by its rule from its entries (the job's header with the
-- area's overrides already applied) and its readings in millimetres in
-- number order. The verdict is 'none' when there can be none: no nominal,
-- no readings, or an entry or reading the rule refuses; reading_count is
-- then the readings the area holds and the figures are NULL. Otherwise the
-- figures are of the corrected readings in micrometres, the standard
-- deviation the sample's (n - 1, NULL for one reading).
CREATE OR REPLACE FUNCTION korsi7.area_judgement(
    p_rule text, p_unit text, p_nominal double precision, p_maximum double precision,
    p_level integer, p_spot_size bigint, p_set_up text, p_measured_correction double precision,
    p_surface_m2 double precision, p_surface_ft2 double precision, p_kind text,
    p_thickness_mm double precision[])
  RETURNS TABLE(reading_count integer, mean_um double precision, minimum_um double precision,
                maximum_um double precision, std_dev_um double precision, verdict text)
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  per constant double precision := CASE WHEN p_unit = 'mil' THEN 25400 ELSE 1000 END;
  n constant bigint := coalesce(cardinality(p_thickness_mm), 0);
  -- The surface as given, in square feet when the surface_ft2 column holds it.
  surface constant double precision := coalesce(p_surface_m2, p_surface_ft2);
  in_feet constant boolean := p_surface_m2 IS NULL AND p_surface_ft2 IS NOT NULL;
  square_metres double precision;
  ndft bigint;
  top bigint;  -- the maximum
  correction bigint;
  r bigint[];  -- the readings in number order, before the correction
  total numeric;
  smallest bigint;
  largest bigint;
  mean double precision;
  squares double precision;
  below bigint;     -- under the rule's share of NDFT (80 % or 90 %)
  above bigint;     -- over the maximum
  at_least bigint;  -- at least NDFT
  band bigint;      -- from the share of NDFT up to (not including) NDFT
  tenths integer;
  definite boolean;  -- a failure more readings cannot cure
  failed boolean;
  too_few boolean := false;
  required double precision;
  low_percent integer;
  high_percent integer;
  spots bigint;
  low_spots bigint;
  high_spots bigint;
  spot_total numeric;
  x double precision;
BEGIN
  reading_count := n;
  verdict := 'none';

  -- Refusals: no verdict and no figures.
  IF p_nominal IS NULL OR n = 0 THEN
    RETURN NEXT;
    RETURN;
  END IF;
  ndft := (korsi7.whole_nanometres(ARRAY[p_nominal], per))[1];
  IF ndft IS NULL OR ndft <= 0 THEN
    RETURN NEXT;
    RETURN;
  END IF;
  IF p_maximum IS NOT NULL THEN
    top := (korsi7.whole_nanometres(ARRAY[p_maximum], per))[1];
    IF top IS NULL OR top < ndft THEN
      RETURN NEXT;
      RETURN;
    END IF;
  END IF;
  -- NaN sorts above infinity, so it fails the second comparison.
  IF surface IS NOT NULL AND NOT (surface > 0 AND surface < 'Infinity'::float8) THEN
    RETURN NEXT;
    RETURN;
  END IF;
  IF p_rule = 'sspc-pa2' AND (p_level IS NULL OR p_level NOT BETWEEN 1 AND 5
                              OR p_spot_size IS NULL OR p_spot_size NOT BETWEEN 3 AND 1000) THEN
    RETURN NEXT;
    RETURN;
  END IF;
  -- An unknown profile is corrected as a medium one; a measured correction
  -- replaces the grade's.
  correction := CASE p_set_up
                  WHEN 'fine' THEN 10000
                  WHEN 'medium' THEN 25000
                  WHEN 'unknown_profile' THEN 25000
                  WHEN 'coarse' THEN 40000
                  WHEN 'measured' THEN (korsi7.whole_nanometres(ARRAY[coalesce(p_measured_correction, 0)], per))[1]
                  ELSE 0 END;
  IF correction IS NULL OR correction < 0 THEN
    RETURN NEXT;
    RETURN;
  END IF;
  r := korsi7.whole_nanometres(p_thickness_mm, '1e6'::float8);
  IF array_position(r, NULL) IS NOT NULL THEN
    RETURN NEXT;
    RETURN;
  END IF;

  -- The statistics and the counts of both ISO 19840 and IMO PSPC, in one pass.
  tenths := CASE WHEN p_rule = 'pspc' THEN 9 ELSE 8 END;
  SELECT sum(u.v), min(u.v), max(u.v),
         count(*) FILTER (WHERE u.v * 10 < ndft * tenths),
         count(*) FILTER (WHERE u.v > top),
         count(*) FILTER (WHERE u.v >= ndft),
         count(*) FILTER (WHERE u.v < ndft AND u.v * 10 >= ndft * tenths)
    INTO total, smallest, largest, below, above, at_least, band
    FROM (SELECT w.v - correction AS v FROM unnest(r) AS w(v)) u;
  mean := total::float8 / n::float8;
  -- Summed in number order, as the program sums them.
  SELECT sum((u.v::float8 - mean) * (u.v::float8 - mean) ORDER BY u.i) INTO squares
    FROM (SELECT w.v - correction AS v, w.i FROM unnest(r) WITH ORDINALITY AS w(v, i)) u;
  mean_um := mean / 1000;
  minimum_um := smallest::float8 / 1000;
  maximum_um := largest::float8 / 1000;
  std_dev_um := CASE WHEN n > 1 THEN sqrt(squares / (n - 1)::float8) / 1000 END;

  IF p_rule = 'sspc-pa2' THEN
    -- Spots of spot_size consecutive readings; readings after the last
    -- whole spot are not judged. Limits compared as 100 x spot sum against
    -- percent x spot size x limit.
    low_percent := CASE WHEN p_level <= 2 THEN 100 ELSE 80 END;
    high_percent := CASE p_level WHEN 1 THEN 100 WHEN 2 THEN 120 WHEN 3 THEN 120 WHEN 4 THEN 150 END;
    spots := n / p_spot_size;
    definite := false;
    failed := false;
    IF spots > 0 THEN
      SELECT count(*) FILTER (WHERE s.total * 100 < low_percent::numeric * p_spot_size * ndft),
             count(*) FILTER (WHERE s.total * 100 > high_percent::numeric * p_spot_size * top),
             sum(s.total)
        INTO low_spots, high_spots, spot_total
        FROM (SELECT (u.i - 1) / p_spot_size AS spot, sum(u.v - correction) AS total
                FROM unnest(r) WITH ORDINALITY AS u(v, i)
               WHERE u.i <= spots * p_spot_size
               GROUP BY 1) s;
      definite := low_spots > 0 OR high_spots > 0;
      -- The area's mean (of the spots' means) between the minimum and the maximum themselves.
      failed := definite OR spot_total < ndft::numeric * p_spot_size * spots
                OR coalesce(spot_total > top::numeric * p_spot_size * spots, false);
    END IF;
    too_few := spots < 5;
    IF surface IS NOT NULL THEN
      -- Areas the surface needs, in its own units: the US table is the SI one
      -- in tenfold units, with further areas per 1,000 square feet instead of
      -- 100 square metres.
      x := CASE WHEN in_feet THEN 300 ELSE 30 END;
      IF surface <= x THEN
        required := greatest(1, ceil(surface / (x / 3)));
      ELSIF surface <= x / 3 * 10 THEN
        required := 3;
      ELSE
        required := 3 + ceil((surface - x / 3 * 10) / (x / 3 * 10));
      END IF;
      too_few := too_few OR required > 1;
    END IF;
  ELSE
    -- ISO 19840 judges no coat thinner than 40 um.
    IF p_rule <> 'pspc' AND ndft < 40000 THEN
      verdict := 'not_applicable';
      RETURN NEXT;
      RETURN;
    END IF;
    definite := below > 0 OR coalesce(above > 0, false);
    IF p_rule = 'pspc' THEN
      failed := definite OR at_least * 10 < n * 9;
    ELSE
      -- (a) the mean at least NDFT, exactly; (c) the band under 20 % of the readings.
      failed := definite OR total < ndft::numeric * n OR band * 5 >= n;
    END IF;
    IF surface IS NOT NULL THEN
      square_metres := CASE WHEN in_feet THEN surface * '0.09290304'::float8 ELSE surface END;
      IF p_rule = 'pspc' THEN
        IF p_kind = 'flat' THEN
          required := greatest(1, ceil(square_metres / 5));
        ELSIF p_kind = 'complex' THEN
          -- 5 per square metre, the product rounded (half away from zero) to
          -- a billionth first, so that 0.6 square metres asks for 3 and not for 4.
          -- No coat covers 1e15 square metres; the bound keeps the product finite.
          x := least(square_metres, '1e15'::float8) * '5'::float8 * '1e9'::float8;
          x := trunc(x) + CASE WHEN x - trunc(x) >= '0.5'::float8 THEN 1 ELSE 0 END;
          required := greatest(3, ceil(x / '1e9'::float8));
        END IF;
      ELSE
        required := CASE WHEN square_metres <= 1 THEN 5
                         WHEN square_metres <= 3 THEN 10
                         WHEN square_metres <= 10 THEN 15
                         WHEN square_metres <= 30 THEN 20
                         WHEN square_metres <= 100 THEN 30
                         ELSE 30 + 10 * ceil((square_metres - 100) / 100) END;
      END IF;
      too_few := coalesce(n < required, false);
    END IF;
  END IF;

  -- Too few is the verdict only when nothing failed that more readings cannot cure.
  verdict := CASE WHEN too_few AND NOT definite THEN 'too_few_measurements'
                  WHEN failed THEN 'fail'
                  ELSE 'pass' END;
  RETURN NEXT;
END $$;

-- Every area of a stored revision, in position order, judged from the
-- revision's header, the area's overrides and the readings its numbers
-- ("1-30, 45-60, 72") hold. A reading under two of the area's ranges counts
-- twice, as the program counts it.
CREATE OR REPLACE FUNCTION korsi7.revision_judgements(p_job uuid, p_revision integer)
  RETURNS TABLE("position" integer, reading_count integer, mean_um double precision, minimum_um double precision,
                maximum_um double precision, std_dev_um double precision, verdict text)
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT a.position, j.reading_count, j.mean_um, j.minimum_um, j.maximum_um, j.std_dev_um, j.verdict
    FROM korsi7.revisions v
    JOIN korsi7.areas a ON a.job_id = v.job_id AND a.revision = v.revision
    CROSS JOIN LATERAL (
      SELECT array_agg(rd.thickness_mm ORDER BY rd.num) AS thickness_mm
        FROM regexp_split_to_table(a.numbers, '[,;]') AS item(t)
        CROSS JOIN LATERAL regexp_match(item.t, '^\s*(\d{1,10})\s*(?:-\s*(\d{1,10}))?\s*$') AS m(part)
        -- Each range read once through the key, whatever the statistics
        -- (none yet right after a publication's COPY): OFFSET 0 keeps the
        -- subquery lateral, inside the loop over the ranges.
        CROSS JOIN LATERAL (
          SELECT r.num, r.thickness_mm FROM korsi7.readings r
           WHERE r.job_id = v.job_id AND r.revision = v.revision
             AND r.num BETWEEN m.part[1]::bigint AND coalesce(m.part[2], m.part[1])::bigint
          OFFSET 0) rd) held
    CROSS JOIN LATERAL korsi7.area_judgement(
      coalesce(a.rule, v.rule), v.unit, coalesce(a.nominal, v.nominal), coalesce(a.maximum, v.maximum),
      coalesce(a.level, v.level), coalesce(a.spot_size, v.spot_size), v.set_up, v.measured_correction,
      a.surface_m2, a.surface_ft2, a.kind, held.thickness_mm) j
   WHERE v.job_id = p_job AND v.revision = p_revision
   ORDER BY a.position
$$;

-- The job's verdict from its areas': a failing area fails the job; else
-- none when an area has no verdict or its rule does not apply, or the job
-- has no area; else too few when an area has too few measurements; else a
-- pass. NULL for a revision that is not stored.
CREATE OR REPLACE FUNCTION korsi7.job_judgement(p_job uuid, p_revision integer)
  RETURNS text LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM korsi7.revisions v WHERE v.job_id = p_job AND v.revision = p_revision)
                THEN NULL
              WHEN count(*) = 0 THEN 'none'
              WHEN bool_or(j.verdict = 'fail') THEN 'fail'
              WHEN bool_or(j.verdict IN ('none', 'not_applicable')) THEN 'none'
              WHEN bool_or(j.verdict = 'too_few_measurements') THEN 'too_few_measurements'
              ELSE 'pass' END
    FROM korsi7.revision_judgements(p_job, p_revision) j
$$;
)sql";

}  // namespace

// The returned pointer is to a string literal with static storage, so it stays valid for the whole
// run and is neither freed nor copied by the caller.
const char* archiveRulesSql() { return kRulesSql; }

}  // namespace korsi::company
