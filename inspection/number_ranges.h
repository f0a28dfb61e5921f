#pragma once
// The measurement numbers an area holds, as the inspector types them:
// "1-30, 45-60, 72". Numbers are whole, from 1 to 65535 (the most the gauge
// holds); a range runs upwards and includes both ends; commas or semicolons
// part the items, blanks are free, and a dash may be typed as "-" or "–". A
// number may appear once in one list; whether it belongs to one area only is
// the job's matter (inspection_job.h).
//
// A list comes from other people too (a job file), so every check here is
// sorted and compared with its neighbours, never pair by pair: a list of the
// most ranges there can be is read at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korsi::job {

// The largest measurement number: the gauge holds 65,535 readings. So no
// list, nor all the areas of a job together, holds more ranges than this.
inline constexpr std::int32_t kLargestNumber = 65535;
inline constexpr std::size_t kMostRanges = kLargestNumber;

struct NumberRange {
  std::int32_t first = 1;
  std::int32_t last = 1;

  bool contains(std::int64_t number) const { return number >= first && number <= last; }
  friend bool operator==(const NumberRange&, const NumberRange&) = default;
};

using NumberRanges = std::vector<NumberRange>;

struct ParsedRanges {
  NumberRanges ranges;  // in the order typed
  std::string error;    // why the text is refused, in Russian; empty when it is not
  bool ok() const { return error.empty(); }
};

ParsedRanges parseNumberRanges(std::string_view text);

// "1-30, 45-60, 72": what parseNumberRanges reads back to the same ranges.
std::string rangesText(const NumberRanges& ranges);

// Ranges that may overlap, each with the list it came from (an area's
// index): the overlap at the smallest number any two share, the two ranges
// in their lists' order.
struct Overlap {
  std::size_t earlierList = 0;
  NumberRange earlier;
  std::size_t laterList = 0;
  NumberRange later;
  std::int32_t number = 0;
};
struct ListedRange {
  NumberRange range;
  std::size_t list = 0;
  std::size_t position = 0;  // within its list
};
// Sorts `ranges`. Nothing when no two overlap.
std::optional<Overlap> firstOverlap(std::vector<ListedRange>& ranges);

}  // namespace korsi::job
