#pragma once
// The words that stand for a job's rule, unit and set-up outside the
// program (the company archive's columns): "iso19840", "pspc", "sspc-pa2";
// "um", "mil"; "none", "fine", "medium", "coarse", "unknown_profile",
// "measured"; a surface "flat" or "complex"; a stage "block", "erection",
// "in_service", "repair". The job file writes the same words.

#include <optional>
#include <string_view>

#include "inspection/inspection_job.h"

namespace korsi::job {

const char* ruleWord(JobRule rule);
std::optional<JobRule> ruleFromWord(std::string_view word);
const char* unitWord(JobUnit unit);
std::optional<JobUnit> unitFromWord(std::string_view word);
const char* setUpWord(SetUp setUp);
std::optional<SetUp> setUpFromWord(std::string_view word);
const char* kindWord(inspection::SurfaceKind kind);
std::optional<inspection::SurfaceKind> kindFromWord(std::string_view word);
const char* stageWord(JobStage stage);
std::optional<JobStage> stageFromWord(std::string_view word);

// Every stage in the order of the object's life, and its Russian name as the
// window offers it and the report prints it ("формирование на стапеле").
inline constexpr JobStage kJobStages[] = {JobStage::Block, JobStage::Erection, JobStage::InService,
                                          JobStage::Repair};
const char* stageName(JobStage stage);

}  // namespace korsi::job
