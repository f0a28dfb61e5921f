/*
 * Parses the inspector's list of measurement numbers into ranges. It refuses malformed items,
 * reversed ranges, too many items and repeated numbers, each with a Russian message, and on any
 * refusal leaves ranges empty. The repeat check reuses firstOverlap, which can also compare
 * several lists, because each range carries its list index and typed position.
 */
#include "inspection/number_ranges.h"

#include <algorithm>

namespace korsi::job {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole number from 1 to the largest the gauge holds, digits only.
std::optional<std::int32_t> number(std::string_view text) {
  // More than five digits can never be at most 65535, and the cap keeps the int64 sum small.
  // Leading zeros still pass: "007" gives 7.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLargestNumber) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// An item as the refusal quotes it: a long one cut short.
std::string quoted(std::string_view item) {
  constexpr std::size_t kShown = 24;
  // Shows at most the first 24 bytes of the item, with an ellipsis when more were cut.
  return "«" + std::string(item.substr(0, kShown)) + (item.size() > kShown ? "…" : "") + "»";
}

std::string rangeText(const NumberRange& r) {
  // A one-number range prints as "72" rather than "72-72"; the parser reads either back to the
  // same range.
  return r.first == r.last ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.last);
}

}  // namespace

ParsedRanges parseNumberRanges(std::string_view text) {
  ParsedRanges out;
  // The en dash is typed by some keyboards and pasted from documents.
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The en dash is three bytes in UTF-8; skipping the last two turns "1–30" into "1-30".
    if (text.substr(i, 3) == "\u2013") {
      plain += '-';
      i += 2;
    } else {
      plain += text[i];
    }
  }
  std::string_view rest = plain;
  if (trimmed(rest).empty()) {
    out.error = "Номера замеров не указаны";
    return out;
  }
  while (true) {
    const std::size_t end = rest.find_first_of(",;");
    const std::string_view item = trimmed(rest.substr(0, end));
    // Only the first dash splits the item, so "1-2-3" sends "2-3" to number, which refuses it. An
    // item with no dash becomes a one-number range.
    const std::size_t dash = item.find('-');
    const auto first = number(trimmed(item.substr(0, dash)));
    const auto last = dash == std::string_view::npos ? first : number(trimmed(item.substr(dash + 1)));
    if (!first || !last) {
      // An empty item comes from two separators in a row or a trailing one, as in "1,,2" or "1,".
      out.error = item.empty() ? "Пустой элемент в списке номеров"
                               : quoted(item) + ": ожидается номер замера от 1 до " +
                                     std::to_string(kLargestNumber) + " или диапазон вида 1-30";
      out.ranges.clear();
      return out;
    }
    if (*first > *last) {
      out.error = "Диапазон " + std::string(item) + ": начало больше конца";
      out.ranges.clear();
      return out;
    }
    // More ranges than there are numbers cannot all be apart.
    if (out.ranges.size() == kMostRanges) {
      out.error = "В списке больше " + std::to_string(kMostRanges) + " номеров и диапазонов";
      out.ranges.clear();
      return out;
    }
    out.ranges.push_back({*first, *last});
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::vector<ListedRange> listed;
  listed.reserve(out.ranges.size());
  // Everything is list 0, so the pair is ordered by typed position. Example: "5-9, 1-6" sorts to
  // 1-6, 5-9; 5 ≤ 6 overlaps, and position 1 > 0 puts 5-9 first: "Номер 5 указан дважды: 5-9 и
  // 1-6".
  for (std::size_t i = 0; i < out.ranges.size(); ++i) listed.push_back({out.ranges[i], 0, i});
  if (const auto overlap = firstOverlap(listed)) {
    out.error = "Номер " + std::to_string(overlap->number) + " указан дважды: " + rangeText(overlap->earlier) + " и " +
                rangeText(overlap->later);
    out.ranges.clear();
  }
  return out;
}

std::string rangesText(const NumberRanges& ranges) {
  std::string text;
  for (const NumberRange& r : ranges) text += (text.empty() ? "" : ", ") + rangeText(r);
  return text;
}

std::optional<Overlap> firstOverlap(std::vector<ListedRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ListedRange& a, const ListedRange& b) {
    return a.range.first != b.range.first ? a.range.first < b.range.first : a.range.last < b.range.last;
  });
  // Sorted by their first numbers, two ranges overlap only if one of them
  // overlaps the range before it that reaches farthest.
  // The first overlap met holds the smallest number shared.
  const ListedRange* farthest = nullptr;
  for (const ListedRange& r : ranges) {
    if (farthest && r.range.first <= farthest->range.last) {
      // The pair is reported in list order, then in typed order, not in sorted order.
      const bool inOrder = farthest->list != r.list ? farthest->list < r.list : farthest->position < r.position;
      const ListedRange& earlier = inOrder ? *farthest : r;
      const ListedRange& later = inOrder ? r : *farthest;
      return Overlap{earlier.list, earlier.range, later.list, later.range, r.range.first};
    }
    if (!farthest || r.range.last > farthest->range.last) farthest = &r;
  }
  return std::nullopt;
}

}  // namespace korsi::job
