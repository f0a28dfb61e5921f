/*
 * Carries out the archive table's commands on an ArchiveStore and turns each failure into a
 * CommandError: a fixed headline, then the store's or the file's cause. Save and open take the
 * dialog as a function, so the window only shows what comes back. Save keeps the first name it
 * wrote successfully and writes there from then on without asking.
 */
#include "storage/archive/archive_commands.h"

#include <exception>
#include <utility>

#include "services/failure_cause.h"
#include "storage/recordset/data_file.h"

namespace korsi::archive {

std::string withDefaultSuffix(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Only the part after the last slash or backslash is searched for a dot: "dir.v2/data" becomes
  // "dir.v2/data.ks", "data.old" stays, and a name ending in a separator is returned unchanged.
  if (fileName.find('.', nameStart) != std::string::npos || nameStart == fileName.size()) return fileName;
  return fileName + "." + kDefaultSuffix;
}

std::optional<std::size_t> rowAfterDelete(std::size_t removedRow, std::size_t rowCountAfter) {
  if (rowCountAfter == 0) return std::nullopt;
  // Example: row 1 removed with 3 left gives 1, the row that followed; row 3 removed with 3 left
  // gives 2, the new last row.
  return removedRow < rowCountAfter ? removedRow : rowCountAfter - 1;
}

std::optional<CommandError> ArchiveCommands::clearTable() {
  if (store_.clear()) return std::nullopt;
  return CommandError{std::string(kClearFailedText) + "\n" + store_.lastError()};
}

std::optional<CommandError> ArchiveCommands::deleteRow(std::optional<std::size_t> currentRow) {
  // No cursor, or one past the table, removes nothing and shows no box.
  if (!currentRow || *currentRow >= store_.rowCount()) return std::nullopt;
  if (store_.removeRow(*currentRow)) return std::nullopt;
  return CommandError{std::string(kDeleteFailedText) + "\n" + store_.lastError()};
}

std::optional<CommandError> ArchiveCommands::deleteRows(const std::vector<std::size_t>& rows) {
  if (store_.removeRows(rows)) return std::nullopt;
  return CommandError{std::string(rows.size() == 1 ? kDeleteFailedText : kDeleteRowsFailedText) + "\n" +
                      store_.lastError()};
}

namespace {

// The box text of a failed save or open: what failed, the file, the cause.
CommandError fileError(const char* what, const std::string& fileName, const std::string& cause) {
  return CommandError{std::string(what) + " «" + fileName + "»: " + cause};
}

}  // namespace

std::optional<CommandError> ArchiveCommands::writeTo(const std::string& fileName) {
  std::string error;
  try {
    error = recordset::writeDataFile(fileName, store_.rows());
  } catch (const std::exception& thrown) {
    error = failureCause(thrown);
  }
  if (error.empty()) return std::nullopt;
  return fileError(kSaveFailedText, fileName, error);
}

ArchiveCommands::SaveOutcome ArchiveCommands::save(const AskFileName& askSaveDialog) {
  SaveOutcome outcome;
  // With a remembered name the caption stays unset, so the window's title does not change.
  if (!rememberedName_.empty()) {
    outcome.error = writeTo(rememberedName_);
    outcome.saved = !outcome.error;
    return outcome;
  }
  const std::optional<std::string> chosen = askSaveDialog();
  // An empty name counts as a cancel: the outcome keeps its defaults, not saved and no error.
  if (!chosen || chosen->empty()) return outcome;
  const std::string fileName = withDefaultSuffix(*chosen);
  outcome.error = writeTo(fileName);
  if (outcome.error) return outcome;
  rememberedName_ = fileName;
  outcome.saved = true;
  outcome.caption = fileName;
  return outcome;
}

ArchiveCommands::LoadOutcome ArchiveCommands::load(const AskFileName& askOpenDialog) {
  LoadOutcome outcome;
  const std::optional<std::string> chosen = askOpenDialog();
  if (!chosen || chosen->empty()) return outcome;
  recordset::RowsResult read;
  try {
    read = recordset::readDataFile(*chosen);
  } catch (const std::exception& thrown) {
    // The result is reset first, so no rows read before the throw are kept beside the error.
    read = {};
    read.error = failureCause(thrown);
  }
  // A file that cannot be read leaves the table as it was.
  if (!read.ok()) {
    outcome.error = fileError(kLoadFailedText, *chosen, read.error);
    return outcome;
  }
  // The file was read but the store could not take its rows: the store's own error is shown under
  // the open headline.
  if (!store_.replaceWithFileRows(std::move(read.rows))) {
    outcome.error = fileError(kLoadFailedText, *chosen, store_.lastError());
    return outcome;
  }
  outcome.loaded = true;
  return outcome;
}

}  // namespace korsi::archive
