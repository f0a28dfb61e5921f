/*
 * Ties the archive store to the main window's grid and to its table commands. The constructor puts
 * a table model over the store, binds it to the window, builds grid editing over both and connects
 * the clear, delete-row, save and load actions. Save and load go through ArchiveCommands, which
 * get the file dialogs as callbacks and return errors as values, shown here in a modal box.
 * Commands that change rows do nothing while the window reports the table locked.
 */
#include "ui/main_window/archive_actions.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <algorithm>
#include <optional>
#include <utility>

#include "services/logs.h"
#include "storage/archive/archive_schema.h"
#include "ui/archive/archive_table_model.h"
#include "ui/main_window/archive_grid_editing.h"
#include "ui/main_window/main_window.h"
#include "ui/dialogs/dialog_fit.h"
#include "ui/dialogs/file_names.h"

namespace korsi {

namespace {

// Turned on once the table holds a row.
constexpr std::string_view kSaveCommands[] = {"ToolButton2", "N6"};
// Turned on after a successful load: the save commands plus the export command.
constexpr std::string_view kLoadEnables[] = {"ToolButton2", "N6", "Excel1"};

// Returns nullopt when the dialog is cancelled or accepted with nothing chosen, so callers take
// both as a cancel.
std::optional<std::string> askFileName(QWidget* parent, const char* objectName, QFileDialog::AcceptMode mode,
                                       const char* filter) {
  QFileDialog dialog(parent, QString(), QString(), QString::fromUtf8(filter));
  dialog.setObjectName(QString::fromUtf8(objectName));
  dialog.setAcceptMode(mode);
  // Saving may name a file that does not exist yet; opening takes exactly one existing file.
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromUtf8(archive::kDefaultSuffix));
  dialog.selectFile(QString::fromUtf8(archive::kDialogInitialFileName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return pathText(chosen.front());
}

}  // namespace

FileDialogs programFileDialogs(QWidget* parent) {
  // The QPointer turns null if the parent is destroyed before a dialog is asked for, and the
  // dialog then opens with no parent.
  QPointer<QWidget> owner(parent);
  return FileDialogs{
      [owner] {
        return askFileName(owner, "SaveDialog1", QFileDialog::AcceptSave, archive::kSaveDialogQtFilter);
      },
      [owner] {
        return askFileName(owner, "OpenDialog1", QFileDialog::AcceptOpen, archive::kOpenDialogQtFilter);
      },
  };
}

std::unique_ptr<archive::ArchiveStore> openArchiveAtStartup(const archive::StorePaths& paths) {
  // Without a backup a broken database could not be restored.
  const std::string error = archive::provideBackup(paths.backup);
  // A failed backup is only logged; the store is still opened.
  if (!error.empty()) LOG_ERR(error);
  return archive::ArchiveStore::openAtStartup(paths);
}

ArchiveActions::ArchiveActions(archive::ArchiveStore& table, TMainForm& window, FileDialogs dialogs)
    : table_(table),
      window_(window),
      dialogs_(std::move(dialogs)),
      commands_(table),
      model_(std::make_unique<ui::ArchiveTableModel>(table)) {
  // The grid is bound to the model before GridEditing is built over both.
  window_.setArchiveModel(model_.get());
  editing_ = std::make_unique<GridEditing>(table_, *model_, window_);
  connect(model_.get(), &QAbstractItemModel::rowsInserted, this, &ArchiveActions::offerSaveWhenRows);
  // A new row of the grid joins the table when its first cell is filled.
  connect(model_.get(), &QAbstractItemModel::dataChanged, this, &ArchiveActions::offerSaveWhenRows);
  // A table restored from the backup may start with rows.
  offerSaveWhenRows();

  // Each command below has a menu item and a toolbar button, both calling the same slot.
  connect(window_.command("N23"), &QAction::triggered, this, &ArchiveActions::clearTable);
  connect(window_.command("N22"), &QAction::triggered, this, &ArchiveActions::deleteRow);
  for (const char* name : {"N6", "ToolButton2"}) {
    connect(window_.command(name), &QAction::triggered, this, &ArchiveActions::save);
  }
  for (const char* name : {"N8", "ToolButton1"}) {
    connect(window_.command(name), &QAction::triggered, this, &ArchiveActions::load);
  }
}

// Editing goes first, as it refers to the model and the window; the window is then unbound so its
// grid does not keep a model that is destroyed with this object.
ArchiveActions::~ArchiveActions() {
  editing_.reset();
  window_.setArchiveModel(nullptr);
}

bool ArchiveActions::addMeasurement(std::int32_t num, std::string_view dateText, double h) {
  const bool added = table_.addMeasurement(num, dateText, h);
  // The first measurement added this way turns on saving and shows the grid.
  offerSaveWhenRows();
  return added;
}

// Nothing is turned off again here when the table empties.
void ArchiveActions::offerSaveWhenRows() {
  if (table_.empty()) return;
  window_.setCommandsEnabled(kSaveCommands, true);
  window_.showGrid();
  // As the table's cursor, the grid's stands on a row whenever there are rows.
  if (!window_.grid()->currentIndex().isValid()) setCurrentRow(0);
}

void ArchiveActions::setCurrentRow(std::optional<std::size_t> row) {
  QTableView* grid = window_.grid();
  if (!row) {
    grid->setCurrentIndex({});
    return;
  }
  // With no current cell the column is -1, so max makes it 0.
  const int column = std::max(grid->currentIndex().column(), 0);
  grid->setCurrentIndex(grid->model()->index(static_cast<int>(*row), column));
}

void ArchiveActions::clearTable() {
  // A click queued before a reading took the table: refused, not run late.
  if (window_.tableLocked()) return;
  // clearForReading skips this lock check.
  clearForReading();
}

void ArchiveActions::clearForReading() {
  if (const auto error = commands_.clearTable()) showError(*error);
}

void ArchiveActions::deleteRow() {
  if (window_.tableLocked()) return;
  const QModelIndex current = window_.grid()->currentIndex();
  if (!current.isValid()) return;  // an empty table has no current row
  // The unsaved new row is only dropped from the model; the store is not asked.
  if (model_->newRow() == current.row()) {
    model_->dropNewRow();  // not in the table yet
    return;
  }
  const auto row = static_cast<std::size_t>(current.row());
  // On an error the cursor stays where it was.
  if (const auto error = commands_.deleteRow(row)) {
    showError(*error);
    return;
  }
  // The cursor goes where archive::rowAfterDelete puts it, given the row count left after the
  // delete.
  setCurrentRow(archive::rowAfterDelete(row, table_.rowCount()));
}

void ArchiveActions::save() {
  // The note being typed belongs to what the user saves.
  window_.commitGridEdit();
  const archive::ArchiveCommands::SaveOutcome outcome = commands_.save(dialogs_.save);
  // The caption and the error are separate: a title can change and an error still be shown.
  if (outcome.caption) window_.setWindowTitle(shownPath(*outcome.caption));
  if (outcome.error) showError(*outcome.error);
}

void ArchiveActions::load() {
  // A file's rows must never mix with a reading's.
  if (window_.tableLocked()) return;
  const archive::ArchiveCommands::LoadOutcome outcome = commands_.load(dialogs_.open);
  // An error is shown even when rows were loaded.
  if (outcome.error) showError(*outcome.error);
  if (!outcome.loaded) return;
  window_.showGrid();
  window_.setCommandsEnabled(kLoadEnables, true);
  // An empty file leaves the grid with no current row.
  setCurrentRow(table_.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

void ArchiveActions::showError(const archive::CommandError& error) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(error.caption), QString::fromStdString(error.text),
                  QMessageBox::Ok);
  fitTitle(box);
  box.exec();
}

}  // namespace korsi
