#include "inspection/number_ranges.h"

#include <gtest/gtest.h>

#include "inspection/inspection_job.h"

namespace korsi::job {
namespace {

struct RangesCase {
  const char* text;
  NumberRanges ranges;  // empty: refused
  const char* error;    // a part of the refusal
};

TEST(NumberRanges, ReadsWhatTheInspectorTypesAndRefusesTheRest) {
  const RangesCase cases[] = {
      {"1-30, 45-60", {{1, 30}, {45, 60}}, ""},
      {" 7 ", {{7, 7}}, ""},
      {"45-60;1-3,9", {{45, 60}, {1, 3}, {9, 9}}, ""},
      {"1 \u2013 5", {{1, 5}}, ""},  // an en dash from a document
      {"5-5", {{5, 5}}, ""},
      {"65535", {{65535, 65535}}, ""},  // the most the gauge holds
      {"1-65535", {{1, 65535}}, ""},
      {"", {}, "не указаны"},
      {"   ", {}, "не указаны"},
      {"1-30,", {}, "Пустой элемент"},
      {"1,,2", {}, "Пустой элемент"},
      {"30-1", {}, "начало больше конца"},
      {"0-5", {}, "«0-5»"},
      {"-5", {}, "«-5»"},
      {"1-", {}, "«1-»"},
      {"1-2-3", {}, "«1-2-3»"},
      {"a-b", {}, "«a-b»"},
      {"1.5", {}, "«1.5»"},
      {"65536", {}, "«65536»: ожидается номер замера от 1 до 65535"},
      {"1-70000", {}, "«1-70000»"},
      {"2147483648", {}, "«2147483648»"},
      {"123456789012345678901234567890", {}, "«123456789012345678901234…»"},
      {"1-30, 30-40", {}, "Номер 30 указан дважды: 1-30 и 30-40"},
      {"10-20, 1-15", {}, "Номер 10 указан дважды"},
      {"5, 1-9", {}, "Номер 5 указан дважды"},
  };
  for (const RangesCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedRanges parsed = parseNumberRanges(c.text);
    EXPECT_EQ(parsed.ranges, c.ranges);
    if (c.ranges.empty()) {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    } else {
      EXPECT_TRUE(parsed.ok()) << parsed.error;
      // The text written back reads as the same ranges.
      EXPECT_EQ(parseNumberRanges(rangesText(parsed.ranges)).ranges, c.ranges);
    }
  }
}

// Lists as long as they can be, and longer (a job file from someone else):
// each is read, or refused, at once, and a number twice is found wherever it is.
TEST(NumberRanges, TheLongestListsAreReadAtOnce) {
  std::string every;
  for (std::int32_t n = 1; n <= kLargestNumber; ++n) every += (n > 1 ? "," : "") + std::to_string(n);
  const ParsedRanges all = parseNumberRanges(every);
  ASSERT_TRUE(all.ok()) << all.error;
  EXPECT_EQ(all.ranges.size(), kMostRanges);
  EXPECT_EQ(all.ranges.back(), (NumberRange{65535, 65535}));

  EXPECT_EQ(parseNumberRanges(every + ",1").error, "В списке больше 65535 номеров и диапазонов");
  std::string twice = every;
  twice.replace(twice.rfind(",65535"), 6, ",7");  // 65,535 items, 7 in the middle and at the end
  EXPECT_EQ(parseNumberRanges(twice).error, "Номер 7 указан дважды: 7 и 7");
  std::string reversed;
  for (std::int32_t n = kLargestNumber; n >= 2; --n) reversed += std::to_string(n) + ",";
  EXPECT_EQ(parseNumberRanges(reversed + "1-3").error, "Номер 2 указан дважды: 2 и 1-3");
}

JobArea area(const char* name, const char* numbers) { return {name, std::nullopt, parseNumberRanges(numbers).ranges, {}, {}}; }

TEST(JobAreas, ANumberBelongsToOneAreaAtMost) {
  EXPECT_EQ(areasProblem({area("A", "1-30"), area("B", "31-40, 45")}), "");
  EXPECT_EQ(areasProblem({area("A", "1-30"), area("B", "41-50"), area("C", "50-60")}),
            "Замер № 50 отнесён к двум зонам: «B» и «C»");
  EXPECT_EQ(areasProblem({area("A", "10-30"), area("B", "40, 1-12")}),
            "Замер № 10 отнесён к двум зонам: «A» и «B»");
  EXPECT_EQ(areasProblem({area("A", "1-3"), area("A", "4-5")}), "Две зоны называются «A»");
  EXPECT_EQ(areasProblem({area("", "1-3")}), "У зоны 1 нет названия");
  EXPECT_EQ(areasProblem({area("A", "")}), "В зоне «A» не указаны номера замеров");
  // One range that holds another's: the numbers between are shared too.
  EXPECT_EQ(areasProblem({area("A", "1-100"), area("B", "2"), area("C", "50-60")}),
            "Замер № 2 отнесён к двум зонам: «A» и «B»");
}

// As many areas as there are numbers, each one number: checked at once; a
// name or a number twice is found wherever it is; an area given ranges
// that were never read from a list (that overlap) is named too.
TEST(JobAreas, AsManyAreasAsNumbersAreCheckedAtOnce) {
  std::vector<JobArea> areas;
  for (std::int32_t n = kLargestNumber; n >= 1; --n) {
    areas.push_back({"Зона " + std::to_string(n), std::nullopt, {{n, n}}, {}, {}});
  }
  EXPECT_EQ(areasProblem(areas), "");
  std::vector<JobReading> source;
  for (std::int32_t n = 1; n <= kLargestNumber; ++n) source.push_back({n, std::nullopt, 0.1, std::nullopt});
  EXPECT_EQ(readingsForAreas(areas, source).readings.size(), source.size());

  std::vector<JobArea> named = areas;
  named.front().name = "Зона 1";
  EXPECT_EQ(areasProblem(named), "Две зоны называются «Зона 1»");
  std::vector<JobArea> shared = areas;
  shared.front().numbers = {{1, 1}};
  EXPECT_EQ(areasProblem(shared), "Замер № 1 отнесён к двум зонам: «Зона 65535» и «Зона 1»");
  std::vector<JobArea> more = areas;
  more.front().numbers.push_back({65535, 65535});
  EXPECT_EQ(areasProblem(more), "В зонах больше 65535 номеров и диапазонов");
  EXPECT_EQ(areasProblem({{"A", std::nullopt, {{1, 10}, {5, 6}}, {}, {}}}), "В зоне «A» номер 5 указан дважды");

  // A stop ends the check with nothing found; the caller looks at the flag.
  const std::atomic<bool> stop{true};
  EXPECT_EQ(areasProblem(named, &stop), "");
}

TEST(JobAreas, AnAreaHoldsTheReadingsOfItsNumbersThatThereAre) {
  std::vector<JobReading> source;
  for (std::int32_t n : {9, 3, 1, 5, 2, 8}) source.push_back({n, std::nullopt, n / 1000.0, std::nullopt});
  const std::vector<JobArea> areas{area("A", "8-20, 1-2"), area("B", "4-5")};
  const TakenReadings taken = readingsForAreas(areas, source);
  ASSERT_TRUE(taken.ok());
  std::vector<std::int32_t> numbers;
  for (const JobReading& r : taken.readings) numbers.push_back(r.num);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 5, 8, 9}));  // 3 is in no area
  EXPECT_EQ(areaReadings(areas[0], taken.readings), (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_EQ(areaReadings(areas[1], taken.readings), (std::vector<std::size_t>{2}));

  source.push_back({8, std::nullopt, 0.2, std::nullopt});
  EXPECT_NE(readingsForAreas(areas, source).error.find("Замер № 8 есть в таблице дважды"), std::string::npos);
  // A number twice outside every area is no matter.
  EXPECT_TRUE(readingsForAreas({area("B", "4-5")}, source).ok());
}

}  // namespace
}  // namespace korsi::job
