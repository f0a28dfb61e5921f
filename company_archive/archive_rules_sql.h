#pragma once
// The acceptance rules as SQL, so that the archive's server derives from a
// stored revision's rows what the program derives from the job: each area's
// verdict word and summary figures (korsi7.report_summaries), and the job's
// verdict word (korsi7.revisions.verdict). Integer nanometres and the same
// limits as the inspection's C++ (acceptance.h, sspc_pa2.h, sampling.h,
// job_verdict.h); no Russian texts.
//
// The text creates or replaces, in the schema korsi7 that migration 1 makes:
//   korsi7.whole_nanometres(values double precision[], per double precision) -> bigint[]
//   korsi7.area_judgement(rule, unit, nominal, maximum, level, spot_size,
//       set_up, measured_correction, surface_m2, surface_ft2, kind,
//       thickness_mm double precision[])
//     -> TABLE(reading_count, mean_um, minimum_um, maximum_um, std_dev_um, verdict)
//   korsi7.revision_judgements(p_job uuid, p_revision integer)
//     -> TABLE(position, reading_count, mean_um, minimum_um, maximum_um, std_dev_um, verdict)
//   korsi7.job_judgement(p_job uuid, p_revision integer) -> text
// All are STABLE, run with the caller's rights and name every object in full.

namespace korsi::company {

const char* archiveRulesSql();

}  // namespace korsi::company
