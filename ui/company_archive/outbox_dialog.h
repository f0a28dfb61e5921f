#pragma once
// The window "Очередь на отправку": the jobs of the outbox, each with the
// server's refusal when it refused the job; a refused job is taken out after
// the user says so in a question ("Убрать из очереди"). A waiting job cannot
// be taken out here: it will be sent.

#include <QDialog>
#include <string>
#include <vector>

#include "company_archive/archive_outbox.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace korsi {

class OutboxDialog : public QDialog {
  Q_OBJECT

 public:
  OutboxDialog(std::string outboxPath, QWidget* parent = nullptr);

  // Reads the outbox again.
  void showEntries();
  // Asks, then takes the selected refused job out.
  void dropSelected();
  const std::vector<company::OutboxEntry>& entries() const noexcept { return entries_; }

  QTableWidget* const EntriesTable;
  QPushButton* const DropButton;
  QLabel* const MessageLabel;

 signals:
  void outboxChanged();

 private:
  const company::OutboxEntry* selected() const;

  std::string outboxPath_;
  std::vector<company::OutboxEntry> entries_;
};

}  // namespace korsi
