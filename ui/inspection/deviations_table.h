#pragma once
// "Отступления" in the inspection window: the job's deviations in a table
// edited in place (number, area, what was found, what was done, closed),
// with "Добавить отступление" and "Удалить". A new deviation takes the
// number after the largest and the area chosen in the areas' table, if any.

#include <QWidget>
#include <functional>
#include <vector>

#include "inspection/inspection_job.h"

class QPushButton;
class QTableWidget;

namespace korsi {

class DeviationsTable : public QWidget {
  Q_OBJECT

 public:
  // `chosenArea` names the area a new deviation is of (empty: none chosen).
  explicit DeviationsTable(std::function<QString()> chosenArea, QWidget* parent = nullptr);

  const std::vector<job::Deviation>& deviations() const noexcept { return deviations_; }
  // Shows these in place of the table's rows; nothing is signalled.
  void setDeviations(const std::vector<job::Deviation>& deviations);

  // Adds a deviation, numbered after the largest, and begins editing what
  // was found; removes the one at `row`.
  void addDeviation();
  void removeDeviation(int row);

  enum Column { Number, Area, Found, Action, Closed, ColumnCount };
  QTableWidget* const Table;
  QPushButton* const AddButton;
  QPushButton* const RemoveButton;

 signals:
  void changed();

 private:
  void showRows();
  void takeCell(int row, int column);

  std::function<QString()> chosenArea_;
  std::vector<job::Deviation> deviations_;
  bool showing_ = false;
};

}  // namespace korsi
