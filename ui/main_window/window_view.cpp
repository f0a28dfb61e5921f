/*
 * Carries the worker's view calls into the desktop windows. Progress calls go to the progress
 * window, command groups and the status text to the main window's actions and status bar, and rows
 * to the archive actions. Messages become modal boxes, and the end of the program goes to the
 * callback given at construction. Disabling the reading commands also locks the archive table, so
 * that the window's own table commands stay away while a reading fills it.
 */
#include "ui/main_window/window_view.h"

#include <QMessageBox>
#include <utility>

#include "instrument/meash_date.h"
#include "storage/archive/archive_store.h"
#include "ui/archive/archive_table_model.h"
#include "ui/main_window/archive_actions.h"
#include "ui/main_window/command_groups.h"
#include "ui/main_window/main_window.h"
#include "ui/dialogs/progress_window.h"
#include "ui/dialogs/dialog_fit.h"

namespace korsi {

WindowView::WindowView(TMainForm& window, TProgressForm& progress, ArchiveActions& archive, EndProgram endProgram)
    : window_(window), progress_(progress), archive_(archive), endProgram_(std::move(endProgram)) {}

void WindowView::showProgress() { progress_.showProgress(); }

void WindowView::setProgress(int percent) { progress_.setProgress(percent); }

void WindowView::closeProgress() { progress_.closeIfShowing(); }

void WindowView::setCommandsEnabled(CommandGroup group, bool enabled) {
  window_.setCommandsEnabled(commandNames(group), enabled);
  // The reading's table is the reading's alone until it ends.
  if (group == CommandGroup::Reading) window_.setTableLocked(!enabled);
}

void WindowView::setStatusText(const std::string& text) { window_.setStatusText(QString::fromStdString(text)); }

void WindowView::setCaption(const std::string& text) { window_.setWindowTitle(QString::fromStdString(text)); }

void WindowView::clearRows() { archive_.clearForReading(); }

void WindowView::addRow(const Meash& meash) {
  // The measurement's date becomes text through meashDateText, and h is widened to double.
  archive_.addMeasurement(meash.num, meashDateText(meash), static_cast<double>(meash.h));
}

void WindowView::addRows(const std::vector<Meash>& meashs) {
  // The rows that came while this thread was busy reach the file together.
  struct Appending {
    // beginAppending runs on construction and endAppending on destruction, so the pair stays
    // balanced even when addRow throws; copying is deleted so that endAppending cannot run twice.
    explicit Appending(archive::ArchiveStore& table) : table(table) { table.beginAppending(); }
    ~Appending() { table.endAppending(); }
    Appending(const Appending&) = delete;
    Appending& operator=(const Appending&) = delete;
    archive::ArchiveStore& table;
  } appending(archive_.model().store());
  for (const Meash& meash : meashs) addRow(meash);
}

void WindowView::showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  // Only MessageIcon::Error shows the critical icon; any other icon shows none.
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
  fitTitle(box);
  box.exec();
}

void WindowView::endProgram(int exitStatus) {
  // With an empty callback, ending the program does nothing here.
  if (endProgram_) endProgram_(exitStatus);
}

}  // namespace korsi
