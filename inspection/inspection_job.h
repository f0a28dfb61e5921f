#pragma once
// An inspection job as the inspector keeps it: who, what and by which rule
// (the header), the areas of the structure with the measurement numbers each
// holds, and a copy of the readings the areas use, so that the job stands on
// its own without the gauge and without the archive database (emptied at
// every start). Plain data: judging it is the inspection's matter.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspection/number_ranges.h"
#include "inspection/surface.h"
#include "storage/recordset/date_time.h"

namespace korsi::job {

// The rules a job may name; the inspection maps them onto its own.
enum class JobRule { Iso19840, Pspc9010, SspcPa2 };
enum class JobUnit { Micrometre, Mil };
// How the gauge was set up: a roughness grade, an unknown profile (25 µm),
// or a correction measured on the blasted surface.
enum class SetUp { None, Fine, Medium, Coarse, UnknownProfile, Measured };
// Where in the object's life the coat is applied or inspected.
enum class JobStage { Block, Erection, InService, Repair };

struct JobHeader {
  std::string object;  // the object or structure
  // The object's part the job covers: a tank, hold, block or span.
  std::string space;
  std::optional<JobStage> stage;  // none: not given
  std::string client;
  std::string coatingSystem;
  std::string coat;
  // The coat's place in the system: 1 the primer ... n the top coat; none: not given.
  std::optional<int> coatNumber;
  std::string inspector;
  // The inspector's certificate: an AMPP, FROSIO or NACE number.
  std::string inspectorCertificate;
  std::string gauge;
  std::string gaugeSerial;
  std::string date;  // as the inspector writes it
  JobRule rule = JobRule::Iso19840;
  // The data sheet's thicknesses as the rule takes them, in `unit`: for
  // ISO 19840 and IMO PSPC the NDFT, for SSPC-PA 2 the required minimum;
  // the maximum for every rule. None: not yet entered.
  std::optional<double> nominal;
  std::optional<double> maximum;
  JobUnit unit = JobUnit::Micrometre;
  int level = 3;             // SSPC-PA 2 restriction level
  std::size_t spotSize = 3;  // SSPC-PA 2 readings to a spot
  SetUp setUp = SetUp::None;
  std::optional<double> measuredCorrection;  // in `unit`, for SetUp::Measured

  friend bool operator==(const JobHeader&, const JobHeader&) = default;
};

// The header's free-text fields the company archive keeps, in the order the
// window asks for them and the report prints them, with their captions.
struct HeaderTextField {
  const char* caption;
  std::string JobHeader::*member;
};
inline constexpr std::array<HeaderTextField, 8> kHeaderTextFields{{
    {"Объект, конструкция:", &JobHeader::object},
    {"Заказчик:", &JobHeader::client},
    {"Система покрытия:", &JobHeader::coatingSystem},
    {"Слой:", &JobHeader::coat},
    {"Инспектор:", &JobHeader::inspector},
    {"Прибор:", &JobHeader::gauge},
    {"Заводской номер:", &JobHeader::gaugeSerial},
    {"Дата проверки:", &JobHeader::date},
}};

// What an area may judge differently from the job.
struct AreaOverrides {
  std::optional<JobRule> rule;
  std::optional<double> nominal;
  std::optional<double> maximum;
  std::optional<int> level;
  std::optional<std::size_t> spotSize;

  friend bool operator==(const AreaOverrides&, const AreaOverrides&) = default;
};

struct JobArea {
  std::string name;
  // In square metres, or in square feet for a job in mils; each surface
  // keeps the unit it was given in.
  std::optional<inspection::Surface> surface;
  NumberRanges numbers;
  AreaOverrides overrides;
  // Flat or complex, for IMO PSPC's count of readings; none: not given.
  std::optional<inspection::SurfaceKind> kind;

  friend bool operator==(const JobArea&, const JobArea&) = default;
};

// Something found that departs from what the job asks (a thickness under
// the minimum, a damaged coat) and what was done about it.
struct Deviation {
  int number = 0;
  std::string area;    // the area's name, or free text
  std::string found;   // what was found
  std::string action;  // what was done
  bool closed = false;

  friend bool operator==(const Deviation&, const Deviation&) = default;
};

// The next free number for a deviation: one past the largest.
int nextDeviationNumber(const std::vector<Deviation>& deviations);

struct JobReading {
  std::int32_t num = 0;
  std::optional<DateTime> date;
  double h = 0.0;  // millimetres, as the archive holds it
  std::optional<std::string> note;

  friend bool operator==(const JobReading&, const JobReading&) = default;
};

struct InspectionJob {
  // The job's UUID (job_id.h); empty for a job never saved or published, and
  // for a file saved before jobs had one.
  std::string id;
  // The UUID of the job this one was made from by saving it under another
  // file name (it then got an identity of its own); empty for a job made
  // anew, or whose file was only ever saved under its own name.
  std::string derivedFrom;
  JobHeader header;
  std::vector<JobArea> areas;
  std::vector<Deviation> deviations;  // in the order they were entered
  std::vector<JobReading> readings;  // ascending numbers, each number once

  friend bool operator==(const InspectionJob&, const InspectionJob&) = default;
};

// The same job, a NaN thickness counting as equal to a NaN (the gauge can
// send any bit pattern): whether there is anything left to save.
bool sameJob(const InspectionJob& a, const InspectionJob& b);

// What taking the readings anew would do to the job's copies (both
// ascending by number): copies that would change (thickness, date or note)
// or go (the number is no longer to be had), and readings new to the job.
struct ReadingsChange {
  std::vector<std::int32_t> changed;
  std::vector<std::int32_t> dropped;
  std::size_t added = 0;
  bool replacesAny() const { return !changed.empty() || !dropped.empty(); }
};
ReadingsChange readingsChange(const std::vector<JobReading>& before, const std::vector<JobReading>& after);

// Why the areas cannot stand together, in Russian: an area without a name
// or numbers, two areas of one name, a number in two areas, or more ranges
// than there are numbers. Empty when they can. `stop`, when set (from any
// thread), ends the check early with an empty text: the caller that gives
// it looks at it afterwards.
std::string areasProblem(const std::vector<JobArea>& areas, const std::atomic<bool>* stop = nullptr);

// The indices into `readings` (ascending numbers) of the readings an area
// holds, in number order.
std::vector<std::size_t> areaReadings(const JobArea& area, const std::vector<JobReading>& readings);

// The readings the areas use, from `source` (any order); a number the source
// holds twice is refused, as the job could not tell which is meant.
struct TakenReadings {
  std::vector<JobReading> readings;
  std::string error;
  bool ok() const { return error.empty(); }
};
TakenReadings readingsForAreas(const std::vector<JobArea>& areas, const std::vector<JobReading>& source);

}  // namespace korsi::job
