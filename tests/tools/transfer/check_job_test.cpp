// korsi7-transfer check JOB: every area of a job file judged, the JSON read
// by Python's json module, and the exit status of the whole job.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "inspection/job_file.h"
#include "storage/recordset/data_file.h"
#include "tests/tools/transfer/check_program.h"
#include "tools/transfer/check_command.h"

namespace {

using korsi::test::CheckProgram;
namespace job = korsi::job;

class CheckJob : public CheckProgram {
 protected:
  // ISO 19840, NDFT 100 µm: "Палуба" passes, "Борт" has a reading under 80 %,
  // "Люк" by SSPC-PA 2 level 3 (minimum 100, maximum 200) passes.
  static job::InspectionJob threeAreas() {
    job::InspectionJob j;
    j.header.object = "Баржа 12";
    j.header.rule = job::JobRule::Iso19840;
    j.header.nominal = 100.0;
    j.header.maximum = 300.0;
    const double um[] = {110, 120, 105, 130, 100,  110, 120, 79, 130, 100,
                         80,  110, 120, 100, 110, 120, 100, 110, 120, 100, 110, 120, 100, 110, 120};
    std::int32_t num = 0;
    for (double t : um) j.readings.push_back({++num, std::nullopt, t / 1000.0, std::nullopt});
    j.areas.push_back({"Палуба", squareMetres(1.0), job::parseNumberRanges("1-5").ranges, {}, {}});
    j.areas.push_back({"Борт", std::nullopt, job::parseNumberRanges("6-10").ranges, {}, {}});
    j.areas.push_back({"Люк", squareMetres(10.0), job::parseNumberRanges("11-25").ranges,
                       {job::JobRule::SspcPa2, 100.0, 200.0, 3, std::size_t{3}}, {}});
    return j;
  }
  static std::optional<korsi::inspection::Surface> squareMetres(double value) {
    return korsi::inspection::squareMetresSurface(value);
  }
  static void withoutBort(job::InspectionJob& j) { j.areas.erase(j.areas.begin() + 1); }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(CheckJob, JsonHasOneObjectPerAreaAndTheVerdictOfTheWhole) {
  ASSERT_EQ(job::saveJob(dir.file("баржа.kjob"), threeAreas()), "");
  const Run run = check({"баржа.kjob", "--json"});
  EXPECT_EQ(run.status, 1) << run.err << run.out;
  korsi::test::writeFile(dir.file("job.json"), run.out);
  korsi::test::writeFile(dir.file("read.py"), R"(import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["job"]["object"] == "Баржа 12", d["job"]
areas = d["areas"]
assert [a["name"] for a in areas] == ["Палуба", "Борт", "Люк"], areas
assert [a["judgement"] for a in areas] == ["pass", "fail", "pass"], [a["judgement"] for a in areas]
assert [a["rule"] for a in areas] == ["iso19840", "iso19840", "sspc-pa2"]
assert areas[0]["numbers"] == "1-5" and areas[0]["readings"] == 5 and areas[0]["surface_m2"] == 1
assert areas[1]["failing"] == [{"row": 8, "num": 8, "thickness_um": 79, "why": "below_minimum"}], areas[1]["failing"]
assert areas[2]["spots_um"][1:] == [110, 110, 110, 110] and len(areas[2]["spots_um"]) == 5, areas[2]
assert d["judgement"] == "fail" and d["pass"] is False and d["verdict"] == "Не все зоны соответствуют", d
)");
  const std::string command = "python3 " + dir.file("read.py") + " " + dir.file("job.json");
  EXPECT_EQ(std::system(command.c_str()), 0) << run.out;

  const Run text = check({"баржа.kjob"});
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(has(text.out, "Зона 2 «Борт», замеры 6-10\nПравило: ISO 19840; NDFT 100,0 мкм; максимум 300,0 мкм\n"))
      << text.out;
  EXPECT_TRUE(has(text.out, "Не прошли по отдельности: № 8 (79,0 мкм)")) << text.out;
  EXPECT_EQ(lastLine(text.out), "Не все зоны соответствуют");
}

TEST_F(CheckJob, TheExitStatusIsThatOfTheWholeJob) {
  struct Case {
    const char* what;
    void (*change)(job::InspectionJob&);
    int status;
    const char* judgement;  // of the whole, in the JSON; "null" without a verdict
  };
  const Case cases[] = {
      {"all pass", withoutBort, 0, "\"pass\""},
      {"too few for 2 m²",
       [](job::InspectionJob& j) {
         withoutBort(j);
         j.areas[0].surface = squareMetres(2.0);
       },
       1, "\"too_few_measurements\""},
      {"SSPC area of 25 m²",
       [](job::InspectionJob& j) {
         withoutBort(j);
         j.areas[1].surface = squareMetres(25.0);
       },
       1, "\"too_few_measurements\""},
      // "Борт" fails: more readings on the deck could not make the job pass.
      {"a failing area beside one with too few", [](job::InspectionJob& j) { j.areas[0].surface = squareMetres(2.0); },
       1, "\"fail\""},
      {"a failing area beside one without a verdict", [](job::InspectionJob& j) { j.readings[0].h = std::nan(""); },
       1, "\"fail\""},
      {"no NDFT for an area", [](job::InspectionJob& j) { j.header.nominal.reset(); }, 2, "null"},
      {"ISO under 40 µm", [](job::InspectionJob& j) { j.header.nominal = 30.0; }, 2, "null"},
      {"a reading not a number",
       [](job::InspectionJob& j) {
         withoutBort(j);
         j.readings[0].h = std::nan("");
       },
       2, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    job::InspectionJob j = threeAreas();
    c.change(j);
    ASSERT_EQ(job::saveJob(dir.file("job.kjob"), j), "");
    const Run run = check({"job.kjob", "--json"});
    EXPECT_EQ(run.status, c.status) << run.err << run.out;
    EXPECT_TRUE(has(run.out, std::string(",\"judgement\":") + c.judgement + ",\"pass\":")) << run.out;
  }
}

// A file an earlier version saved with "NaN" for a maximum typed as no
// number is judged, the maximum not set, instead of refused as damaged.
TEST_F(CheckJob, AJobSavedWithANumberNeverSetIsJudged) {
  ASSERT_EQ(job::saveJob(dir.file("old.kjob"), threeAreas()), "");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("old.kjob").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE header SET value='NaN' WHERE key='maximum'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const Run run = check({"old.kjob"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(has(run.out, "Зона 1 «Палуба», замеры 1-5\nПравило: ISO 19840; NDFT 100,0 мкм; максимум не задан")) << run.out;
}

TEST_F(CheckJob, AFileThatCannotBeReadOrExtraEntriesGiveNoVerdict) {
  korsi::test::writeFile(dir.file("broken.kjob"), "not a job");
  Run run = check({"broken.kjob", "--json"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(has(run.err, "Не удалось открыть файл проверки «broken.kjob»: это не файл проверки КОРСИ-7")) << run.err;

  // A job file under another name is still known by its content.
  ASSERT_EQ(job::saveJob(dir.file("job.dat"), threeAreas()), "");
  run = check({"job.dat", "--rule", "pspc", "--ndft", "100"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(has(run.err, "--rule: a job file brings its own rules and limits; only --json goes with it")) << run.err;
  EXPECT_EQ(check({"job.dat"}).status, 1);
}

// A stop signal during check (the flag the signal watcher sets) ends the
// reading of a job file and the check with 130, as read does; nothing is
// printed as a verdict.
TEST_F(CheckJob, AStopEndsTheCheckWith130) {
  ASSERT_EQ(job::saveJob(dir.file("job.kjob"), threeAreas()), "");
  ASSERT_EQ(korsi::recordset::writeDataFile(dir.file("deck.ks"), onTheLimit), "");
  const std::atomic<bool> stop{true};
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{dir.file("job.kjob"), "--json"}, "korsi7-transfer: " + dir.file("job.kjob") + ": interrupted while reading the job file\n"},
      {{dir.file("deck.ks"), "--rule", "iso19840", "--ndft", "120"}, "korsi7-transfer: " + dir.file("deck.ks") + ": interrupted\n"},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(korsi::transfer::checkCommand(c.args, out, err, &stop), 130);
    const auto text = [](std::FILE* f) {
      std::string t(static_cast<std::size_t>(std::ftell(f)), '\0');
      std::rewind(f);
      t.resize(std::fread(t.data(), 1, t.size(), f));
      return t;
    };
    EXPECT_EQ(text(out), "");
    EXPECT_EQ(text(err), c.said);
    std::fclose(out);
    std::fclose(err);
  }
}

// A job file whose areas hold as many number ranges as a file's value
// allows (150,000 in 1 MB), or more than there are numbers: the program must
// refuse or judge it without comparing ranges pair by pair. The time taken is
// printed, never required.
class HostileRanges : public CheckJob {
 protected:
  // Single numbers from `from` to `to` by `step`: "1,3,5,...".
  static std::string numbers(int from, int to, int step) {
    std::string text;
    for (int n = from; n <= to; n += step) text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
  }
  // A job of two areas without readings, their numbers then written as given.
  std::string hostileJob(const std::string& name, const std::string& a, const std::string& b) {
    job::InspectionJob j;
    j.header.nominal = 100.0;
    j.areas.push_back({"A", std::nullopt, {{1, 1}}, {}, {}});
    j.areas.push_back({"B", std::nullopt, {{2, 2}}, {}, {}});
    const std::string path = dir.file(name);
    EXPECT_EQ(job::saveJob(path, j), "");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "UPDATE areas SET numbers = ? WHERE position = ?", -1, &st, nullptr), SQLITE_OK);
    for (const auto& [position, text] : {std::pair(1, &a), std::pair(2, &b)}) {
      sqlite3_bind_text(st, 1, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, position);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return path;
  }
  // 150,000 single numbers in two areas, odd and even: every one past the gauge's largest refused.
  std::string pastTheGauge() { return hostileJob("past.kjob", numbers(1, 149999, 2), numbers(2, 150000, 2)); }
};

TEST_F(HostileRanges, AJobOfTheMostRangesIsRefusedOrJudgedAtOnce) {
  struct Case {
    const char* what;
    std::string a, b;
    const char* refusal;  // a part of the refusal; empty: judged
  };
  const Case cases[] = {
      {"150,000 numbers up to 150,000", numbers(1, 149999, 2), numbers(2, 150000, 2),
       "файл повреждён (номера зоны «A»: «65537»: ожидается номер замера от 1 до 65535"},
      {"each area every number of the gauge", numbers(1, 65535, 1), numbers(1, 65535, 1),
       "файл повреждён (в зонах больше 65535 номеров и диапазонов)"},
      {"two areas sharing their last number", numbers(1, 65535, 2), numbers(2, 65532, 2) + ",65535",
       "файл повреждён (Замер № 65535 отнесён к двум зонам: «A» и «B»)"},
      // Every number of the gauge a range of its own: the largest job there can be.
      {"every number its own range", numbers(1, 65535, 2), numbers(2, 65534, 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostileJob("hostile.kjob", c.a, c.b);
    const auto started = std::chrono::steady_clock::now();
    const Run run = check({"hostile.kjob"});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cout << c.what << ": check took " << took.count() << " s\n";
    EXPECT_EQ(run.status, 2) << run.err;  // refused, or areas without readings have no verdict
    if (*c.refusal) {
      EXPECT_TRUE(has(run.err, c.refusal)) << run.err;
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(has(run.out, "Зона 2 «B», замеры 2, 4, 6,")) << run.out.substr(0, 200);
    }
  }
}

// SIGTERM while check works on the hostile job ends it at once: by the stop
// (130) or because the job was already refused (2), never after judging for
// minutes. The signal is sent once the program has blocked it for its
// watcher, so that it is the program's stop that is tested.
TEST_F(HostileRanges, SigtermEndsTheCheckAtOnce) {
  pastTheGauge();
  korsi::test::TransferProgram program(dir.path().string(), {"check", "past.kjob", "--json"});
  const auto watching = [&] {
    std::ifstream status("/proc/" + std::to_string(program.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    }
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!watching() && !program.ended() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto started = std::chrono::steady_clock::now();
  program.signal(SIGTERM);
  const int status = program.exitStatus(std::chrono::seconds(60));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::cout << "check ended " << took.count() << " s after SIGTERM, status " << status << "\n";
  EXPECT_TRUE(status == 130 || status == 2) << status << " " << program.err();
  if (status == 130) {
    EXPECT_TRUE(has(program.err(), "interrupted while reading the job file")) << program.err();
  }
  EXPECT_EQ(program.out(), "");
}

}  // namespace
