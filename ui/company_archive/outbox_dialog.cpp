/*
 * Lists the outbox's entries in a read-only table and lets the user take a refused one out.
 * showEntries opens the outbox at outboxPath_ on every call, copies its entries into entries_ and
 * fills one row per entry in the same order, so a row index is an index into entries_; selected()
 * relies on that. dropSelected asks first, opens the outbox again, drops the entry by its sequence
 * number, reads the list again and emits outboxChanged. Refused entries are drawn in dark red with
 * the server's reply; waiting ones say that they wait.
 */
#include "ui/company_archive/outbox_dialog.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/company_archive/shown_cells.h"

namespace korsi {

namespace {

namespace co = korsi::company;

}  // namespace

OutboxDialog::OutboxDialog(std::string outboxPath, QWidget* parent)
    : QDialog(parent),
      EntriesTable(new QTableWidget(this)),
      DropButton(new QPushButton(QStringLiteral("Убрать из очереди"), this)),
      MessageLabel(new QLabel(this)),
      outboxPath_(std::move(outboxPath)) {
  setObjectName(QStringLiteral("OutboxDialog"));
  setWindowTitle(QStringLiteral("Очередь на отправку"));
  EntriesTable->setObjectName(QStringLiteral("EntriesTable"));
  const QStringList columns{QStringLiteral("№"), QStringLiteral("Объект"), QStringLiteral("Проверка"),
                            QStringLiteral("Поставлена"), QStringLiteral("Ответ сервера")};
  EntriesTable->setColumnCount(static_cast<int>(columns.size()));
  EntriesTable->setHorizontalHeaderLabels(columns);
  EntriesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  EntriesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  EntriesTable->setSelectionMode(QAbstractItemView::SingleSelection);
  EntriesTable->verticalHeader()->hide();
  EntriesTable->horizontalHeader()->setStretchLastSection(true);
  DropButton->setObjectName(QStringLiteral("DropButton"));
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  // Plain text, so an error from the outbox or a refusal from the server is never read as rich
  // text.
  MessageLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setWordWrap(true);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DropButton);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(EntriesTable, 1);
  layout->addWidget(MessageLabel);
  layout->addLayout(buttons);
  resize(900, 360);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(DropButton, &QPushButton::clicked, this, &OutboxDialog::dropSelected);
  // Checked again on every selection change and after every reread, so the button is enabled only
  // while the selected row is a refused entry.
  connect(EntriesTable, &QTableWidget::itemSelectionChanged, this,
          [this] { DropButton->setEnabled(selected() != nullptr && selected()->refused()); });
  showEntries();
}

void OutboxDialog::showEntries() {
  std::string error;
  // A failed open or a failed read leaves `all` empty and `error` set: the table is emptied and
  // the label shows the error in place of the counts.
  const auto box = co::Outbox::open(outboxPath_, &error);
  const auto all = box ? box->entries(&error) : std::nullopt;
  entries_ = all.value_or(std::vector<co::OutboxEntry>{});
  EntriesTable->setRowCount(static_cast<int>(entries_.size()));
  std::size_t refused = 0;
  for (std::size_t r = 0; r < entries_.size(); ++r) {
    const co::OutboxEntry& e = entries_[r];
    // refused() adds 0 or 1; for example, three entries of which one was refused give "В очереди:
    // 3, из них отвергнуты сервером: 1".
    refused += e.refused();
    const QString cells[] = {QString::number(e.seq), shownCell(e.object), shownCell(e.jobId), shownTime(e.queuedAt),
                             e.refused() ? shownCell(e.lastError) : QStringLiteral("ждёт отправки")};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (e.refused()) item->setForeground(QColor(0xa0, 0, 0));
      // The server's words are long: whole in the tool tip, never as markup.
      if (c == 4) item->setToolTip(QStringLiteral("<qt>") + cells[c].toHtmlEscaped() + QStringLiteral("</qt>"));
      EntriesTable->setItem(static_cast<int>(r), c, item);
    }
  }
  EntriesTable->resizeColumnsToContents();
  // The rows were just rebuilt, so the button follows whatever row is now selected, if any.
  DropButton->setEnabled(selected() != nullptr && selected()->refused());
  MessageLabel->setText(
      all ? QStringLiteral("В очереди: %1, из них отвергнуты сервером: %2. Отвергнутую проверку сервер больше не "
                           "получает; опубликуйте её снова, чтобы отправить ещё раз.")
                .arg(entries_.size())
                .arg(refused)
          : QString::fromStdString(error));
}

const co::OutboxEntry* OutboxDialog::selected() const {
  const int row = EntriesTable->currentRow();
  // A current row alone is not enough: Qt can keep a current row while nothing is selected, so the
  // first cell's selection is checked as well.
  if (row < 0 || row >= static_cast<int>(entries_.size()) || !EntriesTable->item(row, 0)->isSelected()) {
    return nullptr;
  }
  return &entries_[static_cast<std::size_t>(row)];
}

void OutboxDialog::dropSelected() {
  const co::OutboxEntry* e = selected();
  // Checked here as well as by the button's state, because the method is public and can be called
  // whatever the button shows; a waiting entry is never dropped.
  if (e == nullptr || !e->refused()) return;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Убрать из очереди"),
                  QStringLiteral("Убрать из очереди проверку «%1»?\nСервер её отверг: %2\nФайл проверки остаётся у "
                                 "вас; опубликовать её снова можно в любой момент.")
                      .arg(shownCell(e->object), shownCell(e->lastError)),
                  QMessageBox::Yes | QMessageBox::No, this);
  // The object and the reply come from the server, so plain text keeps them from being read as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Убрать"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Отмена"));
  // With No as both the default and the Escape button, Enter or Escape keeps the entry.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  if (box.clickedButton() != box.button(QMessageBox::Yes)) return;
  // The number is taken before showEntries replaces entries_, which leaves `e` pointing at storage
  // that is gone.
  const std::string target = std::to_string(e->seq);
  std::string error;
  const auto outbox = co::Outbox::open(outboxPath_, &error);
  // When the outbox does not open, its error becomes the refusal, so both kinds of failure end up
  // in the message label.
  const co::Dropped dropped = outbox ? outbox->drop(target) : co::Dropped{{}, error};
  showEntries();
  // Set after showEntries, which would otherwise overwrite the message with the counts.
  if (!dropped.refusal.empty()) MessageLabel->setText(shownCell(dropped.refusal));
  // Emitted after a refusal too, so the owner counts the outbox again in every case.
  emit outboxChanged();
}

}  // namespace korsi
