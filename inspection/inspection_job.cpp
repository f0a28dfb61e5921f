/*
 * Compares, diffs, checks and assembles the parts of an InspectionJob. sameJob and readingsChange
 * treat two NaN thicknesses as equal through sameReading. readingsChange and areaReadings need
 * readings ascending by number, the order the job keeps. areasProblem checks a job's areas as a
 * whole, and readingsForAreas takes, from a source in any order, the readings that fall in any
 * area's ranges, refusing a number met twice.
 */
#include "inspection/inspection_job.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korsi::job {

namespace {

// A NaN thickness counts as equal to a NaN.
bool sameReading(JobReading x, JobReading y) {
  // x and y are copies, so zeroing both NaNs leaves the callers' readings alone, while the
  // defaulted == would find a NaN unequal to itself; one NaN against a number still differs.
  if (std::isnan(x.h) && std::isnan(y.h)) x.h = y.h = 0.0;
  return x == y;
}

}  // namespace

bool sameJob(const InspectionJob& a, const InspectionJob& b) {
  // Sizes are compared first because the three-iterator std::equal would read past the end of a
  // shorter b.
  if (a.header != b.header || a.areas != b.areas || a.deviations != b.deviations ||
      a.readings.size() != b.readings.size()) {
    return false;
  }
  return std::equal(a.readings.begin(), a.readings.end(), b.readings.begin(), sameReading);
}

// Walks both ascending lists at once, as a merge: before 1, 2, 4 and after 2, 3, 4 give 1 dropped,
// one added (3), and 2 and 4 compared, each listed as changed only if its thickness, date or note
// differs.
ReadingsChange readingsChange(const std::vector<JobReading>& before, const std::vector<JobReading>& after) {
  ReadingsChange change;
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    if (a == after.end() || (b != before.end() && b->num < a->num)) {
      change.dropped.push_back((b++)->num);
    } else if (b == before.end() || a->num < b->num) {
      ++change.added;
      ++a;
    } else {
      if (!sameReading(*b, *a)) change.changed.push_back(b->num);
      ++a;
      ++b;
    }
  }
  return change;
}

std::string areasProblem(const std::vector<JobArea>& areas, const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  std::size_t count = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const JobArea& a = areas[i];
    if (a.name.empty()) return "У зоны " + std::to_string(i + 1) + " нет названия";
    if (a.numbers.empty()) return "В зоне «" + a.name + "» не указаны номера замеров";
    count += a.numbers.size();
  }
  // Numbers apart, up to the largest, cannot make more ranges than this.
  if (count > kMostRanges) {
    return "В зонах больше " + std::to_string(kMostRanges) + " номеров и диапазонов";
  }
  // Sorted and compared with their neighbours: a job of many areas is checked at once.
  std::vector<std::size_t> byName(areas.size());
  for (std::size_t i = 0; i < byName.size(); ++i) byName[i] = i;
  // Ties broken by index make the order total, so equal names sit side by side and the message
  // names a definite pair.
  std::sort(byName.begin(), byName.end(), [&](std::size_t x, std::size_t y) {
    return areas[x].name != areas[y].name ? areas[x].name < areas[y].name : x < y;
  });
  for (std::size_t i = 1; i < byName.size() && !stopped(); ++i) {
    if (areas[byName[i - 1]].name == areas[byName[i]].name) return "Две зоны называются «" + areas[byName[i]].name + "»";
  }
  std::vector<ListedRange> ranges;
  ranges.reserve(count);
  for (std::size_t i = 0; i < areas.size() && !stopped(); ++i) {
    for (std::size_t k = 0; k < areas[i].numbers.size(); ++k) ranges.push_back({areas[i].numbers[k], i, k});
  }
  // An interrupted check returns empty, just like a passed one; the caller tells them apart by its
  // own stop flag.
  if (stopped()) return {};
  if (const auto overlap = firstOverlap(ranges)) {
    const std::string& earlier = areas[overlap->earlierList].name;
    const std::string& later = areas[overlap->laterList].name;
    if (overlap->earlierList == overlap->laterList) {
      return "В зоне «" + earlier + "» номер " + std::to_string(overlap->number) + " указан дважды";
    }
    return "Замер № " + std::to_string(overlap->number) + " отнесён к двум зонам: «" + earlier + "» и «" + later + "»";
  }
  return {};
}

int nextDeviationNumber(const std::vector<Deviation>& deviations) {
  int largest = 0;
  // No deviations give 1; numbers 3 and 7 give 8.
  for (const Deviation& d : deviations) largest = std::max(largest, d.number);
  return largest + 1;
}

std::vector<std::size_t> areaReadings(const JobArea& area, const std::vector<JobReading>& readings) {
  std::vector<std::size_t> held;
  for (const NumberRange& range : area.numbers) {
    // lower_bound needs readings ascending by number; held is sorted afterwards because an area's
    // ranges may be listed in any order.
    auto at = std::lower_bound(readings.begin(), readings.end(), range.first,
                               [](const JobReading& r, std::int32_t n) { return r.num < n; });
    for (; at != readings.end() && at->num <= range.last; ++at) {
      held.push_back(static_cast<std::size_t>(at - readings.begin()));
    }
  }
  std::sort(held.begin(), held.end());
  return held;
}

TakenReadings readingsForAreas(const std::vector<JobArea>& areas, const std::vector<JobReading>& source) {
  TakenReadings out;
  // Every area's ranges in one sorted list, so that each reading is looked up, not compared with every range.
  NumberRanges all;
  for (const JobArea& a : areas) all.insert(all.end(), a.numbers.begin(), a.numbers.end());
  std::sort(all.begin(), all.end(), [](const NumberRange& x, const NumberRange& y) { return x.first < y.first; });
  std::vector<std::int32_t> reach(all.size());  // the largest last number up to each range
  // Without reach, a reading would only be compared with the last range starting at or before it:
  // ranges 1–10, 3–4, 6–8 give reach 10, 10, 10, and reading 9, which lands after 6–8 ending at 8,
  // is still taken through reach 10.
  for (std::size_t i = 0; i < all.size(); ++i) reach[i] = std::max(all[i].last, i > 0 ? reach[i - 1] : all[i].last);
  for (const JobReading& r : source) {
    const auto after = std::upper_bound(all.begin(), all.end(), r.num,
                                        [](std::int32_t n, const NumberRange& x) { return n < x.first; });
    if (after != all.begin() && reach[static_cast<std::size_t>(after - all.begin()) - 1] >= r.num) {
      out.readings.push_back(r);
    }
  }
  // Stable, so equal numbers keep their source order; once sorted, a number held twice sits next
  // to its twin for adjacent_find.
  std::stable_sort(out.readings.begin(), out.readings.end(),
                   [](const JobReading& a, const JobReading& b) { return a.num < b.num; });
  const auto twice = std::adjacent_find(out.readings.begin(), out.readings.end(),
                                        [](const JobReading& a, const JobReading& b) { return a.num == b.num; });
  if (twice != out.readings.end()) {
    out.error = "Замер № " + std::to_string(twice->num) + " есть в таблице дважды: неясно, какой из них взять в зону";
    // Emptied so that an error never comes with a partial list.
    out.readings.clear();
  }
  return out;
}

}  // namespace korsi::job
