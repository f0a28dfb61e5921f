// The server's own judgement (archiveRulesSql) against the program's: jobs
// built here are published by the client, and for every area the server's
// verdict word and summary figures, and for the job its verdict word, must
// be the program's (inspection::judgeJob). Each case also names the verdict
// it is built to reach, so a case that no longer tests what it says fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "company_archive/archive_publish.h"
#include "company_archive/archive_rules_sql.h"
#include "company_archive/job_rows.h"
#include "inspection/job_id.h"
#include "inspection/job_verdict.h"
#include "inspection/job_words.h"
#include "tests/company_archive/archive_server.h"
#include "tests/company_archive/sample_jobs.h"

namespace korsi::company {
namespace {

namespace in = korsi::inspection;
using job::JobRule;
using job::JobUnit;
using in::SurfaceKind;

// NaN and infinity serve as readings, nominals and surfaces that the program refuses.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One area of a case: its readings in the job's unit, in number order, and
// the verdict word it is built to reach (empty: not stated).
struct AreaCase {
  std::string name;
  std::vector<double> values;
  std::string expected;
  job::AreaOverrides overrides;
  // An absent surface or kind means the area states none; the setters below fill them in.
  std::optional<in::Surface> surface;
  std::optional<SurfaceKind> kind;
  std::optional<job::NumberRanges> numbers;  // instead of the numbers of its own readings

  // Each setter returns the case itself, so a case reads as area(...).squareMetres(5).flat().
  AreaCase& rule(JobRule r) { overrides.rule = r; return *this; }
  AreaCase& nominal(double v) { overrides.nominal = v; return *this; }
  AreaCase& maximum(double v) { overrides.maximum = v; return *this; }
  AreaCase& level(int v) { overrides.level = v; return *this; }
  AreaCase& spotSize(std::size_t v) { overrides.spotSize = v; return *this; }
  AreaCase& squareMetres(double v) { surface = in::squareMetresSurface(v); return *this; }
  AreaCase& squareFeet(double v) { surface = in::squareFeetSurface(v); return *this; }
  AreaCase& flat() { kind = SurfaceKind::Flat; return *this; }
  AreaCase& complex() { kind = SurfaceKind::Complex; return *this; }
  AreaCase& ranges(job::NumberRanges r) { numbers = std::move(r); return *this; }
};

// Every case starts here: a name, readings in the job's unit, and the word the area is built to
// reach.
AreaCase area(std::string name, std::vector<double> values, std::string expected) {
  AreaCase a;
  a.name = std::move(name);
  a.values = std::move(values);
  a.expected = std::move(expected);
  return a;
}

// `count` readings of `value`, then `rest`.
std::vector<double> times(std::size_t count, double value, std::vector<double> rest = {}) {
  // times(9, 100, {80}) gives nine 100s, then one 80: ten readings.
  std::vector<double> out(count, value);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// `spots` spots of three readings of `value` after `first`.
std::vector<double> spotsAfter(std::vector<double> first, std::size_t spots, double value) {
  // spotsAfter({80, 80, 80}, 4, 150) gives 15 readings: a first spot of 80s, then four spots of
  // 150.
  first.insert(first.end(), spots * 3, value);
  return first;
}

// One job of a test: its header, its areas in order, and the job verdict word it is built to
// reach, empty when not stated.
struct JobCase {
  std::string name;
  job::JobHeader header;
  std::vector<AreaCase> areas;
  std::string expected;  // the job's verdict word
};

job::JobHeader header(JobRule rule, std::optional<double> nominal, std::optional<double> maximum,
                      JobUnit unit = JobUnit::Micrometre, job::SetUp setUp = job::SetUp::None,
                      std::optional<double> measured = std::nullopt) {
  // Level and spot size keep JobHeader's own values; the SSPC-PA 2 case below names them level 3
  // and spots of 3.
  job::JobHeader h;
  h.object = "Проверка правил";
  h.rule = rule;
  h.nominal = nominal;
  h.maximum = maximum;
  h.unit = unit;
  h.setUp = setUp;
  h.measuredCorrection = measured;
  return h;
}

// The job: each area's readings numbered on from the last area's.
job::InspectionJob jobOf(const JobCase& c) {
  job::InspectionJob j;
  j.id = job::newJobId();
  j.header = c.header;
  // Reading numbers start at 1 and run on across areas, so two areas share a number only when a
  // case gives its own ranges.
  std::int32_t next = 1;
  // Readings are stored in millimetres: 100 µm becomes 0.1 mm, and 4 mil becomes 0.1016 mm.
  const double mmPer = c.header.unit == JobUnit::Mil ? 0.0254 : 0.001;
  for (const AreaCase& a : c.areas) {
    const std::int32_t first = next;
    for (const double v : a.values) j.readings.push_back({next++, std::nullopt, v * mmPer, std::nullopt});
    // Given ranges win. Otherwise the area covers its own readings, first to last. An area without
    // readings gets the numbers from 900000 + 100 × its index to ten above, which no reading has:
    // the third area (index 2) gets 900200–900210.
    job::NumberRanges numbers = a.numbers ? *a.numbers
                                : next > first ? job::NumberRanges{{first, next - 1}}
                                               : job::NumberRanges{{900000 + 100 * static_cast<std::int32_t>(j.areas.size()), 900010 + 100 * static_cast<std::int32_t>(j.areas.size())}};
    // The order follows job::JobArea's members: name, surface, numbers, overrides, kind.
    j.areas.push_back({a.name, a.surface, std::move(numbers), a.overrides, a.kind});
  }
  return j;
}

std::optional<double> numberOf(const PGresult* r, int row, int column) {
  // A NULL field is absent. Otherwise the text is parsed, and text that does not parse is reported
  // together with the text itself.
  if (PQgetisnull(r, row, column)) return std::nullopt;
  const char* text = PQgetvalue(r, row, column);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
  EXPECT_EQ(error, std::errc()) << text;
  return value;
}

// Equal to a millionth of a millionth, relatively; both absent or both there.
void expectFigure(const char* what, std::optional<double> server, std::optional<double> program) {
  ASSERT_EQ(server.has_value(), program.has_value()) << what;
  if (!program) return;
  // For 120 µm the allowed gap is 1.2e-10 µm; for figures under 1 in size the gap stays 1e-12.
  EXPECT_NEAR(*server, *program, 1e-12 * std::max(1.0, std::fabs(*program))) << what;
}

// Each test gets a fresh archive with archiveRulesSql installed as superuser, then keeps two
// connections for all its cases: inspectorA publishes and the reviewer role reads.
class ArchiveRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test::makeArchive(server_));
    ASSERT_NO_FATAL_FAILURE(test::superuserSql(server_.admin, archiveRulesSql()));
    publisher_ = std::make_unique<PgConnection>(server_.uri(server_.inspectorA));
    ASSERT_TRUE(publisher_->ok()) << publisher_->failure().message;
    reader_ = std::make_unique<PgConnection>(server_.uri(server_.reviewer));
    ASSERT_TRUE(reader_->ok()) << reader_->failure().message;
  }

  // Publishes the job and holds the server's judgement of its revision
  // against the program's; returns the job's ID.
  std::string expectServerJudgesAsProgram(const job::InspectionJob& j, const std::vector<std::string>& areaWords = {},
                                          const std::string& jobWord = "") {
    // Each call publishes a new job, so the revision is normally 1; it is passed as text, like
    // every parameter.
    const PublishOutcome published = publishJob(*publisher_, j);
    EXPECT_FALSE(published.failure) << published.failure.message;
    const std::string revision = std::to_string(published.revision);
    // One row per area: its position, its reading count, its figures in µm and its verdict word.
    const Result rows = reader_->run(
        "SELECT position, reading_count, mean_um, minimum_um, maximum_um, std_dev_um, verdict"
        " FROM korsi7.revision_judgements($1, $2)",
        {j.id, revision});
    EXPECT_TRUE(rows) << reader_->failure().message;
    const Result overall = reader_->run("SELECT korsi7.job_judgement($1, $2)", {j.id, revision});
    EXPECT_TRUE(overall) << reader_->failure().message;
    // After a failed query the failure is cleared, so the shared reader connection still serves
    // the next case.
    if (!rows || !overall) {
      reader_->clearFailure();
      return j.id;
    }

    // What the client stored is what the server derives, to the last bit:
    // a publication can be checked by comparing rows.
    const Result stored = reader_->run(
        "SELECT (SELECT count(*) FROM korsi7.revision_judgements($1, $2) j"
        "   FULL JOIN (SELECT * FROM korsi7.report_summaries WHERE job_id = $1 AND revision = $2) s"
        "     ON s.position = j.position"
        "  WHERE (j.reading_count, j.mean_um, j.minimum_um, j.maximum_um, j.std_dev_um, j.verdict)"
        "        IS DISTINCT FROM (s.reading_count, s.mean_um, s.minimum_um, s.maximum_um, s.std_dev_um, s.verdict)),"
        " (SELECT verdict FROM korsi7.revisions WHERE job_id = $1 AND revision = $2) ="
        " korsi7.job_judgement($1, $2)",
        {j.id, revision});
    EXPECT_TRUE(stored) << reader_->failure().message;
    if (stored) {
      // Counts areas where the server's derivation and the stored summary differ. The FULL JOIN
      // catches a row present on one side only, and IS DISTINCT FROM treats two NULLs as equal.
      EXPECT_STREQ(PQgetvalue(stored.get(), 0, 0), "0") << "areas whose stored summary differs from the server's";
      // Compares the revision's stored verdict with the server's job verdict; the comparison must
      // come back true.
      EXPECT_STREQ(PQgetvalue(stored.get(), 0, 1), "t") << "the stored verdict is the server's";
    }

    const in::JobVerdict program = in::judgeJob(j);
    // An absent judgement is written "none", as the server writes it.
    const auto word = [](const std::optional<in::Judgement>& judgement) {
      return std::string(judgement ? in::judgementWord(*judgement) : "none");
    };
    EXPECT_EQ(PQgetvalue(overall.get(), 0, 0), word(program.overall)) << "the job";
    // An empty jobWord states nothing, so only the server's agreement with the program is checked.
    if (!jobWord.empty()) {
      EXPECT_EQ(word(program.overall), jobWord) << "the job, as the case is built";
    }
    const PGresult* r = rows.get();
    EXPECT_EQ(static_cast<std::size_t>(PQntuples(r)), j.areas.size());
    // The loop is bounded by both counts, so a wrong row count, already reported, cannot index
    // past the program's areas.
    for (int row = 0; row < PQntuples(r) && static_cast<std::size_t>(row) < j.areas.size(); ++row) {
      const auto i = static_cast<std::size_t>(row);
      SCOPED_TRACE(j.areas[i].name);
      const in::AreaVerdict& a = program.areas[i];
      // A refused area has no figures: its count is the number of readings it matched, and every
      // figure must be NULL on the server.
      const bool judged = a.assessment.ok();
      const in::Statistics& s = a.assessment.verdict.statistics;
      // The program's figures are in nanometres and the server gives micrometres: 120000 nm
      // becomes 120 µm. Without a judged reading the server must give NULL.
      const auto um = [&](double nm) {
        return judged && s.count > 0 ? std::optional<double>(nm / 1000.0) : std::nullopt;
      };
      // Positions run 1, 2, … in area order.
      EXPECT_EQ(std::stoi(PQgetvalue(r, row, 0)), row + 1);
      EXPECT_EQ(std::stoul(PQgetvalue(r, row, 1)), judged ? s.count : a.readings.size());
      expectFigure("mean", numberOf(r, row, 2), um(s.mean));
      expectFigure("minimum", numberOf(r, row, 3), um(static_cast<double>(s.minimum)));
      expectFigure("maximum", numberOf(r, row, 4), um(static_cast<double>(s.maximum)));
      // The standard deviation is absent whenever the program gives none, even for a judged area.
      expectFigure("standard deviation", numberOf(r, row, 5),
                   judged && s.standardDeviation ? std::optional(*s.standardDeviation / 1000.0) : std::nullopt);
      EXPECT_EQ(PQgetvalue(r, row, 6), word(a.judgement()));
      // An empty word, or a word missing at the end of areaWords, states nothing for that area.
      if (i < areaWords.size() && !areaWords[i].empty()) {
        EXPECT_EQ(word(a.judgement()), areaWords[i]) << "as the case is built";
      }
    }
    return j.id;
  }

  // Each case is built with jobOf, and its areas' stated words are passed in area order.
  void expectServerJudgesAsProgram(const std::vector<JobCase>& cases) {
    for (const JobCase& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> words;
      for (const AreaCase& a : c.areas) words.push_back(a.expected);
      expectServerJudgesAsProgram(jobOf(c), words, c.expected);
    }
  }

  test::ArchiveOnServer server_;
  // Created in SetUp and shared by every case of a test; the rules SQL is installed once per test.
  std::unique_ptr<PgConnection> publisher_;
  std::unique_ptr<PgConnection> reader_;
};

// At NDFT 100 µm, 80 % is 80 µm: one reading on it passes, and 79.999 µm, 1 nm under, fails. For
// (c), 1 of 5 readings between 80 % and NDFT fails, while 1 of 6 passes. The readings a surface
// needs step up: 5 suffice for 1 m² but not for 1.0001 m², and 40 are needed at 150 m² and are
// enough at 200 m².
TEST_F(ArchiveRules, Iso19840EachCriterionItsLimitsAndTheSurfacesCount) {
  // A reading under 80 % or above the maximum fails an area even with too few readings. A mean
  // under NDFT with too few readings stays too few.
  const std::vector<JobCase> cases{
      {"ISO 19840, NDFT 100 µm, maximum 300 µm",
       header(JobRule::Iso19840, 100.0, 300.0),
       {
           area("pass", {100, 110, 120, 105, 100}, "pass"),
           area("(a) alone, one reading on 80 %", times(9, 100, {80}), "fail"),
           area("(b) alone, a reading 1 nm under 80 %", {150, 150, 150, 150, 79.999}, "fail"),
           area("(c) on 20 % of the readings", {120, 120, 120, 120, 99}, "fail"),
           area("(c) under 20 % of the readings", times(5, 120, {99}), "pass"),
           area("(d) 1 nm above the maximum", {150, 150, 150, 150, 300.001}, "fail"),
           area("on the maximum", {150, 150, 150, 150, 300}, "pass"),
           area("mean on NDFT", times(8, 100, {100.001, 99.999}), "pass"),
           area("mean a tenth of a nm under NDFT", times(9, 100, {99.999}), "fail"),
           area("maximum override on NDFT", times(5, 100), "pass").maximum(100),
       },
       "fail"},
      {"ISO 19840 readings a surface needs",
       header(JobRule::Iso19840, 100.0, std::nullopt),
       {
           area("0.5 m², 4 readings", times(4, 120), "too_few_measurements").squareMetres(0.5),
           area("1 m², 5 readings", times(5, 120), "pass").squareMetres(1),
           area("just over 1 m², 5 readings", times(5, 120), "too_few_measurements").squareMetres(1.0001),
           area("3 m², 10 readings", times(10, 120), "pass").squareMetres(3),
           area("10 m², 14 readings", times(14, 120), "too_few_measurements").squareMetres(10),
           area("30 m², 20 readings", times(20, 120), "pass").squareMetres(30),
           area("100 m², 30 readings", times(30, 120), "pass").squareMetres(100),
           area("150 m², 39 readings", times(39, 120), "too_few_measurements").squareMetres(150),
           area("150 m², 40 readings", times(40, 120), "pass").squareMetres(150),
           area("200 m², 40 readings", times(40, 120), "pass").squareMetres(200),
           area("10.76 ft² (under 1 m²), 5 readings", times(5, 120), "pass").squareFeet(10.76),
           area("107.7 ft² (over 10 m²), 15 readings", times(15, 120), "too_few_measurements").squareFeet(107.7),
           area("too few, (c) failing", {120, 120, 99, 99}, "too_few_measurements").squareMetres(5),
       },
       "too_few_measurements"},
      {"ISO 19840 too few beside a failure more readings cannot cure",
       header(JobRule::Iso19840, 100.0, std::nullopt),
       {
           area("too few, one under 80 %", {120, 120, 120, 70}, "fail").squareMetres(5),
           area("too few, one above the maximum", {120, 120, 301}, "fail").squareMetres(5).maximum(300),
           area("too few, mean under NDFT", {90, 95, 100}, "too_few_measurements").squareMetres(5),
       },
       "fail"},
      {"ISO 19840 under 40 µm",
       header(JobRule::Iso19840, 39.999, std::nullopt),
       {
           area("NDFT 39.999 µm", times(5, 50), "not_applicable"),
           area("NDFT 40 µm", times(5, 40), "pass").nominal(40),
           area("NDFT 0.0006 µm is a whole nanometre", times(5, 50), "not_applicable").nominal(0.0006),
       },
       "none"},
      {"ISO 19840 under 40 µm in mils",
       header(JobRule::Iso19840, 1.57, std::nullopt, JobUnit::Mil),
       {
           area("NDFT 1.57 mil", times(5, 2), "not_applicable"),
           area("NDFT 1.575 mil", times(5, 2), "pass").nominal(1.575),
       },
       "none"},
  };
  // An NDFT under 40 µm makes the area not applicable, and the job then has no verdict. 1.57 mil
  // is 39.878 µm and 1.575 mil is 40.005 µm. 0.0006 µm rounds to 1 nm and is still judged as an
  // NDFT.
  expectServerJudgesAsProgram(cases);
}

// At NDFT 100 µm, nine readings of 100 and one of 90 pass, 89.999 fails, and two of ten under NDFT
// fail. On surfaces, a flat 12 m² needs 3 readings, a complex 0.6 m² needs 3 and a complex 1.01 m²
// needs 6; a flat 538 ft² passes with 10 readings while 539 ft² does not. An area's rule overrides
// the job's, and PSPC judges an NDFT of 30 µm.
TEST_F(ArchiveRules, ImoPspcNinetyTenItsLimitsAndTheSurfacesCount) {
  const std::vector<JobCase> cases{
      {"IMO PSPC, NDFT 100 µm, maximum 500 µm",
       header(JobRule::Pspc9010, 100.0, 500.0),
       {
           area("pass, one reading on 90 %", times(9, 100, {90}), "pass"),
           area("90 % failing", times(8, 100, {95, 95}), "fail"),
           area("10 % failing: a reading 1 nm under 90 %", times(9, 100, {89.999}), "fail"),
           area("1 nm above the maximum", times(4, 100, {500.001}), "fail"),
           area("on the maximum", times(4, 100, {500}), "pass"),
           area("flat 12 m², 2 readings", {100, 100}, "too_few_measurements").squareMetres(12).flat(),
           area("flat 12 m², 3 readings", times(3, 100), "pass").squareMetres(12).flat(),
           area("flat 15 m², 3 readings", times(3, 100), "pass").squareMetres(15).flat(),
           area("flat 0.5 m², 1 reading", {100}, "pass").squareMetres(0.5).flat(),
           area("complex 0.6 m², 3 readings", times(3, 100), "pass").squareMetres(0.6).complex(),
           area("complex 0.6 m², 2 readings", times(2, 100), "too_few_measurements").squareMetres(0.6).complex(),
           // 0.2 x 3 is a double just over 0.6: five times it is just over 3, which
           // the count rounds to a billionth before it rounds up.
           area("complex 0.2 x 3 m², 3 readings", times(3, 100), "pass").squareMetres(0.2 * 3).complex(),
           area("complex 1.01 m², 5 readings", times(5, 100), "too_few_measurements").squareMetres(1.01).complex(),
           area("complex 1.01 m², 6 readings", times(6, 100), "pass").squareMetres(1.01).complex(),
           area("complex 0.2 m², 3 readings", times(3, 100), "pass").squareMetres(0.2).complex(),
           area("a surface without its kind", {100}, "pass").squareMetres(100),
           area("flat 538 ft², 10 readings", times(10, 100), "pass").squareFeet(538).flat(),
           area("flat 539 ft², 10 readings", times(10, 100), "too_few_measurements").squareFeet(539).flat(),
           area("too few, 90 % failing", {100, 95}, "too_few_measurements").squareMetres(12).flat(),
           area("too few, 10 % failing", {100, 80}, "fail").squareMetres(12).flat(),
       },
       "fail"},
      {"IMO PSPC in an ISO job, by the area's rule",
       header(JobRule::Iso19840, 100.0, std::nullopt),
       {
           area("ISO 19840 (c): 2 of 10 from 80 % to NDFT", times(8, 110, {95, 95}), "fail"),
           area("the same readings by PSPC: 8 of 10 at NDFT", times(8, 110, {95, 95}), "fail").rule(JobRule::Pspc9010),
           area("PSPC, 9 of 10 at NDFT", times(9, 110, {95}), "pass").rule(JobRule::Pspc9010),
           area("PSPC under 40 µm is judged", times(5, 30), "pass").rule(JobRule::Pspc9010).nominal(30),
       },
       "fail"},
  };
  // With too few readings, a reading under 90 % still fails the area, while readings between 90 %
  // and NDFT leave it too few.
  expectServerJudgesAsProgram(cases);
}

// At minimum 100 and maximum 200: level 1 keeps spots within 100–200, level 2 within 100–240, and
// level 3 within 80–240; level 4 passes at 80 and at 300 and fails above 300; level 5 fails under
// 80 and has no spot ceiling, but holds the area mean to the maximum. Single readings in a spot
// are not limited, and readings after the last whole spot are not judged.
TEST_F(ArchiveRules, SspcPa2LevelsSpotsAreaMeanAndAreasASurfaceNeeds) {
  const std::vector<JobCase> cases{
      {"SSPC-PA 2, minimum 100 µm, maximum 200 µm, level 3, spots of 3",
       header(JobRule::SspcPa2, 100.0, 200.0),
       {
           area("level 3 pass", times(15, 150), "pass"),
           area("level 3, a spot on 80 %", spotsAfter({80, 80, 80}, 4, 150), "pass"),
           area("level 3, a spot under 80 %", spotsAfter({80, 80, 79.999}, 4, 150), "fail"),
           area("level 3, a spot on 120 %", spotsAfter({240, 240, 240}, 4, 150), "pass"),
           area("level 3, a spot over 120 %", spotsAfter({240, 240, 240.001}, 4, 150), "fail"),
           area("level 3, single readings unlimited", spotsAfter({40, 150, 150, 200, 200, 300}, 3, 150), "pass"),
           area("level 1, a spot on the minimum", spotsAfter({100, 100, 100}, 4, 150), "pass").level(1),
           area("level 1, a spot under the minimum", spotsAfter({100, 100, 99.999}, 4, 150), "fail").level(1),
           area("level 1, a spot on the maximum", spotsAfter({200, 200, 200}, 4, 150), "pass").level(1),
           area("level 1, a spot over the maximum", spotsAfter({200, 200, 200.001}, 4, 150), "fail").level(1),
           area("level 2, a spot on the minimum", spotsAfter({100, 100, 100}, 4, 150), "pass").level(2),
           area("level 2, a spot under the minimum", spotsAfter({99.999, 100, 100}, 4, 150), "fail").level(2),
           area("level 2, a spot on 120 %", spotsAfter({240, 240, 240}, 4, 150), "pass").level(2),
           area("level 2, a spot over 120 %", spotsAfter({240, 240, 240.001}, 4, 150), "fail").level(2),
           area("level 4, a spot on 80 %", spotsAfter({80, 80, 80}, 4, 150), "pass").level(4),
           area("level 4, a spot on 150 %", spotsAfter({300, 300, 300}, 4, 150), "pass").level(4),
           area("level 4, a spot over 150 %", spotsAfter({300, 300, 300.001}, 4, 150), "fail").level(4),
           area("level 5, a spot under 80 %", spotsAfter({79.999, 80, 80}, 4, 150), "fail").level(5),
           area("level 5, a spot far above, area mean within", spotsAfter({400, 400, 400}, 4, 100), "pass").level(5),
           area("level 5, area mean above the maximum", spotsAfter({1000, 1000, 1000}, 4, 150), "fail").level(5),
           area("area mean under the minimum, spots within", times(15, 90), "fail"),
           area("area mean on the minimum", times(15, 100), "pass"),
           area("area mean on the maximum", times(15, 200), "pass"),
           area("area mean 1 nm over the maximum", times(14, 200, {200.015}), "fail"),
           area("two readings after the last spot, not judged", times(15, 150, {10, 1000}), "pass"),
           area("4 spots", times(12, 150), "too_few_measurements"),
           area("4 spots and 2 readings after them", times(14, 150), "too_few_measurements"),
           area("4 spots, one under 80 %", spotsAfter({70, 70, 70}, 3, 150), "fail"),
           area("4 spots, area mean under the minimum", times(12, 90), "too_few_measurements"),
           area("no whole spot", {150, 150}, "too_few_measurements"),
           area("spots of 5", times(25, 150), "pass").spotSize(5),
           area("spots of 5, 24 readings", times(24, 150), "too_few_measurements").spotSize(5),
           area("spots of 5, one under 80 %", times(20, 150, {80, 80, 80, 80, 79.995}), "fail").spotSize(5),
           area("spots of 1000, 3 readings", times(3, 150), "too_few_measurements").spotSize(1000),
       },
       "fail"},
      {"SSPC-PA 2 areas a surface needs",
       header(JobRule::SspcPa2, 100.0, 200.0),
       {
           area("10 m² needs 1 area", times(15, 150), "pass").squareMetres(10),
           area("10.5 m² needs 2 areas", times(15, 150), "too_few_measurements").squareMetres(10.5),
           area("25 m² needs 3 areas", times(15, 150), "too_few_measurements").squareMetres(25),
           area("30 m² needs 3 areas", times(15, 150), "too_few_measurements").squareMetres(30),
           area("100 m² needs 3 areas", times(15, 150), "too_few_measurements").squareMetres(100),
           area("0.5 m² needs 1 area", times(15, 150), "pass").squareMetres(0.5),
           area("100 ft² needs 1 area", times(15, 150), "pass").squareFeet(100),
           area("101 ft² needs 2 areas", times(15, 150), "too_few_measurements").squareFeet(101),
           area("1050 ft² needs 4 areas", times(15, 150), "too_few_measurements").squareFeet(1050),
           area("too few areas, a spot under 80 %", spotsAfter({70, 70, 70}, 4, 150), "fail").squareMetres(25),
       },
       "fail"},
      {"SSPC-PA 2 without a maximum",
       header(JobRule::SspcPa2, 100.0, std::nullopt),
       {
           area("spots and area mean above are not limited", spotsAfter({1000, 1000, 1000}, 4, 150), "pass"),
           area("the area's maximum at level 3", spotsAfter({250, 250, 250}, 4, 150), "fail").maximum(200),
           area("the area's maximum at level 5", spotsAfter({250, 250, 250}, 4, 150), "pass").maximum(200).level(5),
           area("the area's minimum", times(15, 150), "fail").nominal(160),
       },
       "fail"},
      {"SSPC-PA 2 in an ISO job, by the area's rule",
       header(JobRule::Iso19840, 100.0, 200.0),
       {
           area("by SSPC-PA 2", spotsAfter({80, 80, 80}, 4, 150), "pass").rule(JobRule::SspcPa2),
           area("the same by ISO 19840, (c) failing", spotsAfter({80, 80, 80}, 4, 150), "fail"),
           area("by SSPC-PA 2 at level 1", spotsAfter({80, 80, 80}, 4, 150), "fail").rule(JobRule::SspcPa2).level(1),
       },
       "fail"},
  };
  // Five whole spots are the least an area needs: 12 or 14 readings in spots of 3 are too few, and
  // 25 readings in spots of 5 suffice while 24 do not. The area mean of 14 × 200 and one 200.015
  // is 200.001 µm, 1 nm over. Surfaces: 10 m² needs one area, 10.5 m² two, 25 to 100 m² three, 101
  // ft² two and 1050 ft² four.
  expectServerJudgesAsProgram(cases);
}

// Each set-up subtracts its amount from every reading before any rule applies: 10 µm for fine, 25
// for medium, 40 for coarse, and the measured figure for a measured set-up. A measured correction
// under zero, NaN, or beyond 1000 mm makes every area none.
TEST_F(ArchiveRules, CorrectionsAreTakenFromEveryReadingFirst) {
  struct Correction {
    job::SetUp setUp;
    std::optional<double> measured;
    const char* on125;  // five readings of 125 µm at NDFT 100 µm
    const char* on110;  // five of 110 µm
  };
  // 25.001 takes 125 to 99.999, 1 nm under NDFT. 0.0004 µm rounds to 0 nm.
  const Correction corrections[] = {
      {job::SetUp::None, std::nullopt, "pass", "pass"},
      {job::SetUp::Fine, std::nullopt, "pass", "pass"},            // 115 and 100
      {job::SetUp::Medium, std::nullopt, "pass", "fail"},          // 100 and 85
      {job::SetUp::Coarse, std::nullopt, "fail", "fail"},          // 85 and 70
      {job::SetUp::UnknownProfile, std::nullopt, "pass", "fail"},  // as medium
      {job::SetUp::Measured, 12.5, "pass", "fail"},                // 112.5 and 97.5
      {job::SetUp::Measured, 25.001, "fail", "fail"},              // 99.999
      {job::SetUp::Measured, 0.0, "pass", "pass"},
      {job::SetUp::Measured, std::nullopt, "pass", "pass"},        // none measured: nothing taken
      {job::SetUp::Measured, -1.0, "none", "none"},
      {job::SetUp::Measured, kNaN, "none", "none"},
      {job::SetUp::Measured, 1e7, "none", "none"},                 // beyond 1000 mm
      {job::SetUp::Measured, 0.0004, "pass", "pass"},              // rounds to no correction
  };
  std::vector<JobCase> cases;
  for (const Correction& c : corrections) {
    // The case name carries the set-up word and, when measured, the figure as numberText writes
    // it. The job word is left unstated.
    cases.push_back({std::string("set-up ") + job::setUpWord(c.setUp) +
                         (c.measured ? ", measured " + numberText(*c.measured) : std::string()),
                     header(JobRule::Iso19840, 100.0, std::nullopt, JobUnit::Micrometre, c.setUp, c.measured),
                     {
                         area("five of 125 µm", times(5, 125), c.on125),
                         area("five of 110 µm", times(5, 110), c.on110),
                         // Below the correction the corrected reading is under zero.
                         area("one of 30 µm", times(9, 200, {30}), std::string(c.on125) == "none" ? "none" : "fail"),
                         area("SSPC-PA 2, spots of corrected readings", times(15, 125), "").rule(JobRule::SspcPa2),
                         area("IMO PSPC, corrected readings", times(10, 125), "").rule(JobRule::Pspc9010),
                     },
                     ""});
  }
  // 4.5 mil less 0.5 mil lands on NDFT 4 mil and passes; 4.4999 lands 0.0001 mil under and fails.
  cases.push_back({"mils, measured 0.5 mil",
                   header(JobRule::Iso19840, 4.0, std::nullopt, JobUnit::Mil, job::SetUp::Measured, 0.5),
                   {
                       area("4.5 mil corrected onto NDFT", times(5, 4.5), "pass"),
                       area("4.4999 mil corrected under NDFT", times(5, 4.4999), "fail"),
                   },
                   "fail"});
  // 40 µm is 40 / 25.4 mil, so 4 mil plus that is 4 mil after the coarse correction, and 6 mil
  // plus that lands on the 6 mil maximum.
  cases.push_back({"mils, coarse",
                   header(JobRule::Pspc9010, 4.0, 6.0, JobUnit::Mil, job::SetUp::Coarse),
                   {
                       area("40 µm taken from readings in mils", times(10, 4.0 + 40.0 / 25.4), "pass"),
                       area("the maximum of corrected readings", times(9, 4.0 + 40.0 / 25.4, {6.0 + 40.0 / 25.4}), "pass"),
                   },
                   "pass"});
  expectServerJudgesAsProgram(cases);
}

// 3.2 mil is 80 % of 4 mil and 3.1999 is under it. 10.0001 mil exceeds the 10 mil maximum. 1050
// ft² needs 30 readings under ISO 19840. 7.2 mil is 120 % of 6 mil, and 1000 ft² needs three
// SSPC-PA 2 areas.
TEST_F(ArchiveRules, MilsAreWholeNanometresWithTheProgramsRounding) {
  const std::vector<JobCase> cases{
      {"ISO 19840 in mils, NDFT 4 mil, maximum 10 mil",
       header(JobRule::Iso19840, 4.0, 10.0, JobUnit::Mil),
       {
           area("pass", times(5, 4), "pass"),
           area("one reading on 80 %", times(9, 4.1, {3.2}), "pass"),
           area("one reading under 80 %", times(9, 4.1, {3.1999}), "fail"),
           area("on the maximum", {10, 4, 4, 4, 4}, "pass"),
           area("above the maximum", {10.0001, 4, 4, 4, 4}, "fail"),
           area("NDFT 3.99999 mil rounds to 101,600 nm", times(5, 4), "pass").nominal(3.99999),
           area("1050 ft², 29 readings", times(29, 5), "too_few_measurements").squareFeet(1050),
           area("1050 ft², 30 readings", times(30, 5), "pass").squareFeet(1050),
       },
       "fail"},
      {"SSPC-PA 2 in mils, minimum 4 mil, maximum 6 mil",
       header(JobRule::SspcPa2, 4.0, 6.0, JobUnit::Mil),
       {
           area("a spot on 80 % of the minimum", spotsAfter({3.2, 3.2, 3.2}, 4, 5), "pass"),
           area("a spot on 120 % of the maximum", spotsAfter({7.2, 7.2, 7.2}, 4, 5), "pass"),
           area("a spot over 120 % of the maximum", spotsAfter({7.2, 7.2, 7.2001}, 4, 5), "fail"),
           area("1,000 ft² needs 3 areas", times(15, 5), "too_few_measurements").squareFeet(1000),
       },
       "fail"},
  };
  // 4 mil is 101,600 nm, and 3.99999 mil, 101,599.746 nm, rounds onto it, so five readings of 4
  // mil meet that NDFT.
  expectServerJudgesAsProgram(cases);
}

// Each value below lies on half a nanometre exactly once converted: the
// program rounds it away from zero, where PostgreSQL's own round() would
// take the even neighbour.
TEST_F(ArchiveRules, HalfNanometresRoundAwayFromZero) {
  // NDFT 100.0005 µm is 100,000.5 nm and rounds up to 100,001 nm, so five readings of 100 µm fall
  // 1 nm short and fail. The maximum 100.0045 µm rounds to 100,005 nm, which readings of 100.005
  // µm reach exactly. Negative halves round away from zero too: -0.0025 µm becomes -3 nm.
  const std::vector<JobCase> cases{
      {"ISO 19840, NDFT 100 µm",
       header(JobRule::Iso19840, 100.0, std::nullopt),
       {
           area("NDFT 100.0005 µm is 100,001 nm", times(5, 100), "fail").nominal(100.0005),
           area("readings on half a nanometre, also under zero",
                {100.0025, 100.0045, 150.0025, 150.0045, 0.0025, -0.0025, -150.0025}, "fail"),
           area("maximum 100.0045 µm is 100,005 nm", times(5, 100.005), "pass").maximum(100.0045),
       },
       "fail"},
      {"a measured correction on half a nanometre",
       header(JobRule::Iso19840, 100.0, std::nullopt, JobUnit::Micrometre, job::SetUp::Measured, 0.0045),
       {area("125 µm less 5 nm", times(5, 125), "pass"), area("100.005 µm less 5 nm", times(5, 100.005), "pass")},
       "pass"},
  };
  // The measured correction 0.0045 µm, 4.5 nm, becomes 5 nm: 125 µm ends at 124.995 µm, and
  // 100.005 µm lands on NDFT 100 µm.
  expectServerJudgesAsProgram(cases);
}

TEST_F(ArchiveRules, RefusalsAndAreasWithoutAVerdictAreNone) {
  // Refused entries and readings leave an area none, yet the job still fails through the area
  // holding a 1000 mm reading, the largest one judged, which is above the 300 µm maximum. A level
  // of 9 is ignored outside SSPC-PA 2. A job without failures whose areas include a none, or a job
  // with no areas at all, is none.
  const std::vector<JobCase> cases{
      {"refused entries and readings",
       header(JobRule::Iso19840, 100.0, 300.0),
       {
           area("maximum under NDFT", times(5, 120), "none").maximum(99.999),
           area("NDFT zero", times(5, 120), "none").nominal(0),
           area("NDFT under zero", times(5, 120), "none").nominal(-5),
           area("NDFT not a number", times(5, 120), "none").nominal(kNaN),
           area("NDFT infinite", times(5, 120), "none").nominal(kInfinity),
           area("NDFT under half a nanometre", times(5, 120), "none").nominal(0.0004),
           area("maximum not a number", times(5, 120), "none").maximum(kNaN),
           area("a reading not a number", {120, kNaN, 120}, "none"),
           area("a reading infinite", {120, -kInfinity, 120}, "none"),
           area("a reading beyond 1000 mm", {120, 1000001, 120}, "none"),
           area("a surface of zero", times(5, 120), "none").squareMetres(0),
           area("a surface under zero", times(5, 120), "none").squareFeet(-10),
           area("a surface not a number", times(5, 120), "none").squareMetres(kNaN),
           area("an infinite surface", times(5, 120), "none").squareMetres(kInfinity),
           area("SSPC-PA 2 level 0", times(15, 150), "none").rule(JobRule::SspcPa2).level(0),
           area("SSPC-PA 2 level 6", times(15, 150), "none").rule(JobRule::SspcPa2).level(6),
           area("SSPC-PA 2 spots of 2", times(15, 150), "none").rule(JobRule::SspcPa2).spotSize(2),
           area("SSPC-PA 2 spots of 1001", times(15, 150), "none").rule(JobRule::SspcPa2).spotSize(1001),
           area("SSPC-PA 2 maximum under the minimum", times(15, 150), "none").rule(JobRule::SspcPa2).maximum(90),
           area("numbers that match no reading", {}, "none"),
           area("a reading of 1000 mm is judged", {120, 1000000, 120}, "fail"),
           area("a level out of range outside SSPC-PA 2", times(5, 120), "pass").level(9),
       },
       "fail"},
      {"no nominal in the header",
       header(JobRule::Iso19840, std::nullopt, std::nullopt),
       {
           area("the area's own NDFT", times(5, 120), "pass").nominal(100),
           area("no NDFT", times(5, 120), "none"),
       },
       "none"},
      {"no nominal and no readings", header(JobRule::SspcPa2, std::nullopt, std::nullopt),
       {area("neither", {}, "none")}, "none"},
      {"no areas", header(JobRule::Iso19840, 100.0, std::nullopt), {}, "none"},
  };
  expectServerJudgesAsProgram(cases);

  // A revision that is not stored has no verdict at all, not "none".
  const Result missing = reader_->run("SELECT korsi7.job_judgement($1, 1) IS NULL,"
                                      " (SELECT count(*) FROM korsi7.revision_judgements($1, 1))",
                                      {job::newJobId()});
  ASSERT_TRUE(missing) << reader_->failure().message;
  EXPECT_STREQ(PQgetvalue(missing.get(), 0, 0), "t");
  EXPECT_STREQ(PQgetvalue(missing.get(), 0, 1), "0");

  // Numbers in several ranges, with gaps and numbers no reading has, the
  // areas' readings interleaved.
  JobCase interleaved{"numbers in several ranges", header(JobRule::Iso19840, 100.0, std::nullopt),
                      {area("1, 3 and 5-9", {100, 200, 100, 200, 100}, "pass").ranges({{1, 1}, {3, 3}, {5, 9}}),
                       area("2; 4", {}, "pass").ranges({{2, 2}, {4, 4}})},
                      "pass"};
  expectServerJudgesAsProgram(jobOf(interleaved), {"pass", "pass"}, "pass");

  // The numbers as typed may hold a reading twice (ranges that overlap, made
  // by hand): the program judges it twice, and so does the server.
  JobCase overlapping{"ranges that overlap", header(JobRule::Iso19840, 100.0, std::nullopt),
                      {area("1-3 and 2-4", {80, 120, 120, 120}, "pass").ranges({{1, 3}, {2, 4}}),
                       area("5-6 and 6", {130, 140}, "pass").ranges({{6, 6}, {5, 6}})},
                      ""};
  // No job word is stated for the overlapping case.
  expectServerJudgesAsProgram(jobOf(overlapping), {"pass", "pass"});
}

// Any failure makes the job fail. Otherwise, any none or not-applicable area makes it none.
// Otherwise, any area with too few readings makes it too few. Only all passes pass.
TEST_F(ArchiveRules, TheJobsVerdictFollowsItsAreas) {
  // Five readings of 120 µm pass at NDFT 100. Five of 70 fail, being under 80 %. Four readings on
  // 5 m² are too few. No readings give none. NDFT 30 µm is not applicable.
  const auto pass = [](std::string name) { return area(std::move(name), times(5, 120), "pass"); };
  const auto fail = [](std::string name) { return area(std::move(name), times(5, 70), "fail"); };
  const auto few = [](std::string name) {
    return area(std::move(name), times(4, 120), "too_few_measurements").squareMetres(5);
  };
  const auto none = [](std::string name) { return area(std::move(name), {}, "none"); };
  const auto notApplicable = [](std::string name) {
    return area(std::move(name), times(5, 120), "not_applicable").nominal(30);
  };
  const job::JobHeader h = header(JobRule::Iso19840, 100.0, std::nullopt);
  const std::vector<JobCase> cases{
      {"all pass", h, {pass("a"), pass("b")}, "pass"},
      {"pass and too few", h, {pass("a"), few("b")}, "too_few_measurements"},
      {"too few and none", h, {few("a"), none("b")}, "none"},
      {"too few and not applicable", h, {few("a"), notApplicable("b")}, "none"},
      {"pass and not applicable", h, {pass("a"), notApplicable("b")}, "none"},
      {"fail and none", h, {none("a"), fail("b")}, "fail"},
      {"fail and not applicable", h, {notApplicable("a"), fail("b")}, "fail"},
      {"fail and too few", h, {few("a"), fail("b")}, "fail"},
      {"one not applicable", h, {notApplicable("a")}, "none"},
      {"one too few", h, {few("a")}, "too_few_measurements"},
  };
  expectServerJudgesAsProgram(cases);
}

// Jobs drawn from a fixed seed: any rule, unit, set-up, overrides, surfaces
// and readings near the nominal, some on the rule's limits.
TEST_F(ArchiveRules, RandomJobsFromAFixedSeed) {
  // The fixed seed gives the same 40 jobs on every run, so a failure can be found again by its
  // index.
  std::mt19937_64 random(20261213);
  const auto below = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
  const auto chance = [&](int percent) { return below(100) < static_cast<std::size_t>(percent); };
  // The top 53 bits over 2^53 give a fraction in [0, 1), scaled onto [low, high).
  const auto between = [&](double low, double high) {
    return low + (high - low) * static_cast<double>(random() >> 11) / 9007199254740992.0;
  };
  const JobRule rules[] = {JobRule::Iso19840, JobRule::Pspc9010, JobRule::SspcPa2};
  const job::SetUp setUps[] = {job::SetUp::None,   job::SetUp::Fine,           job::SetUp::Medium,
                               job::SetUp::Coarse, job::SetUp::UnknownProfile, job::SetUp::Measured};
  for (int k = 0; k < 40; ++k) {
    SCOPED_TRACE("random job " + std::to_string(k));
    const bool mils = chance(30);
    const double unit = mils ? 25.4 : 1.0;  // µm to the unit
    // Round values in the unit: 0.1 µm or 0.01 mil.
    const auto inUnit = [&](double um) { return std::round(um / unit * (mils ? 100 : 10)) / (mils ? 100 : 10); };
    job::InspectionJob j;
    j.id = job::newJobId();
    job::JobHeader& h = j.header;
    h.object = "Случайная проверка " + std::to_string(k);
    h.rule = rules[below(3)];
    h.unit = mils ? JobUnit::Mil : JobUnit::Micrometre;
    const double nominalUm = std::round(between(20, 400));
    if (chance(90)) h.nominal = inUnit(nominalUm);
    if (chance(60)) h.maximum = inUnit(nominalUm * between(1.2, 3));
    // Most levels are 1–5. The rest come from 0–7 and so include 0 and 6, which SSPC-PA 2 refuses
    // as shown above.
    h.level = chance(85) ? 1 + static_cast<int>(below(5)) : static_cast<int>(below(8));
    // The spot size is 3 in most jobs, otherwise 3 to 6.
    h.spotSize = chance(80) ? 3 : 3 + below(4);
    h.setUp = setUps[below(6)];
    if (h.setUp == job::SetUp::Measured && chance(80)) h.measuredCorrection = inUnit(between(0, 40));
    std::int32_t next = 1;
    const std::size_t areas = below(5);
    for (std::size_t a = 0; a < areas; ++a) {
      job::JobArea area;
      area.name = "Зона " + std::to_string(a + 1);
      if (chance(30)) area.overrides.rule = rules[below(3)];
      if (chance(25)) area.overrides.nominal = inUnit(std::round(between(20, 400)));
      if (chance(20)) area.overrides.maximum = inUnit(nominalUm * between(1.0, 3));
      if (chance(20)) area.overrides.level = 1 + static_cast<int>(below(5));
      if (chance(15)) area.overrides.spotSize = 3 + below(3);
      if (chance(60)) {
        const double value = std::round(between(0.1, 400) * 100) / 100;
        // In mil jobs the surface is ten times the figure, in square feet; in µm jobs it is the
        // figure in square metres.
        area.surface = mils ? in::squareFeetSurface(value * 10) : in::squareMetresSurface(value);
      }
      if (chance(50)) area.kind = chance(50) ? SurfaceKind::Flat : SurfaceKind::Complex;
      // The area's NDFT in µm: its own override, else the header's, else the drawn nominal when
      // the header has none.
      const double ndft = area.overrides.nominal.value_or(h.nominal.value_or(inUnit(nominalUm))) * unit;
      const std::int32_t first = next;
      // One area in ten has no readings; the rest have up to 69.
      const std::size_t count = chance(10) ? 0 : below(70);
      for (std::size_t r = 0; r < count; ++r) {
        double um = 0;
        // Four of eight draws land exactly on 80 % or 90 % of NDFT, on NDFT, or on the header
        // maximum (NDFT when there is none); the rest fall between 75 % and 160 % of NDFT.
        switch (below(8)) {
          case 0: um = ndft * 0.8; break;  // on the rule's limits, in the unit
          case 1: um = ndft * 0.9; break;
          case 2: um = ndft; break;
          case 3: um = h.maximum.value_or(ndft) * unit; break;
          default: um = inUnit(ndft * between(0.75, 1.6)) * unit; break;
        }
        // Readings are rounded to 0.001 µm, one nanometre, or to 0.0001 mil.
        const double value = std::round(um / unit * (mils ? 10000 : 1000)) / (mils ? 10000 : 1000);
        j.readings.push_back({next++, std::nullopt, value * (mils ? 0.0254 : 0.001), std::nullopt});
      }
      // Readings are numbered from 1, and at most 4 × 69 exist, so 800000 matches none of them.
      area.numbers = next > first ? job::NumberRanges{{first, next - 1}} : job::NumberRanges{{800000, 800000}};
      j.areas.push_back(area);
    }
    // No words are stated for random jobs; only the server's agreement with the program is
    // checked.
    expectServerJudgesAsProgram(j);
  }
}

// The largest job a gauge's archive gives: the server's figures over 65,535
// readings, summed in the same order, are the program's; the time one call
// takes is printed.
TEST_F(ArchiveRules, TheLargestJob) {
  // The job from largeArchiveJob has 65,535 readings. With a 300 µm maximum, the fine set-up and a
  // first-area surface of 2,500 m², it must fail both as an area and as a job.
  job::InspectionJob j = test::largeArchiveJob(65535);
  j.header.maximum = 300.0;
  j.header.setUp = job::SetUp::Fine;
  j.areas[0].surface = in::squareMetresSurface(2500);
  const std::string id = expectServerJudgesAsProgram(j, {"fail"}, "fail");
  // Only this second call is timed, after the checks, and its time is printed, not asserted.
  const auto start = std::chrono::steady_clock::now();
  const Result rows = reader_->run("SELECT * FROM korsi7.revision_judgements($1, 1)", {id});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(rows) << reader_->failure().message;
  std::cout << "korsi7.revision_judgements over 65,535 readings: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
}

}  // namespace
}  // namespace korsi::company
