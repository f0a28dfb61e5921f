// Where a job belongs (the object's part, the stage, the coat's number, the
// inspector's certificate) and its deviations, through the job file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "inspection/job_file.h"
#include "tests/support/tempdir.h"

namespace korsi::job {
namespace {

using test::TempDir;

// Runs one SQL statement on the saved file through its own connection, so a test can spoil the
// file outside saveJob and openJob; a failed statement reports SQLite's message.
void runSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

int formatOf(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  int version = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    version = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return version;
}

// A ballast tank's second coat with one area and the deviations found in it.
InspectionJob tankJob() {
  // Readings 1 to 3 match the area's list "1-3". Coat number 2 lies inside the 1 to 99 range that
  // saving and opening accept.
  InspectionJob job;
  JobHeader& h = job.header;
  h.object = "Балкер «Кама», строительный № 312";
  h.space = "Танк водяного балласта 3 ЛБ";
  h.stage = JobStage::Erection;
  h.coat = "эпоксидная, серая";
  h.coatNumber = 2;
  h.inspector = "Петров П. П.";
  h.inspectorCertificate = "FROSIO 12345/3";
  h.rule = JobRule::Pspc9010;
  h.nominal = 320.0;
  h.maximum = 800.0;
  job.areas.push_back({"Днище", inspection::squareMetresSurface(40.0), parseNumberRanges("1-3").ranges, {},
                       inspection::SurfaceKind::Flat});
  job.readings = {{1, std::nullopt, 0.31, std::nullopt}, {2, std::nullopt, 0.33, std::nullopt},
                  {3, std::nullopt, 0.35, std::nullopt}};
  // Deviation 2 names an area absent from job.areas and holds both quote kinds, and 7 has no area
  // and breaks the numbering. Equality after reading back shows the file keeps each deviation as
  // given, without checking it against the areas.
  job.deviations = {
      {1, "Днище", "толщина ниже 90 % NDFT у шва", "нанесён дополнительный полосовой слой, замеры повторены", true},
      {2, "Борт", "пропуск за стрингером; «кавычки» ' \"", "", false},
      {7, "", "потёки на переборке", "зачищено и перекрашено", false},
  };
  return job;
}

TEST(JobPlace, EveryFieldAndDeviationReadsBackFromAFileOfTheNewFormat) {
  struct Case {
    const char* what;
    InspectionJob job;
  };
  std::vector<Case> cases{{"a tank in erection with three deviations", tankJob()}};
  // Each variant starts from a fresh tankJob and changes only what its lambda touches, so every
  // case differs from the first in the named fields alone.
  const auto changed = [&](const char* what, auto change) {
    InspectionJob job = tankJob();
    change(job);
    cases.push_back({what, job});
  };
  changed("a block, the primer, one closed deviation", [](InspectionJob& j) {
    j.header.stage = JobStage::Block;
    j.header.coatNumber = 1;
    // resize(1) keeps only deviation 1, the one whose last field is true.
    j.deviations.resize(1);
  });
  changed("in service, the largest coat number", [](InspectionJob& j) {
    j.header.stage = JobStage::InService;
    // 99 is the upper bound of the coat numbers accepted on save and on open.
    j.header.coatNumber = 99;
  });
  changed("a repair, no coat number, no deviation", [](InspectionJob& j) {
    j.header.stage = JobStage::Repair;
    j.header.coatNumber.reset();
    j.deviations.clear();
  });
  // Empty text and reset optionals must read back as empty, not as default values.
  changed("nothing of the place given", [](InspectionJob& j) {
    j.header.space.clear();
    j.header.stage.reset();
    j.header.coatNumber.reset();
    j.header.inspectorCertificate.clear();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The file name holds Cyrillic letters and a space.
    const std::string path = dir.file("танк 3.kjob");
    ASSERT_EQ(saveJob(path, c.job), "");
    // Format 3 is the number this program writes and reads.
    EXPECT_EQ(formatOf(path), 3);
    const OpenedJob opened = openJob(path);
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(opened.job.header, c.job.header);
    EXPECT_EQ(opened.job.deviations, c.job.deviations);
    EXPECT_EQ(opened.job.areas, c.job.areas);
    // sameJob must agree with the field-by-field comparisons above it.
    EXPECT_TRUE(sameJob(opened.job, c.job));
  }
}

// What a program of format 2 says of this program's files, and this one of
// a later program's: the newer format is named, nothing of the file is read.
TEST(JobPlace, AFileOfANewerFormatIsRefusedNamingTheFormat) {
  TempDir dir;
  const std::string path = dir.file("job.kjob");
  ASSERT_EQ(saveJob(path, tankJob()), "");
  // Raising only the format number makes the file look like the work of a later program, while its
  // tables stay valid format 3.
  runSql(path, "PRAGMA user_version=4");
  const OpenedJob opened = openJob(path);
  EXPECT_EQ(opened.error, "Не удалось открыть файл проверки «" + path +
                              "»: файл сохранён более новой версией программы (формат 4, эта версия читает формат 3);"
                              " обновите программу");
  // On refusal the returned job stays default: no deviation and an empty header.
  EXPECT_TRUE(opened.job.deviations.empty());
  EXPECT_EQ(opened.job.header, JobHeader{});
}

TEST(JobPlace, SpoiledPlaceOrDeviationsAreRefusedNamingTheCause) {
  struct Case {
    const char* what;
    const char* sql;
    const char* cause;
  };
  // Each case changes one value of a good file straight through SQLite. The refusal only has to
  // contain the cause fragment. The integer 2 for the stage is refused like unknown text, so a
  // stage must be stored as text.
  const Case cases[] = {
      {"an unknown stage", "UPDATE header SET value='dock' WHERE key='stage'", "неизвестный этап работ"},
      {"a stage as a number", "UPDATE header SET value=2 WHERE key='stage'", "неизвестный этап работ"},
      {"coat number 0", "UPDATE header SET value=0 WHERE key='coat_number'", "номер слоя"},
      {"coat number 100", "UPDATE header SET value=100 WHERE key='coat_number'", "номер слоя"},
      {"coat number as text", "UPDATE header SET value='2-й' WHERE key='coat_number'", "номер слоя"},
      {"a deviation neither open nor closed", "UPDATE deviations SET closed=2 WHERE number=2",
       "отступление № 2 ни открыто, ни закрыто"},
      {"a deviation's number as text", "UPDATE deviations SET number='первое' WHERE number=1",
       "номер отступления не целое число"},
      {"a deviation's number below zero", "UPDATE deviations SET number=-1 WHERE number=1",
       "номер отступления вне пределов"},
      {"what was found as bytes", "UPDATE deviations SET found=x'00ff' WHERE number=7",
       "текст отступления № 7 не текст"},
      {"the deviations gone", "DROP TABLE deviations", "повреждён"},
      // The tables of format 3 under the number of format 2: not what a file of format 2 holds.
      {"deviations in a file of format 2", "PRAGMA user_version=2", "повреждён"},
  };
  // A fresh directory per case keeps one spoiled file from reaching the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("job.kjob");
    ASSERT_EQ(saveJob(path, tankJob()), "");
    runSql(path, c.sql);
    const OpenedJob opened = openJob(path);
    EXPECT_FALSE(opened.ok());
    EXPECT_NE(opened.error.find(c.cause), std::string::npos) << opened.error;
    EXPECT_TRUE(opened.job.deviations.empty());
  }
}

// Saving refuses the numbers that opening would refuse, and the previous file must stay byte for
// byte unchanged. A negative deviation number is named "меньше нуля" here, while opening names -1
// "вне пределов".
TEST(JobPlace, ANumberThatWouldNotReadBackIsNotSavedAndTheOldFileStays) {
  struct Case {
    const char* what;
    void (*spoil)(InspectionJob&);
    const char* cause;
  };
  const Case cases[] = {
      {"coat number 0", [](InspectionJob& j) { j.header.coatNumber = 0; }, "номер слоя не от 1 до 99"},
      {"coat number 100", [](InspectionJob& j) { j.header.coatNumber = 100; }, "номер слоя не от 1 до 99"},
      {"a deviation's number below zero", [](InspectionJob& j) { j.deviations[1].number = -3; },
       "номер отступления меньше нуля"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("job.kjob");
    ASSERT_EQ(saveJob(path, tankJob()), "");
    const std::string before = test::readFile(path);
    InspectionJob wrong = tankJob();
    c.spoil(wrong);
    EXPECT_EQ(saveJob(path, wrong), "Не удалось сохранить проверку в файл «" + path + "»: " + c.cause);
    EXPECT_EQ(test::readFile(path), before);
  }
}

}  // namespace
}  // namespace korsi::job
