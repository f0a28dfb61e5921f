/*
 * Keeps the job's deviations in deviations_ and mirrors them in a grid that the user edits in
 * place. showRows rebuilds every row from the vector; takeCell writes one edited cell back into
 * the vector and puts the kept value back into the cell. Both set showing_ while they touch items,
 * because every setItem or setData raises cellChanged, which would otherwise come back into
 * takeCell. Adding, removing and editing a cell emit changed; setDeviations does not.
 */
#include "ui/inspection/deviations_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korsi {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

DeviationsTable::DeviationsTable(std::function<QString()> chosenArea, QWidget* parent)
    : QWidget(parent),
      Table(new QTableWidget(this)),
      AddButton(new QPushButton(QStringLiteral("Добавить отступление"), this)),
      RemoveButton(new QPushButton(QStringLiteral("Удалить отступление"), this)),
      chosenArea_(std::move(chosenArea)) {
  setObjectName(QStringLiteral("DeviationsTable"));
  Table->setObjectName(QStringLiteral("DeviationsGrid"));
  AddButton->setObjectName(QStringLiteral("AddDeviationButton"));
  RemoveButton->setObjectName(QStringLiteral("RemoveDeviationButton"));
  Table->setColumnCount(ColumnCount);
  Table->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Зона"), QStringLiteral("Что обнаружено"),
                                    QStringLiteral("Что сделано"), QStringLiteral("Закрыто")});
  Table->verticalHeader()->hide();
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Besides a double click and the platform's edit key, any key typed on the current cell begins
  // editing it.
  Table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  QHeaderView* columns = Table->horizontalHeader();
  columns->setSectionResizeMode(Number, QHeaderView::ResizeToContents);
  columns->setSectionResizeMode(Area, QHeaderView::Interactive);
  columns->setSectionResizeMode(Found, QHeaderView::Stretch);
  columns->setSectionResizeMode(Action, QHeaderView::Stretch);
  columns->setSectionResizeMode(Closed, QHeaderView::ResizeToContents);
  Table->setColumnWidth(Area, 110);
  Table->setMinimumHeight(90);

  connect(AddButton, &QPushButton::clicked, this, &DeviationsTable::addDeviation);
  // Uses the current row, not the selection; removeDeviation ignores -1 when no row is current.
  connect(RemoveButton, &QPushButton::clicked, this, [this] { removeDeviation(Table->currentRow()); });
  connect(Table, &QTableWidget::cellChanged, this, &DeviationsTable::takeCell);
  connect(Table, &QTableWidget::itemSelectionChanged, this,
          [this] { RemoveButton->setEnabled(!Table->selectedItems().isEmpty()); });
  // Disabled until the first selection.
  RemoveButton->setEnabled(false);

  auto* title = new QLabel(QStringLiteral("Отступления"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(title);
  buttons->addStretch();
  buttons->addWidget(AddButton);
  buttons->addWidget(RemoveButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(Table, 1);
}

void DeviationsTable::setDeviations(const std::vector<job::Deviation>& deviations) {
  deviations_ = deviations;
  showRows();
}

void DeviationsTable::addDeviation() {
  job::Deviation d;
  d.number = job::nextDeviationNumber(deviations_);
  // The area is asked for when the deviation is made, so it is the area row that is current at
  // that moment.
  if (chosenArea_) d.area = chosenArea_().toStdString();
  deviations_.push_back(d);
  showRows();
  emit changed();
  // The new deviation was appended, so its row is the last one; editing its Found cell starts at
  // once, after listeners have already seen the deviation through changed.
  const int row = static_cast<int>(deviations_.size()) - 1;
  Table->setCurrentCell(row, Found);
  Table->editItem(Table->item(row, Found));
}

void DeviationsTable::removeDeviation(int row) {
  // An out-of-range row, such as -1 when no row is current, is ignored without a signal.
  if (row < 0 || row >= static_cast<int>(deviations_.size())) return;
  deviations_.erase(deviations_.begin() + row);
  showRows();
  emit changed();
}

void DeviationsTable::showRows() {
  showing_ = true;
  // Every cell is replaced with a new item below, and the table owns each item it is given.
  Table->setRowCount(static_cast<int>(deviations_.size()));
  for (int row = 0; row < Table->rowCount(); ++row) {
    const job::Deviation& d = deviations_[static_cast<std::size_t>(row)];
    auto* number = new QTableWidgetItem;
    // An int in EditRole gives the cell a number editor, which is why takeCell can read a whole
    // number back.
    number->setData(Qt::EditRole, d.number);
    Table->setItem(row, Number, number);
    Table->setItem(row, Area, new QTableWidgetItem(text(d.area)));
    Table->setItem(row, Found, new QTableWidgetItem(text(d.found)));
    Table->setItem(row, Action, new QTableWidgetItem(text(d.action)));
    auto* closed = new QTableWidgetItem(d.closed ? QStringLiteral("закрыто") : QStringLiteral("открыто"));
    // Closed can be checked but not typed into: its text follows the check box and is rewritten in
    // takeCell.
    closed->setFlags((closed->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    closed->setCheckState(d.closed ? Qt::Checked : Qt::Unchecked);
    Table->setItem(row, Closed, closed);
    // The three text columns carry their full text as a tool tip, since a narrow cell may cut it
    // off.
    for (int c = Area; c <= Action; ++c) Table->item(row, c)->setToolTip(Table->item(row, c)->text());
  }
  showing_ = false;
}

void DeviationsTable::takeCell(int row, int column) {
  // Changes raised while rows are rebuilt, or for a row that is no longer in the vector, are
  // ignored.
  if (showing_ || row < 0 || row >= static_cast<int>(deviations_.size())) return;
  job::Deviation& d = deviations_[static_cast<std::size_t>(row)];
  QTableWidgetItem* item = Table->item(row, column);
  // The vector keeps the trimmed text; only the number and closed cells are rewritten, and a text
  // cell goes on showing what was typed until the next rebuild.
  const std::string typed = item->text().trimmed().toStdString();
  // The cell shows what was kept ("закрыто", a number put back), changed
  // in place: the item is the one whose change is being signalled.
  showing_ = true;
  switch (column) {
    case Number: {
      // The editor takes whole numbers only; a number below 1 keeps the old one.
      const int number = item->data(Qt::EditRole).toInt();
      // For example, with d.number at 4, typing 0 or -2 leaves 4 and the cell is set back to 4.
      if (number >= 1) d.number = number;
      item->setData(Qt::EditRole, d.number);
      break;
    }
    case Area: d.area = typed; break;
    case Found: d.found = typed; break;
    case Action: d.action = typed; break;
    case Closed:
      // A click on the check box arrives as a change of this cell; its text is then set to match
      // the new state.
      d.closed = item->checkState() == Qt::Checked;
      item->setText(d.closed ? QStringLiteral("закрыто") : QStringLiteral("открыто"));
      break;
    default: break;
  }
  if (column != Number && column != Closed) item->setToolTip(item->text());
  showing_ = false;
  // Emitted for every change that is taken, even when the value stays the same, as when a number
  // is put back.
  emit changed();
}

}  // namespace korsi
