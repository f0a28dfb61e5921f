/*
 * Saves an InspectionJob as a SQLite file and reads it back. Saving first refuses areas that
 * cannot stand together and numbers that would not read back, then writes every table of the
 * current format into a temporary file in one transaction and commits the file replace only after
 * the connection is closed. Opening turns away files that do not look like job files, then opens
 * the file read-only under a GuardedDatabase with a read budget and an optional stop flag. readJob
 * checks the application id, the format version, the schema text and quick_check before any table
 * is read, then reads header, areas, deviations (format 3 only) and readings in that order, and
 * last compares each area's saved reading count with the readings the file holds. Any failure
 * leaves the returned job empty.
 */
#include "inspection/job_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <span>
#include <string_view>
#include <variant>

#include "inspection/job_id.h"
#include "inspection/job_words.h"
#include "storage/archive/guarded_database.h"
#include "storage/archive/sqlite.h"
#include "services/atomic_file.h"
#include "services/failure_cause.h"
#include "services/utf8_path.h"

namespace korsi::job {

namespace {

namespace sqlite = korsi::archive::sqlite;

// "KJOB": tells a job file from any other SQLite database.
constexpr std::int32_t kApplicationId = kJobApplicationId;

// SQLite stores a NaN as NULL, so a thickness that is not a number (the gauge
// can send any bit pattern) is kept as this text and refused when judged.
constexpr std::string_view kNanText = "NaN";

// The tables as this program makes them. Opening compares a file's schema
// with these statements word for word, so that a file holds nothing else (a
// view or a trigger that would run when the file is read).
constexpr const char* kHeaderSql = "CREATE TABLE header (key TEXT PRIMARY KEY NOT NULL, value)";
// thickness_mm is declared without a type, so it keeps either a bound number or the NaN text as
// given.
constexpr const char* kReadingsSql = "CREATE TABLE readings (num INTEGER PRIMARY KEY, date TEXT, thickness_mm NOT NULL, note TEXT)";
// Format 1: a surface in square metres only.
constexpr const char* kAreasSql1 =
    "CREATE TABLE areas (position INTEGER PRIMARY KEY, name TEXT NOT NULL, surface_m2 REAL,"
    " numbers TEXT NOT NULL, reading_count INTEGER NOT NULL, rule TEXT, nominal REAL, maximum REAL,"
    " level INTEGER, spot_size INTEGER)";
// Format 2: or in square feet, and the kind of surface (flat or complex).
constexpr const char* kAreasSql2 =
    "CREATE TABLE areas (position INTEGER PRIMARY KEY, name TEXT NOT NULL, surface_m2 REAL,"
    " numbers TEXT NOT NULL, reading_count INTEGER NOT NULL, rule TEXT, nominal REAL, maximum REAL,"
    " level INTEGER, spot_size INTEGER, surface_ft2 REAL, kind TEXT)";
// Format 3: the deviations found and what was done about each.
constexpr const char* kDeviationsSql =
    "CREATE TABLE deviations (position INTEGER PRIMARY KEY, number INTEGER NOT NULL, area TEXT NOT NULL,"
    " found TEXT NOT NULL, action TEXT NOT NULL, closed INTEGER NOT NULL)";
// Raising the format version stops the build here until the tables written below are brought up to
// it.
static_assert(kJobFormatVersion == 3, "the tables below are of format 3");

// Formats 1 and 2 differ only in the areas table; format 3 adds the deviations table.
constexpr sqlite::ExpectedTable kTables1[] = {{"header", kHeaderSql}, {"areas", kAreasSql1}, {"readings", kReadingsSql}};
constexpr sqlite::ExpectedTable kTables2[] = {{"header", kHeaderSql}, {"areas", kAreasSql2}, {"readings", kReadingsSql}};
constexpr sqlite::ExpectedTable kTables3[] = {
    {"header", kHeaderSql}, {"areas", kAreasSql2}, {"readings", kReadingsSql}, {"deviations", kDeviationsSql}};

// A version above 3 or below 1 would get format 3's tables, but readJob refuses both before it
// asks.
std::span<const sqlite::ExpectedTable> tablesOf(std::int64_t version) {
  if (version == 1) return kTables1;
  if (version == 2) return kTables2;
  return kTables3;
}

// A coat's number as the file holds it: 1 the primer, and no system has
// anywhere near this many coats.
constexpr std::int64_t kLargestCoatNumber = 99;

int bindText(sqlite3_stmt* st, int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string such as rangesText's
  // result may end before the statement runs; the explicit length keeps text that is not
  // NUL-terminated.
  return sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

int bindNumber(sqlite3_stmt* st, int index, std::optional<double> value) {
  if (!value) return sqlite3_bind_null(st, index);
  // Only a NaN goes as text; an infinity is bound as a double.
  if (std::isnan(*value)) return bindText(st, index, kNanText);
  return sqlite3_bind_double(st, index, *value);
}

std::string_view columnText(sqlite3_stmt* st, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  // A NULL column gives an empty view; the byte count is read after the text so it is the length
  // of that text.
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string_view();
}

// Runs one prepared statement to its end.
bool stepDone(sqlite3* db, sqlite3_stmt* st, std::string& error) {
  if (sqlite3_step(st) != SQLITE_DONE) {
    error = sqlite::errorText(db);
    return false;
  }
  // Clearing the bindings makes each optional column the next row leaves unbound NULL instead of
  // the previous row's value, which writeJob relies on for the rule, level, spot size, kind, date
  // and note.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return true;
}

using HeaderValue = std::variant<std::string, double, std::int64_t>;

// On any failure it returns at once with the transaction open and the temporary file unfinished;
// saveJob then returns without committing the replace.
bool writeJob(sqlite3* db, const InspectionJob& job, std::string& error) {
  // The file is a new temporary one: a journal or waiting for the disk would
  // only slow the save, the durable replace makes the whole file durable.
  if (!sqlite::exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", error)) return false;
  // These two values are what readJob checks first to tell a job file and its format.
  const std::string ids = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                          "; PRAGMA user_version=" + std::to_string(kJobFormatVersion);
  if (!sqlite::exec(db, ids.c_str(), error)) return false;
  // A saved file always gets format 3's tables, whatever format it was read from.
  for (const sqlite::ExpectedTable& table : kTables3) {
    if (!sqlite::exec(db, table.createSql, error)) return false;
  }

  const JobHeader& h = job.header;
  // Text fields are written even when empty; the three variant types decide whether a value is
  // bound as text, number or integer.
  std::vector<std::pair<const char*, std::optional<HeaderValue>>> header{
      {"object", h.object},
      {"space", h.space},
      {"client", h.client},
      {"coating_system", h.coatingSystem},
      {"coat", h.coat},
      {"inspector", h.inspector},
      {"inspector_certificate", h.inspectorCertificate},
      {"gauge", h.gauge},
      {"gauge_serial", h.gaugeSerial},
      {"date", h.date},
      {"rule", std::string(ruleWord(h.rule))},
      {"unit", std::string(unitWord(h.unit))},
      {"level", std::int64_t{h.level}},
      {"spot_size", static_cast<std::int64_t>(h.spotSize)},
      {"set_up", std::string(setUpWord(h.setUp))},
  };
  // Unset values get no key at all, and readHeader leaves a missing key unset.
  if (h.nominal) header.emplace_back("nominal", *h.nominal);
  if (h.maximum) header.emplace_back("maximum", *h.maximum);
  if (h.measuredCorrection) header.emplace_back("measured_correction", *h.measuredCorrection);
  if (h.stage) header.emplace_back("stage", std::string(stageWord(*h.stage)));
  if (h.coatNumber) header.emplace_back("coat_number", std::int64_t{*h.coatNumber});
  // Header keys, not a new format: a reader that does not know them passes
  // over them, so files with them still open in older programs.
  if (!job.id.empty()) header.emplace_back("job_id", job.id);
  if (!job.derivedFrom.empty()) header.emplace_back("derived_from", job.derivedFrom);
  sqlite::Statement put = sqlite::prepare(db, "INSERT INTO header (key, value) VALUES (?, ?)", error);
  if (!put) return false;
  // Exactly one of the three get_if calls matches each value, so column 2 is bound once per row.
  for (const auto& [key, value] : header) {
    bindText(put.get(), 1, key);
    if (const auto* s = std::get_if<std::string>(&*value)) bindText(put.get(), 2, *s);
    if (const auto* d = std::get_if<double>(&*value)) bindNumber(put.get(), 2, *d);
    if (const auto* i = std::get_if<std::int64_t>(&*value)) sqlite3_bind_int64(put.get(), 2, *i);
    if (!stepDone(db, put.get(), error)) return false;
  }

  sqlite::Statement area = sqlite::prepare(
      db,
      "INSERT INTO areas (position, name, surface_m2, numbers, reading_count, rule, nominal, maximum, level,"
      " spot_size, surface_ft2, kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      error);
  if (!area) return false;
  for (std::size_t i = 0; i < job.areas.size(); ++i) {
    const JobArea& a = job.areas[i];
    sqlite3_stmt* st = area.get();
    // Positions start at 1 and are written in vector order; readAreas and readDeviations read back
    // ORDER BY position, keeping the order.
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i + 1));
    bindText(st, 2, a.name);
    // A surface fills only the column of its own unit and leaves the other NULL; readAreas refuses
    // a row with both.
    const auto surfaceIn = [&](inspection::SurfaceUnit unit) {
      return a.surface && a.surface->unit == unit ? std::optional(a.surface->value) : std::nullopt;
    };
    bindNumber(st, 3, surfaceIn(inspection::SurfaceUnit::SquareMetre));
    bindText(st, 4, rangesText(a.numbers));
    // Stored so that opening can tell when readings an area held are no longer in the file.
    sqlite3_bind_int64(st, 5, static_cast<sqlite3_int64>(areaReadings(a, job.readings).size()));
    if (a.overrides.rule) bindText(st, 6, ruleWord(*a.overrides.rule));
    bindNumber(st, 7, a.overrides.nominal);
    bindNumber(st, 8, a.overrides.maximum);
    if (a.overrides.level) sqlite3_bind_int64(st, 9, *a.overrides.level);
    if (a.overrides.spotSize) sqlite3_bind_int64(st, 10, static_cast<sqlite3_int64>(*a.overrides.spotSize));
    bindNumber(st, 11, surfaceIn(inspection::SurfaceUnit::SquareFoot));
    if (a.kind) bindText(st, 12, kindWord(*a.kind));
    if (!stepDone(db, st, error)) return false;
  }

  sqlite::Statement deviation = sqlite::prepare(
      db, "INSERT INTO deviations (position, number, area, found, action, closed) VALUES (?, ?, ?, ?, ?, ?)", error);
  if (!deviation) return false;
  for (std::size_t i = 0; i < job.deviations.size(); ++i) {
    const Deviation& d = job.deviations[i];
    sqlite3_stmt* st = deviation.get();
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_int64(st, 2, d.number);
    bindText(st, 3, d.area);
    bindText(st, 4, d.found);
    bindText(st, 5, d.action);
    sqlite3_bind_int64(st, 6, d.closed ? 1 : 0);
    if (!stepDone(db, st, error)) return false;
  }

  sqlite::Statement reading =
      sqlite::prepare(db, "INSERT INTO readings (num, date, thickness_mm, note) VALUES (?, ?, ?, ?)", error);
  if (!reading) return false;
  for (const JobReading& r : job.readings) {
    sqlite3_stmt* st = reading.get();
    sqlite3_bind_int64(st, 1, r.num);
    // isoText with a space separator is read back by parseIsoText in readReadings.
    if (r.date) bindText(st, 2, isoText(*r.date, ' '));
    bindNumber(st, 3, r.h);
    if (r.note) bindText(st, 4, *r.note);
    if (!stepDone(db, st, error)) return false;
  }
  // With the journal off, the whole file is made durable only by the replace that follows, not by
  // this commit.
  return sqlite::exec(db, "COMMIT", error);
}

// Reading a file refused for a cause; `detail` is SQLite's own text when it has one.
struct Refusal {
  std::string cause;
};

// Wraps a detail as the damage message: "x" becomes "файл повреждён (x)".
std::string damaged(const std::string& detail) { return "файл повреждён (" + detail + ")"; }

constexpr const char* kNotAJobFile = "это не файл проверки КОРСИ-7";

// Why a statement on the file did not run to its end.
std::string readFailure(const sqlite::GuardedDatabase& file) {
  // When the guard cut the read short, its own text is given as is rather than as damage.
  return file.cutShort() ? file.errorText() : damaged(file.errorText());
}

// A number that was never set: written as "NaN" by an earlier version.
std::optional<double> setNumber(std::optional<double> value) {
  // NaN and infinities read as unset, for the area columns where an earlier version wrote NaN for
  // no value.
  return value && std::isfinite(*value) ? value : std::nullopt;
}

std::optional<double> numberColumn(sqlite3_stmt* st, int column, const char* what, std::string& error) {
  // Returns nothing both for NULL and for a bad value; only the error text tells them apart, so
  // the caller checks it. An integer is taken as a double, text only when it is exactly NaN, and a
  // blob or other text is damage.
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, column);
    case SQLITE_TEXT:
      if (columnText(st, column) == kNanText) return std::numeric_limits<double>::quiet_NaN();
      break;
    default:
      break;
  }
  error = damaged(std::string(what) + " не число");
  return std::nullopt;
}

std::optional<std::int64_t> wholeColumn(sqlite3_stmt* st, int column, const char* what, std::string& error) {
  // A REAL column, even 3.0, is refused: only SQLite's integer type passes.
  if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
  if (sqlite3_column_type(st, column) != SQLITE_INTEGER) {
    error = damaged(std::string(what) + " не целое число");
    return std::nullopt;
  }
  return sqlite3_column_int64(st, column);
}

// The header's values by key.
struct HeaderRow {
  // All three forms are kept so each reader below can choose by the stored type.
  int type = SQLITE_NULL;
  std::string text;
  double number = 0.0;
  std::int64_t whole = 0;
};

std::string readHeader(const sqlite::GuardedDatabase& file, JobHeader& h, std::string& id, std::string& derivedFrom) {
  sqlite3* db = file.get();
  std::string error;
  sqlite::Statement st = sqlite::prepare(db, "SELECT key, value FROM header", error);
  if (!st) return damaged(file.errorText());
  // std::less<> lets find and contains take a const char* key without building a string; key is
  // the table's primary key, so each appears once.
  std::map<std::string, HeaderRow, std::less<>> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    HeaderRow row;
    // The type is read before the text, double and integer, since those reads may convert the
    // stored value.
    row.type = sqlite3_column_type(st.get(), 1);
    row.text = columnText(st.get(), 1);
    row.number = sqlite3_column_double(st.get(), 1);
    row.whole = sqlite3_column_int64(st.get(), 1);
    rows[std::string(columnText(st.get(), 0))] = std::move(row);
  }
  if (rc != SQLITE_DONE) return readFailure(file);

  const auto text = [&](const char* key, std::string& into) {
    // A missing key leaves the field as the caller gave it; a value of any type is taken as its
    // text.
    if (const auto at = rows.find(key); at != rows.end()) into = at->second.text;
  };
  text("object", h.object);
  text("space", h.space);
  text("client", h.client);
  text("coating_system", h.coatingSystem);
  text("coat", h.coat);
  text("inspector", h.inspector);
  text("inspector_certificate", h.inspectorCertificate);
  text("gauge", h.gauge);
  text("gauge_serial", h.gaugeSerial);
  text("date", h.date);
  // A file saved before jobs had an identity has none; one is given on its next save.
  text("job_id", id);
  // An identity, when present, must pass isJobId; an empty one is left for the next save to give.
  if (!id.empty() && !isJobId(id)) return damaged("идентификатор проверки не UUID");
  // Only a job saved under another file name than its own has one.
  text("derived_from", derivedFrom);
  if (!derivedFrom.empty() && !isJobId(derivedFrom)) return damaged("идентификатор исходной проверки не UUID");
  const auto word = [&](const char* key) -> std::optional<std::string> {
    const auto at = rows.find(key);
    if (at == rows.end() || at->second.type != SQLITE_TEXT) return std::nullopt;
    return at->second.text;
  };
  const auto number = [&](const char* key, std::optional<double>& into) {
    const auto at = rows.find(key);
    // "NaN" is what an earlier version wrote for a field typed as no number:
    // the value was never set, and the rest of the job is whole.
    if (at == rows.end() || (at->second.type == SQLITE_TEXT && at->second.text == kNanText)) return true;
    if (at->second.type != SQLITE_FLOAT && at->second.type != SQLITE_INTEGER) return false;
    into = at->second.number;
    return std::isfinite(*into);
  };
  const auto whole = [&](const char* key) -> std::optional<std::int64_t> {
    const auto at = rows.find(key);
    if (at == rows.end() || at->second.type != SQLITE_INTEGER) return std::nullopt;
    return at->second.whole;
  };
  const auto rule = word("rule");
  const auto unit = word("unit");
  const auto setUp = word("set_up");
  const auto level = whole("level");
  const auto spotSize = whole("spot_size");
  if (!rule || !ruleFromWord(*rule)) return damaged("правило не указано или неизвестно");
  if (!unit || !unitFromWord(*unit)) return damaged("единицы не указаны или неизвестны");
  if (!setUp || !setUpFromWord(*setUp)) return damaged("настройка прибора не указана или неизвестна");
  // Level must fit in int before the cast below, and spot size must not be negative: a level of
  // 2147483648 is refused.
  if (!level || *level < std::numeric_limits<int>::min() || *level > std::numeric_limits<int>::max() || !spotSize ||
      *spotSize < 0) {
    return damaged("уровень или размер пятна не целое число");
  }
  h.rule = *ruleFromWord(*rule);
  h.unit = *unitFromWord(*unit);
  h.setUp = *setUpFromWord(*setUp);
  h.level = static_cast<int>(*level);
  h.spotSize = static_cast<std::size_t>(*spotSize);
  // The stage and the coat's number are not given in files before format 3.
  if (rows.contains("stage")) {
    const auto stage = word("stage");
    if (!stage || !stageFromWord(*stage)) return damaged("неизвестный этап работ");
    h.stage = stageFromWord(*stage);
  }
  if (rows.contains("coat_number")) {
    const auto coat = whole("coat_number");
    // Kept to the same 1 to 99 that unreadableNumber enforces when saving.
    if (!coat || *coat < 1 || *coat > kLargestCoatNumber) return damaged("номер слоя не целое число от 1 до 99");
    h.coatNumber = static_cast<int>(*coat);
  }
  if (!number("nominal", h.nominal) || !number("maximum", h.maximum) ||
      !number("measured_correction", h.measuredCorrection)) {
    return damaged("толщина в заголовке не число");
  }
  return {};
}

std::string readAreas(sqlite::GuardedDatabase& file, int version, std::vector<JobArea>& areas,
                      std::vector<std::int64_t>& counts) {
  std::string error;
  // Format 1 selects NULL for the two columns it lacks, so the loop reads the same column indices
  // for every format.
  sqlite::Statement st = sqlite::prepare(
      file.get(),
      version >= 2 ? "SELECT name, surface_m2, numbers, reading_count, rule, nominal, maximum, level, spot_size,"
                     " surface_ft2, kind FROM areas ORDER BY position"
                   : "SELECT name, surface_m2, numbers, reading_count, rule, nominal, maximum, level, spot_size,"
                     " NULL, NULL FROM areas ORDER BY position",
      error);
  if (!st) return damaged(file.errorText());
  int rc = SQLITE_ROW;
  std::size_t ranges = 0;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    // The budget counts SQLite's steps only; the numbers are read here.
    if (file.stopRequested()) return sqlite::kReadStoppedText;
    sqlite3_stmt* s = st.get();
    JobArea a;
    a.name = columnText(s, 0);
    // numberColumn and wholeColumn only set error; a later failing column's text replaces an
    // earlier one, and all are looked at together further down.
    const auto m2 = setNumber(numberColumn(s, 1, "площадь зоны", error));
    const auto ft2 = setNumber(numberColumn(s, 9, "площадь зоны", error));
    // One area with a surface in both units is refused rather than one unit being chosen.
    if (m2 && ft2) return damaged("площадь зоны «" + a.name + "» задана и в м², и в фут²");
    if (m2) a.surface = inspection::squareMetresSurface(*m2);
    if (ft2) a.surface = inspection::squareFeetSurface(*ft2);
    if (sqlite3_column_type(s, 10) != SQLITE_NULL) {
      a.kind = kindFromWord(columnText(s, 10));
      if (!a.kind) return damaged("неизвестный вид поверхности зоны «" + a.name + "»");
    }
    const ParsedRanges numbers = parseNumberRanges(columnText(s, 2));
    if (!numbers.ok()) return damaged("номера зоны «" + a.name + "»: " + numbers.error);
    a.numbers = numbers.ranges;
    // Areas apart cannot hold more: refused before they are compared.
    ranges += a.numbers.size();
    // Counted as the rows come, so a file with too many ranges is refused before the costly
    // comparison in areasProblem.
    if (ranges > kMostRanges) return damaged("в зонах больше " + std::to_string(kMostRanges) + " номеров и диапазонов");
    const auto count = wholeColumn(s, 3, "число замеров зоны", error);
    if (sqlite3_column_type(s, 4) != SQLITE_NULL) {
      a.overrides.rule = ruleFromWord(columnText(s, 4));
      if (!a.overrides.rule) return damaged("неизвестное правило зоны «" + a.name + "»");
    }
    a.overrides.nominal = setNumber(numberColumn(s, 5, "толщина зоны", error));
    a.overrides.maximum = setNumber(numberColumn(s, 6, "максимум зоны", error));
    const auto level = wholeColumn(s, 7, "уровень зоны", error);
    const auto spotSize = wholeColumn(s, 8, "размер пятна зоны", error);
    if (!error.empty()) return error;
    if (!count) return damaged("нет числа замеров зоны «" + a.name + "»");
    // Keeps each value inside the range the narrowing casts below can hold.
    if ((level && (*level < 0 || *level > 1000)) || (spotSize && (*spotSize < 0 || *spotSize > 1000000))) {
      return damaged("уровень или размер пятна зоны «" + a.name + "» вне пределов");
    }
    if (level) a.overrides.level = static_cast<int>(*level);
    if (spotSize) a.overrides.spotSize = static_cast<std::size_t>(*spotSize);
    // counts stays parallel to areas by index, for the check at the end of readJob.
    counts.push_back(*count);
    areas.push_back(std::move(a));
  }
  if (rc != SQLITE_DONE) return readFailure(file);
  // Given the stop flag, areasProblem may return empty when stopped, so the stop is checked before
  // its answer is trusted.
  const std::string problem = areasProblem(areas, file.stopFlag());
  if (file.stopRequested()) return sqlite::kReadStoppedText;
  if (!problem.empty()) return damaged(problem);
  return {};
}

std::string readDeviations(const sqlite::GuardedDatabase& file, std::vector<Deviation>& deviations) {
  std::string error;
  sqlite::Statement st = sqlite::prepare(
      file.get(), "SELECT number, area, found, action, closed FROM deviations ORDER BY position", error);
  if (!st) return damaged(file.errorText());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = st.get();
    const auto number = wholeColumn(s, 0, "номер отступления", error);
    const auto closed = wholeColumn(s, 4, "отметка о закрытии отступления", error);
    if (!error.empty()) return error;
    // Kept in 0..INT_MAX so the cast to int below is exact.
    if (!number || *number < 0 || *number > std::numeric_limits<int>::max()) {
      return damaged("номер отступления вне пределов");
    }
    if (!closed || (*closed != 0 && *closed != 1)) {
      return damaged("отступление № " + std::to_string(*number) + " ни открыто, ни закрыто");
    }
    // area, found and action must be stored as text; a number in one of them is damage.
    for (int column : {1, 2, 3}) {
      if (sqlite3_column_type(s, column) != SQLITE_TEXT) {
        return damaged("текст отступления № " + std::to_string(*number) + " не текст");
      }
    }
    deviations.push_back({static_cast<int>(*number), std::string(columnText(s, 1)), std::string(columnText(s, 2)),
                          std::string(columnText(s, 3)), *closed == 1});
  }
  if (rc != SQLITE_DONE) return readFailure(file);
  return {};
}

std::string readReadings(const sqlite::GuardedDatabase& file, std::vector<JobReading>& readings) {
  std::string error;
  sqlite::Statement st =
      sqlite::prepare(file.get(), "SELECT num, date, thickness_mm, note FROM readings ORDER BY num", error);
  if (!st) return damaged(file.errorText());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = st.get();
    JobReading r;
    // num is the integer primary key, so it is always an integer; its range is checked before the
    // narrowing cast.
    const sqlite3_int64 num = sqlite3_column_int64(s, 0);
    if (num < 1 || num > kLargestNumber) return damaged("номер замера вне пределов");
    r.num = static_cast<std::int32_t>(num);
    if (sqlite3_column_type(s, 1) != SQLITE_NULL) {
      r.date = parseIsoText(columnText(s, 1));
      if (!r.date) return damaged("дата замера № " + std::to_string(r.num) + " не дата");
    }
    const auto h = numberColumn(s, 2, "толщина замера", error);
    // With no error text the value was NULL; otherwise numberColumn's message is returned.
    if (!h) return error.empty() ? damaged("нет толщины замера № " + std::to_string(r.num)) : error;
    r.h = *h;
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) r.note = std::string(columnText(s, 3));
    readings.push_back(std::move(r));
  }
  if (rc != SQLITE_DONE) return readFailure(file);
  return {};
}

std::string readJob(sqlite::GuardedDatabase& file, InspectionJob& job) {
  sqlite3* db = file.get();
  if (file.stopRequested()) return sqlite::kReadStoppedText;
  std::string error;
  sqlite::Statement ids = sqlite::prepare(db, "SELECT application_id, user_version FROM pragma_application_id,"
                                              " pragma_user_version", error);
  if (!ids) return damaged(file.errorText());
  if (sqlite3_step(ids.get()) != SQLITE_ROW) return readFailure(file);
  const auto application = sqlite3_column_int64(ids.get(), 0);
  const auto version = sqlite3_column_int64(ids.get(), 1);
  ids.reset();
  if (application != kApplicationId) return kNotAJobFile;
  // A newer format is refused with a request to update, not reported as damage.
  if (version > kJobFormatVersion) {
    return "файл сохранён более новой версией программы (формат " + std::to_string(version) +
           ", эта версия читает формат " + std::to_string(kJobFormatVersion) + "); обновите программу";
  }
  if (version < 1) return damaged("нет версии формата");
  // Before any query touches a table: a view or trigger would run here.
  const std::string schema = file.schemaProblem(tablesOf(version));
  if (!schema.empty()) return file.cutShort() ? schema : damaged(schema);
  sqlite::Statement check = sqlite::prepare(db, "PRAGMA quick_check", error);
  if (!check) return damaged(file.errorText());
  if (sqlite3_step(check.get()) != SQLITE_ROW) return readFailure(file);
  // quick_check answers a single row "ok" when it finds nothing; otherwise its first finding
  // becomes the damage detail.
  if (columnText(check.get(), 0) != "ok") return damaged(std::string(columnText(check.get(), 0)));
  check.reset();

  if (file.stopRequested()) return sqlite::kReadStoppedText;
  if (std::string e = readHeader(file, job.header, job.id, job.derivedFrom); !e.empty()) return e;
  std::vector<std::int64_t> counts;
  if (std::string e = readAreas(file, static_cast<int>(version), job.areas, counts); !e.empty()) return e;
  // Files of formats 1 and 2 have no deviations table and keep an empty list.
  if (version >= 3) {
    if (std::string e = readDeviations(file, job.deviations); !e.empty()) return e;
  }
  if (file.stopRequested()) return sqlite::kReadStoppedText;
  if (std::string e = readReadings(file, job.readings); !e.empty()) return e;
  // A file whose readings table lost rows is refused: an area saved with 12 readings that now
  // finds 10 fails here.
  for (std::size_t i = 0; i < job.areas.size(); ++i) {
    if (file.stopRequested()) return sqlite::kReadStoppedText;
    const std::size_t held = areaReadings(job.areas[i], job.readings).size();
    if (static_cast<std::int64_t>(held) != counts[i]) {
      return "в зоне «" + job.areas[i].name + "» не хватает замеров: сохранено " + std::to_string(counts[i]) +
             ", в файле " + std::to_string(held);
    }
  }
  return {};
}

// Why a number of the job cannot be saved so that it reads back, naming the
// field; empty when every number can.
std::string unreadableNumber(const InspectionJob& job) {
  // Refuses at save time what the readers above would refuse at open time; an unset value passes.
  const auto bad = [](const std::optional<double>& v) { return v && !std::isfinite(*v); };
  const JobHeader& h = job.header;
  const bool sspc = h.rule == JobRule::SspcPa2;
  // The caption follows the rule, as the same field holds the minimum for SSPC-PA 2 and the NDFT
  // otherwise.
  if (bad(h.nominal)) return sspc ? "поле «Минимальная толщина» не число" : "поле «Номинальная толщина NDFT» не число";
  if (bad(h.maximum)) return "поле «Максимальная толщина» не число";
  if (bad(h.measuredCorrection)) return "поле «Измеренная поправка» не число";
  if (h.coatNumber && (*h.coatNumber < 1 || *h.coatNumber > kLargestCoatNumber)) {
    return "номер слоя не от 1 до 99";
  }
  for (const Deviation& d : job.deviations) {
    if (d.number < 0) return "номер отступления меньше нуля";
  }
  for (const JobArea& a : job.areas) {
    // A non-finite surface would read back as no surface at all through setNumber, so it is
    // refused here.
    if (a.surface && !std::isfinite(a.surface->value)) return "площадь зоны «" + a.name + "» не число";
    if (bad(a.overrides.nominal)) return "толщина зоны «" + a.name + "» не число";
    if (bad(a.overrides.maximum)) return "максимум зоны «" + a.name + "» не число";
  }
  return {};
}

}  // namespace

bool jobFilesSupported() { return true; }

std::string saveJob(const std::string& path, const InspectionJob& job) {
  const auto failed = [&](const std::string& cause) {
    return "Не удалось сохранить проверку в файл «" + path + "»: " + cause;
  };
  // No stop flag is given, so this check always runs to its end.
  if (const std::string problem = areasProblem(job.areas); !problem.empty()) return failed(problem);
  // A value that would not read back is refused now, not when the file is opened.
  if (const std::string problem = unreadableNumber(job); !problem.empty()) return failed(problem);
  AtomicFileReplace replace(path, TemporaryName::OwnName);
  if (!replace.temporaryCreated()) return failed(failureCause(replace.error()));
  std::string error;
  {
    // The connection lives in this block so it is closed before the replace is committed.
    sqlite::Connection db = sqlite::open(replace.temporary(), SQLITE_OPEN_READWRITE, error);
    if (!db || !writeJob(db.get(), job, error)) return failed(error);
  }
  // The temporary file only takes the place of the old one here, after the write has succeeded.
  if (const std::error_code ec = replace.commit()) return failed(failureCause(ec));
  return {};
}

OpenedJob openJob(const std::string& path, const std::atomic<bool>* stop) {
  OpenedJob out;
  std::string error;
  // A file that is no SQLite database marked as a job file is not taken for
  // a damaged job; a missing or unreadable one is said by SQLite below.
  if (std::ifstream head(utf8Path(path), std::ios::binary); head && !looksLikeJobFile(path)) {
    error = kNotAJobFile;
  }
  if (error.empty()) {
    // Read only, and never made: a missing file is no empty job. Nothing is
    // made beside it either (a WAL-mode file's -wal and -shm): a job file
    // is read where it lies, on a stick or in a folder the user may not
    // write; ours are written whole by the durable replace, never in place.
    sqlite::ReadBudget budget;
    budget.stop = stop;
    sqlite::GuardedDatabase file(path, SQLITE_OPEN_READONLY, budget, sqlite::Opening::ReadOnlyUnchanging);
    // An open that failed gives its own error; an open one is read and checked by readJob.
    error = file ? readJob(file, out.job) : file.openError();
  }
  if (!error.empty()) {
    // Anything read before the failure is discarded, so a caller never gets a partly filled job.
    out.job = {};
    // A stop is told from a failure by the exact text the read returns when stopped.
    out.stopped = error == sqlite::kReadStoppedText;
    out.error = "Не удалось открыть файл проверки «" + path + "»: " + error;
  }
  return out;
}

}  // namespace korsi::job
