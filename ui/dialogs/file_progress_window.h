#pragma once
// The window shown while a file is read on a thread of its own: what is
// being read, a busy bar and "Отмена". It is modal, so nothing else is
// started meanwhile, and the window thread goes on drawing and answering.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korsi {

class FileProgressWindow : public QDialog {
  Q_OBJECT

 public:
  FileProgressWindow(const QString& title, const QString& text, QWidget* parent = nullptr);

  // The reading has ended: the window goes, and exec() returns Accepted.
  void finish() { accept(); }

  QLabel* const TextLabel;
  QProgressBar* const BusyBar;
  QPushButton* const CancelButton;  // "Отмена": exec() returns Rejected, as the frame's close does
};

}  // namespace korsi
