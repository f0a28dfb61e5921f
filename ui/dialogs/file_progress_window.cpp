/*
 * Builds the modal busy window for a file read. The frame keeps only its title and close button,
 * the bar has no end because its range is 0 to 0, and Отмена rejects the dialog just as closing it
 * does.
 */
#include "ui/dialogs/file_progress_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korsi {

FileProgressWindow::FileProgressWindow(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      TextLabel(new QLabel(text, this)),
      BusyBar(new QProgressBar(this)),
      CancelButton(new QPushButton(QStringLiteral("Отмена"), this)) {
  setObjectName(QStringLiteral("FileProgressWindow"));
  setWindowTitle(title);
  setModal(true);
  TextLabel->setObjectName(QStringLiteral("TextLabel"));
  BusyBar->setObjectName(QStringLiteral("BusyBar"));
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  TextLabel->setWordWrap(true);
  TextLabel->setMinimumWidth(320);
  // How long a file takes is not known: the bar only shows that work goes on.
  BusyBar->setRange(0, 0);
  BusyBar->setTextVisible(false);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TextLabel);
  layout->addWidget(BusyBar);
  layout->addLayout(buttons);
  // Fixed at the size the finished layout asks for, so the window neither grows nor is resized
  // while the read goes on.
  setFixedSize(sizeHint());
}

}  // namespace korsi
