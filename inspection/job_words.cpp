/*
 * Maps each enum to the word stored outside the program and back. Each xWord function is a switch,
 * and each xFromWord scans a table of values for the one whose word matches. So a word is read
 * back only if some value in that table writes it.
 */
#include "inspection/job_words.h"

namespace korsi::job {

namespace {
// Linear search with an exact, case-sensitive compare: "ISO19840" or " um" yields nothing. A value
// missing from `all` can still be written but is never read back.
template <class T, std::size_t N>
std::optional<T> fromWord(std::string_view word, const T (&all)[N], const char* (*wordOf)(T)) {
  for (const T value : all) {
    if (word == wordOf(value)) return value;
  }
  return std::nullopt;
}
// These tables must hold every enumerator. If two values ever shared a word, the first one listed
// would win.
constexpr JobRule kRules[] = {JobRule::Iso19840, JobRule::Pspc9010, JobRule::SspcPa2};
constexpr JobUnit kUnits[] = {JobUnit::Micrometre, JobUnit::Mil};
constexpr SetUp kSetUps[] = {SetUp::None, SetUp::Fine, SetUp::Medium, SetUp::Coarse, SetUp::UnknownProfile,
                             SetUp::Measured};
constexpr inspection::SurfaceKind kKinds[] = {inspection::SurfaceKind::Flat, inspection::SurfaceKind::Complex};
}  // namespace

const char* ruleWord(JobRule rule) {
  switch (rule) {
    case JobRule::Pspc9010: return "pspc";
    case JobRule::SspcPa2: return "sspc-pa2";
    // This case falls through to the return after the switch, so any value the cases do not name
    // is also written as "iso19840".
    case JobRule::Iso19840: break;
  }
  return "iso19840";
}

std::optional<JobRule> ruleFromWord(std::string_view word) { return fromWord(word, kRules, ruleWord); }

const char* unitWord(JobUnit unit) { return unit == JobUnit::Mil ? "mil" : "um"; }

std::optional<JobUnit> unitFromWord(std::string_view word) { return fromWord(word, kUnits, unitWord); }

const char* setUpWord(SetUp setUp) {
  switch (setUp) {
    case SetUp::Fine: return "fine";
    case SetUp::Medium: return "medium";
    case SetUp::Coarse: return "coarse";
    case SetUp::UnknownProfile: return "unknown_profile";
    case SetUp::Measured: return "measured";
    case SetUp::None: break;
  }
  return "none";
}

std::optional<SetUp> setUpFromWord(std::string_view word) { return fromWord(word, kSetUps, setUpWord); }

const char* kindWord(inspection::SurfaceKind kind) {
  return kind == inspection::SurfaceKind::Complex ? "complex" : "flat";
}

std::optional<inspection::SurfaceKind> kindFromWord(std::string_view word) { return fromWord(word, kKinds, kindWord); }

const char* stageWord(JobStage stage) {
  switch (stage) {
    case JobStage::Erection: return "erection";
    case JobStage::InService: return "in_service";
    case JobStage::Repair: return "repair";
    case JobStage::Block: break;
  }
  return "block";
}

// The stage table lives in the header because the window also offers the stages in that order.
std::optional<JobStage> stageFromWord(std::string_view word) { return fromWord(word, kJobStages, stageWord); }

const char* stageName(JobStage stage) {
  switch (stage) {
    case JobStage::Erection: return "формирование на стапеле";
    case JobStage::InService: return "эксплуатация";
    case JobStage::Repair: return "ремонт";
    case JobStage::Block: break;
  }
  return "блок (секция)";
}

}  // namespace korsi::job
