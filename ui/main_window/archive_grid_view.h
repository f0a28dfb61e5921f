#pragma once
// The grid `MainDBGrid`: a table view that also passes on the grid's own
// commands on the table, which the window's owner carries out:
// Ctrl+Delete deletes the selected rows, Insert (or Down on the last row)
// adds a new row, and leaving the grid drops a new row left unfilled.
// Its last column gives up the vertical scroll bar's width where the columns
// would otherwise run past the grid by that much, so rows enough for the
// scroll bar bring no horizontal scrolling of a few pixels.

#include <QTableView>

namespace korsi {

class ArchiveGridView : public QTableView {
  Q_OBJECT

 public:
  using QTableView::QTableView;

  // The last column's width as designed, and the least it may be given
  // (its title's need); 0 leaves the last column alone.
  void setLastColumnWidths(int designed, int least);

 signals:
  void deleteRowsRequested();
  void newRowRequested();
  // The keyboard focus went elsewhere in the window: neither to the grid's
  // own editor nor away to another window or a menu, which give it back.
  void focusLeft();

 protected:
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void tellWhenFocusLeft();
  void fitLastColumn();

  int lastDesigned_ = 0;
  int lastLeast_ = 0;
};

}  // namespace korsi
