/*
 * Exports the archive table to a spreadsheet file. The window's export menu item and toolbar
 * button both trigger exportTable, which stores a pending cell edit, refuses an empty table, asks
 * for a path through the file-name callback it was given, reads the grid's column titles and
 * writes the workbook under a busy cursor. A failure, whether returned as a reason text or thrown,
 * ends in one error message naming the file. programExportDialog supplies a save dialog as that
 * callback.
 */
#include "ui/main_window/spreadsheet_export.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTableView>
#include <algorithm>
#include <array>

#include "services/error_box.h"
#include "services/failure_cause.h"
#include "ui/dialogs/busy_cursor.h"
#include "ui/dialogs/error_message.h"
#include "ui/dialogs/file_names.h"
#include "storage/export/archive_workbook.h"
#include "ui/main_window/main_window.h"

namespace korsi {

// The file name fills %1 and the reason goes on a second line.
QString exportFailedText(const QString& fileName, const QString& reason) {
  return QStringLiteral("Не удалось сохранить таблицу в файл «%1».\n%2").arg(fileName, reason);
}

archive::ArchiveCommands::AskFileName programExportDialog(QWidget* parent) {
  // QPointer turns null if the parent widget is destroyed before the callback runs, so the dialog
  // then opens without a parent.
  QPointer<QWidget> owner(parent);
  return [owner]() -> std::optional<std::string> {
    QFileDialog dialog(owner, QString(), QString(), QString::fromUtf8(kExportDialogQtFilter));
    dialog.setObjectName(QStringLiteral("SaveDialog2"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromUtf8(kExportDefaultSuffix));
    // The default suffix is added when the typed name has none, so the initial name and a bare
    // typed name both end up with the export extension.
    dialog.selectFile(QString::fromUtf8(kExportInitialFileName));
    // Cancel, or an accepted dialog with no selection, yields nullopt, which exportTable takes as
    // the user giving up, with no message.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return pathText(chosen.front());
  };
}

SpreadsheetExport::SpreadsheetExport(const archive::ArchiveStore& table, TMainForm& window,
                                     archive::ArchiveCommands::AskFileName askFileName)
    : table_(table), window_(window), askFileName_(std::move(askFileName)) {
  for (const char* name : {"Excel1", "ToolButton13"}) {
    connect(window_.command(name), &QAction::triggered, this, &SpreadsheetExport::exportTable);
  }
}

void SpreadsheetExport::exportTable() {
  // A value being typed into a cell belongs to what is exported.
  window_.commitGridEdit();
  // The emptiness check comes after the commit, so the table is judged with the typed value
  // already stored.
  if (table_.empty()) {
    showErrorMessage(QString::fromUtf8(kNoExportDataText));
    return;
  }
  const std::optional<std::string> path = askFileName_();
  if (!path) return;

  QTableView* grid = window_.grid();
  // The titles come from the grid's model, so the file carries the same four column titles the
  // grid shows.
  std::array<std::string, 4> titles;
  for (std::size_t column = 0; column < titles.size(); ++column) {
    titles[column] =
        grid->model()->headerData(static_cast<int>(column), Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
  }
  std::string reason;
  {
    // The busy cursor lives only in this block, so it is gone before any error box appears.
    const BusyCursor busy;
    try {
      reason = writeArchiveWorkbook(*path, titles, table_.rows());
    } catch (const std::exception& thrown) {
      reason = failureCause(thrown);
    }
  }
  if (!reason.empty()) {
    showErrorMessage(exportFailedText(shownPath(*path), QString::fromStdString(reason)));
    return;
  }
  // currentIndex() has column -1 when no cell is current; the max turns that into column 0.
  const int column = std::max(grid->currentIndex().column(), 0);
  grid->setCurrentIndex(grid->model()->index(0, column));
}

}  // namespace korsi
