/*
 * Creates an empty archive database under a ".tmp" name and renames it into place, so the final
 * path never holds a half-made file. provideBackup does this only when nothing is found at the
 * path. Both return an empty text on success, otherwise a message.
 */
#include "storage/archive/archive_schema.h"

#include <filesystem>
#include <system_error>

#include "services/utf8_path.h"
#include "storage/archive/sqlite.h"

namespace korsi::archive {

std::string createArchiveDatabase(const std::string& path) {
  const std::string temporary = path + ".tmp";
  std::error_code ec;
  // A leftover temporary file is removed first; an error here is ignored.
  std::filesystem::remove(utf8Path(temporary), ec);
  std::string error;
  {
    sqlite::Connection db = sqlite::open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    // A rollback journal, so that the file is the whole database and can be copied alone.
    if (!db || !sqlite::exec(db.get(), "PRAGMA journal_mode=DELETE", error) ||
        !sqlite::exec(db.get(), kCreateTableSql, error)) {
      // The connection closes before the file is removed.
      db.reset();
      std::filesystem::remove(utf8Path(temporary), ec);
      return "Не удалось создать базу данных " + path + ": " + error;
    }
  }
  // The connection closed at the end of the block above, so the file is complete before it takes
  // the final name.
  std::filesystem::rename(utf8Path(temporary), utf8Path(path), ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(utf8Path(temporary), ignored);
    return "Не удалось создать базу данных " + path + ": " + ec.message();
  }
  return {};
}

std::string provideBackup(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(utf8Path(path), ec)) return {};
  return createArchiveDatabase(path);
}

}  // namespace korsi::archive
