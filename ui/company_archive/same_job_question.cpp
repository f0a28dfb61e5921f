/*
 * Builds the question asked before publishing a job that the archive holds under another object,
 * and asks it. sameJobQuestion only builds the box, so it can be looked at before it is shown;
 * askSameJob shows it modally and reads which button was clicked.
 */
#include "ui/company_archive/same_job_question.h"

#include <QAbstractButton>

#include "ui/company_archive/company_archive_commands.h"
#include "ui/company_archive/shown_cells.h"
#include "ui/dialogs/dialog_fit.h"

namespace korsi {

std::unique_ptr<QMessageBox> sameJobQuestion(const std::string& serverObject, const std::string& jobObject,
                                             QWidget* parent) {
  // Shown once and used for both %1 places in the text.
  const QString before = shownCell(serverObject);
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Question, QString::fromUtf8(kPublishJobText),
      QStringLiteral("В архиве компании эта проверка записана с объектом «%1», а сейчас её объект — «%2».\n\n"
                     "Опубликовать её как новую ревизию той же проверки? Новая ревизия заменит «%1» в списке "
                     "архива.\n\n"
                     "Если это другая проверка (например, прежняя, взятая за образец), нажмите «Отмена» и сохраните "
                     "её под другим именем файла: она получит свой идентификатор и будет опубликована отдельно.")
          .arg(before, shownCell(jobObject)),
      QMessageBox::Yes | QMessageBox::No, parent);
  box->setObjectName(QStringLiteral("SameJobQuestion"));
  box->setTextFormat(Qt::PlainText);
  box->button(QMessageBox::Yes)->setText(QStringLiteral("Опубликовать как новую ревизию"));
  box->button(QMessageBox::No)->setText(QStringLiteral("Отмена"));
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  fitTitle(*box);
  return box;
}

bool askSameJob(const std::string& serverObject, const std::string& jobObject, QWidget* parent) {
  const std::unique_ptr<QMessageBox> box = sameJobQuestion(serverObject, jobObject, parent);
  box->exec();
  // Escape and the frame's close count as No: only Yes gives true.
  return box->clickedButton() == box->button(QMessageBox::Yes);
}

}  // namespace korsi
