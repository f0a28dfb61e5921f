/*
 * Tests ArchiveCommands, the layer that turns the window's Clear, Delete, Save and Open commands
 * into calls on an ArchiveStore and into captions and error boxes for the window. Each test gets a
 * fresh temporary folder with a working database, opens the store over it and binds a commands
 * object to that store. Dialog replaces the file picker: it returns a fixed name, or nothing to
 * mean a cancel, and counts how often it was asked, so the tests can tell when Save asks and when
 * it reuses the remembered name. Written files are read back through readDataFile and compared
 * with the store's rows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/archive/archive_commands.h"
#include "storage/recordset/data_file.h"
#include "tests/storage/archive/database_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/tempdir.h"

namespace {

using korsi::ArchiveRow;
using korsi::DateTime;
using korsi::archive::ArchiveCommands;
using korsi::archive::ArchiveStore;
using korsi::archive::Backend;
using korsi::test::readFile;
using korsi::test::writeFile;

// A file dialog that answers with a fixed name (or is cancelled) and counts
// how often it was shown.
struct Dialog {
  // An empty optional makes the dialog behave as if it were cancelled.
  std::optional<std::string> answer;
  int shown = 0;
  // The lambda captures this, so the Dialog must outlive every call of it, and a change to answer
  // after asker() is seen by the next call.
  ArchiveCommands::AskFileName asker() {
    return [this] {
      ++shown;
      return answer;
    };
  }
};

class Commands : public ::testing::Test {
 protected:
  // The database is created first so openAtStartup finds a working one and empties it, rather than
  // falling back to the backup, which does not exist here.
  static std::unique_ptr<ArchiveStore> openStore(const korsi::archive::StorePaths& paths) {
    korsi::test::makeDatabase(paths.database);
    return ArchiveStore::openAtStartup(paths);
  }

  // Rows get num 100+i, second i of the same minute and h 0.5*i. ASSERT_TRUE inside this void
  // helper returns only from the helper, not from the test.
  void addRows(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(store->addMeasurement(100 + i, korsi::measurementDateText(9, 3, 9, 14, 30, i), 0.5 * i));
    }
  }

  // Read errors are reported as a non-fatal failure, and the rows read so far are still returned.
  std::vector<ArchiveRow> fileRows(const std::string& path) {
    const korsi::recordset::RowsResult read = korsi::recordset::readDataFile(path);
    EXPECT_TRUE(read.ok()) << read.error;
    return read.rows;
  }

  // Members are built in declaration order: paths needs dir, store needs paths, and commands binds
  // to *store, so this order must be kept.
  korsi::test::TempDir dir;
  korsi::archive::StorePaths paths{dir.file("korsi7.mdb"), dir.file("korsi7.mdb.backup")};
  korsi::test::LogCapture log;
  std::unique_ptr<ArchiveStore> store = openStore(paths);
  ArchiveCommands commands{*store};
};

TEST_F(Commands, TheDialogTextsAreTheSameForQt) {
  // The Qt forms list the descriptions of the Windows forms, which carry
  // their patterns in parentheses.
  const auto descriptions = [](std::string filter) {
    // Splits a Windows filter "description|pattern|description|pattern" and keeps the even pieces
    // joined by ";;"; for example "A (*.a)|*.a|B (*.b)|*.b" gives "A (*.a);;B (*.b)".
    std::string out;
    for (int part = 0; !filter.empty(); ++part) {
      const std::size_t bar = filter.find('|');
      const std::string piece = filter.substr(0, bar);
      // When no bar is left, the whole rest was the last piece and the empty filter ends the loop.
      filter = bar == std::string::npos ? "" : filter.substr(bar + 1);
      if (part % 2 == 0) out += (out.empty() ? "" : ";;") + piece;
    }
    return out;
  };
  EXPECT_EQ(descriptions(korsi::archive::kSaveDialogFilter), korsi::archive::kSaveDialogQtFilter);
  EXPECT_EQ(descriptions(korsi::archive::kOpenDialogFilter), korsi::archive::kOpenDialogQtFilter);
}

TEST_F(Commands, ClearAndDeleteOnAnEmptyTableDoNothing) {
  EXPECT_EQ(commands.clearTable(), std::nullopt);
  EXPECT_EQ(commands.deleteRow(std::nullopt), std::nullopt);
  // Deleting index 0 of an empty table is refused quietly: no error comes back, the same as with
  // no current row.
  EXPECT_EQ(commands.deleteRow(0), std::nullopt);
  EXPECT_TRUE(store->empty());
}

TEST_F(Commands, DeleteTakesTheCurrentRowAndClearTakesEveryRow) {
  addRows(4);
  // From nums 100..103, deleting index 1 leaves 100, 102, 103, so the new row 1 has num 102.
  EXPECT_EQ(commands.deleteRow(1), std::nullopt);
  ASSERT_EQ(store->rowCount(), 3u);
  EXPECT_EQ(store->row(1).num, 102);
  EXPECT_EQ(commands.clearTable(), std::nullopt);
  EXPECT_TRUE(store->empty());
  // Clear must also empty the table in the database file, not only the rows in memory.
  EXPECT_TRUE(korsi::test::tableRows(paths.database).empty());
}

// The first save asks for a name, writes the rows and returns the name as the new caption; later
// saves reuse that name without asking and return no caption.
TEST_F(Commands, FirstSaveAsksAndSetsTheCaptionLaterSavesWriteToTheSameFile) {
  addRows(2);
  const std::string first = dir.file("first.ks");
  Dialog dialog{first};
  auto outcome = commands.save(dialog.asker());
  EXPECT_TRUE(outcome.saved);
  EXPECT_EQ(outcome.caption, first);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(commands.rememberedName(), first);
  EXPECT_EQ(fileRows(first), store->rows());

  addRows(1);
  // A different answer is set to prove that the second save does not consult the dialog: shown
  // stays 1 and never.ks is not created.
  dialog.answer = dir.file("never.ks");
  outcome = commands.save(dialog.asker());
  EXPECT_TRUE(outcome.saved);
  EXPECT_EQ(outcome.caption, std::nullopt);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(fileRows(first).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(korsi::utf8Path(dir.file("never.ks"))));

  // Loading another file changes neither the name nor the caption: Save
  // still writes to the first file.
  const std::string other = dir.file("other.ks");
  // writeDataFile returns an empty string on success, and otherwise the error text.
  ASSERT_EQ(korsi::recordset::writeDataFile(other, {ArchiveRow{1, DateTime{2001, 1, 1, 0, 0, 0}, 9.0, "чужой"}}), "");
  Dialog openDialog{other};
  // A separate dialog is used for the load so the save dialog's count is unaffected.
  EXPECT_TRUE(commands.load(openDialog.asker()).loaded);
  outcome = commands.save(dialog.asker());
  EXPECT_TRUE(outcome.saved);
  EXPECT_EQ(outcome.caption, std::nullopt);
  EXPECT_EQ(dialog.shown, 1);
  // After the load, the table holds the rows of other.ks, and Save writes them to first.ks, so the
  // two files end up equal.
  EXPECT_EQ(fileRows(first), fileRows(other));
}

TEST_F(Commands, ACancelledOrFailedFirstSaveRemembersNothing) {
  addRows(1);
  // A default Dialog is cancelled: nothing is saved and no error box is produced.
  Dialog dialog;
  auto outcome = commands.save(dialog.asker());
  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(outcome.caption, std::nullopt);

  // A path below a regular file cannot be created, so this save fails with an error instead of a
  // cancel.
  writeFile(dir.file("plain"), "a file, not a folder");
  dialog.answer = dir.file("plain") + "/data.ks";
  outcome = commands.save(dialog.asker());
  EXPECT_FALSE(outcome.saved);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->caption, "Ошибка");
  // rfind with position 0 returning 0 checks that the text starts with this prefix; the cause
  // follows after the colon.
  EXPECT_EQ(outcome.error->text.rfind("Не удалось сохранить «" + *dialog.answer + "»: ", 0), 0u)
      << outcome.error->text;
  EXPECT_EQ(outcome.caption, std::nullopt);
  EXPECT_EQ(commands.rememberedName(), "");

  dialog.answer = dir.file("good.ks");
  outcome = commands.save(dialog.asker());
  EXPECT_TRUE(outcome.saved);
  // Three askings: since neither the cancelled save nor the failed save remembered a name, each of
  // the three saves had to ask.
  EXPECT_EQ(dialog.shown, 3);
  EXPECT_EQ(commands.rememberedName(), dir.file("good.ks"));
}

TEST_F(Commands, ANameWithoutExtensionGetsKs) {
  addRows(1);
  // The folder's dot must not count as an extension, so "v1.2/data" still has none and gets ".ks".
  std::filesystem::create_directory(korsi::utf8Path(dir.file("v1.2")));
  Dialog dialog{dir.file("v1.2") + "/data"};
  const auto outcome = commands.save(dialog.asker());
  EXPECT_EQ(outcome.caption, dir.file("v1.2") + "/data.ks");
  EXPECT_TRUE(std::filesystem::exists(korsi::utf8Path(dir.file("v1.2") + "/data.ks")));
  EXPECT_EQ(korsi::archive::withDefaultSuffix("data.xml"), "data.xml");
  // A backslash also separates folders when the suffix is decided, so the dot in "a.b" is ignored
  // here too.
  EXPECT_EQ(korsi::archive::withDefaultSuffix("C:\\a.b\\data"), "C:\\a.b\\data.ks");
}

TEST_F(Commands, ASaveIntoAnUnwritablePlaceLeavesTheOldFileWhole) {
  addRows(2);
  const std::string path = dir.file("kept.ks");
  Dialog dialog{path};
  ASSERT_TRUE(commands.save(dialog.asker()).saved);
  const std::string before = readFile(path);

  addRows(3);
  // The save is made to fail by putting a folder at path + ".tmp"; the check then shows that the
  // earlier file is byte for byte unchanged.
  std::filesystem::create_directory(korsi::utf8Path(path + ".tmp"));  // root ignores permissions; a folder blocks the write
  const auto outcome = commands.save(dialog.asker());
  EXPECT_FALSE(outcome.saved);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->caption, "Ошибка");
  EXPECT_EQ(readFile(path), before);
}

// Parameterised by the file name, which picks the format through formatForFileName.
class CommandsRoundTrip : public Commands, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommandsRoundTrip, SavedRowsLoadBackIntoTheTable) {
  // 255 Cyrillic letters fill the 255-unit note limit. wide255 is "a" plus 127 four-byte
  // sequences; at two UTF-16 units each (see NotesLongerThan255UnitsAreRefused) that is 1 + 254 =
  // 255 units.
  std::string note255;
  for (int i = 0; i < 255; ++i) note255 += "Ж";
  std::string wide255 = "a";
  for (int i = 0; i < 127; ++i) wide255 += "\xF0\x9F\x98\x80";
  const std::vector<ArchiveRow> rows = {
      ArchiveRow{300, DateTime{2009, 3, 9, 14, 30, 5}, 1.0, {}},
      ArchiveRow{INT32_MIN, DateTime{2009, 3, 9, 0, 0, 0}, 0.0, ""},
      ArchiveRow{INT32_MAX, DateTime{2099, 12, 31, 23, 59, 59}, 1e-3, note255},
      ArchiveRow{65535, DateTime{2000, 1, 1, 0, 0, 0}, static_cast<double>(0.2f), wide255},
      ArchiveRow{-7, DateTime{2009, 3, 9, 6, 22, 5}, -1.5, "Кириллица 'и' \"знаки\" <&>"},
      ArchiveRow{-7, DateTime{2009, 3, 9, 6, 22, 5}, -1.5, "Кириллица 'и' \"знаки\" <&>"},
  };
  // The rows cover an empty optional field, an empty versus an absent note, both int32 limits, a
  // double rounded from float and two identical rows. All of them must come back unchanged.
  for (const ArchiveRow& row : rows) ASSERT_TRUE(store->appendRow(row));

  const std::string path = dir.file(GetParam());
  Dialog dialog{path};
  ASSERT_TRUE(commands.save(dialog.asker()).saved);
  // Computed from the name, so the header check follows whatever format the name selects,
  // including for "ROWS.XML".
  const bool xml = korsi::recordset::formatForFileName(path) == korsi::recordset::DataFormat::Xml;
  EXPECT_EQ(readFile(path).rfind(xml ? "<xml " : "\x01\x07TG!", 0), 0u);

  ASSERT_EQ(commands.clearTable(), std::nullopt);
  // The same dialog is reused, so the load opens the file that was just saved.
  const auto loaded = commands.load(dialog.asker());
  EXPECT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.error, std::nullopt);
  EXPECT_EQ(store->rows(), rows);
  // After a load, the store works on the loaded rows instead of the database.
  EXPECT_EQ(store->backend(), Backend::DataFile);
}

INSTANTIATE_TEST_SUITE_P(Names, CommandsRoundTrip, ::testing::Values("rows.ks", "rows.xml", "ROWS.XML"));

// One unreadable input: a label for failure messages, the file name inside the temporary folder,
// and a function that creates the bad file at a full path.
struct BadFile {
  const char* name;
  std::string fileName;
  void (*make)(const std::string& path);
};

TEST_F(Commands, AFailedLoadLeavesTheTableWithItsRowsAndBackEnd) {
  addRows(2);
  const std::vector<ArchiveRow> before = store->rows();
  // own.ks holds the table encoded as ADTG; the "truncated" case reads it to cut off its end.
  const std::string own = korsi::recordset::encodeDataFile(korsi::recordset::DataFormat::Adtg, before);
  writeFile(dir.file("own.ks"), own);
  const std::vector<BadFile> cases = {
      {"missing", "missing.ks", [](const std::string&) {}},
      {"empty", "empty.ks", [](const std::string& p) { writeFile(p, ""); }},
      {"truncated", "truncated.ks",
       [](const std::string& p) {
         // The folder is taken as everything before the last '/', the same folder dir.file used.
         const std::string bytes = readFile(p.substr(0, p.rfind('/')) + "/own.ks");
         // Dropping the last three bytes leaves an ADTG stream that ends early.
         writeFile(p, bytes.substr(0, bytes.size() - 3));
       }},
      {"foreign text", "letter.ks", [](const std::string& p) { writeFile(p, "Dear user,\n"); }},
      {"another table", "publishers.ks",
       [](const std::string& p) { writeFile(p, readFile(KORSI_TEST_DATA_DIR "/adtg-ms-example-4.5.bin")); }},
      {"broken xml", "broken.xml", [](const std::string& p) { writeFile(p, "<xml><rs:data>"); }},
      {"folder", "folder.ks", [](const std::string& p) { std::filesystem::create_directory(korsi::utf8Path(p)); }},
  };
  // All cases run against the same store, so each failed load must leave the rows and back end
  // exactly as the case before found them.
  for (const BadFile& c : cases) {
    const std::string path = dir.file(c.fileName);
    c.make(path);
    Dialog dialog{path};
    const auto outcome = commands.load(dialog.asker());
    EXPECT_FALSE(outcome.loaded) << c.name;
    ASSERT_TRUE(outcome.error) << c.name;
    EXPECT_EQ(outcome.error->caption, "Ошибка") << c.name;
    EXPECT_EQ(outcome.error->text.rfind("Не удалось открыть «" + path + "»: ", 0), 0u) << outcome.error->text;
    EXPECT_EQ(store->rows(), before) << c.name;
    EXPECT_EQ(store->backend(), Backend::Database) << c.name;
  }
  // The database is still the table's back end.
  addRows(1);
  // Two rows were added at the start and one here, and all three are in the database file, which
  // shows the store still writes there.
  EXPECT_EQ(korsi::test::tableRows(paths.database).size(), 3u);
  // A cancelled dialog does nothing.
  Dialog cancelled;
  // A cancel is not an error: nothing is loaded and no box is returned.
  const auto outcome = commands.load(cancelled.asker());
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.error, std::nullopt);
}

}  // namespace
