/*
 * Shows an editable form of an inspection job header and returns the edited copy. The fields
 * listed in job::kHeaderTextFields are read and written through member pointers, with the space,
 * stage, coat number and certificate rows placed beside the text field they belong with. header()
 * starts from the header it was given, so members the dialog does not show keep their values, and
 * writes back the trimmed texts. TextEdits is filled in kHeaderTextFields order, which lets
 * header() pair them by index. copyHeaderTexts copies the same set of members between two headers.
 */
#include "ui/inspection/job_header_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "inspection/job_header_lines.h"
#include "inspection/job_words.h"

namespace korsi {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

JobHeaderDialog::JobHeaderDialog(const job::JobHeader& header, QWidget* parent)
    : QDialog(parent),
      SpaceEdit(new QLineEdit(text(header.space), this)),
      StageBox(new QComboBox(this)),
      CoatNumberBox(new QSpinBox(this)),
      CertificateEdit(new QLineEdit(text(header.inspectorCertificate), this)),
      header_(header) {
  setObjectName(QStringLiteral("JobHeaderDialog"));
  setWindowTitle(QStringLiteral("Сведения о проверке"));
  SpaceEdit->setObjectName(QStringLiteral("SpaceEdit"));
  StageBox->setObjectName(QStringLiteral("StageBox"));
  CoatNumberBox->setObjectName(QStringLiteral("CoatNumberBox"));
  CertificateEdit->setObjectName(QStringLiteral("CertificateEdit"));
  SpaceEdit->setPlaceholderText(QStringLiteral("танк, трюм, блок, пролёт"));
  CertificateEdit->setPlaceholderText(QStringLiteral("номер AMPP, FROSIO или NACE"));

  // The first item has no data, so an invalid currentData means no stage was chosen. When the
  // header has no stage, or a stage missing from kJobStages, the selection stays on that first
  // item.
  StageBox->addItem(QStringLiteral("не указан"));
  for (const job::JobStage stage : job::kJobStages) {
    StageBox->addItem(QString::fromUtf8(job::stageName(stage)), static_cast<int>(stage));
    if (header.stage == stage) StageBox->setCurrentIndex(StageBox->count() - 1);
  }
  // The range starts at 0 so the special text can stand for "no coat number"; an empty coatNumber
  // shows as 0.
  CoatNumberBox->setRange(0, 99);
  CoatNumberBox->setSpecialValueText(QStringLiteral("не указан"));
  CoatNumberBox->setValue(header.coatNumber.value_or(0));
  CoatNumberBox->setToolTip(QStringLiteral("1 — грунт, далее по порядку нанесения до финишного слоя"));

  auto* form = new QFormLayout;
  for (const job::HeaderTextField& field : job::kHeaderTextFields) {
    // Each edit starts with the member that the field's pointer-to-member names, read from the
    // given header.
    auto* edit = new QLineEdit(text(header.*field.member), this);
    edit->setMinimumWidth(320);
    form->addRow(QString::fromUtf8(field.caption), edit);
    TextEdits.push_back(edit);
    // Where the job belongs follows the object; the coat's number the coat;
    // the certificate the inspector.
    if (field.member == &job::JobHeader::object) {
      form->addRow(QString::fromUtf8(job::kSpaceCaption), SpaceEdit);
      form->addRow(QString::fromUtf8(job::kStageCaption), StageBox);
    } else if (field.member == &job::JobHeader::coat) {
      form->addRow(QString::fromUtf8(job::kCoatNumberCaption), CoatNumberBox);
    } else if (field.member == &job::JobHeader::inspector) {
      form->addRow(QString::fromUtf8(job::kCertificateCaption), CertificateEdit);
    }
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

job::JobHeader JobHeaderDialog::header() const {
  job::JobHeader h = header_;
  for (std::size_t i = 0; i < TextEdits.size(); ++i) {
    // Index i names the same field here as when the edits were made, because both follow
    // kHeaderTextFields.
    h.*job::kHeaderTextFields[i].member = TextEdits[i]->text().trimmed().toStdString();
  }
  h.space = SpaceEdit->text().trimmed().toStdString();
  h.inspectorCertificate = CertificateEdit->text().trimmed().toStdString();
  const QVariant stage = StageBox->currentData();
  // The "не указан" item carries no data, which gives nullopt; any other item converts its stored
  // int back to a JobStage.
  h.stage = stage.isValid() ? std::optional(static_cast<job::JobStage>(stage.toInt())) : std::nullopt;
  // A value of 0 gives nullopt; a value of 3 is stored as 3.
  h.coatNumber = CoatNumberBox->value() > 0 ? std::optional(CoatNumberBox->value()) : std::nullopt;
  return h;
}

void copyHeaderTexts(const job::JobHeader& from, job::JobHeader& into) {
  // These are the same members that header() writes, so copying them carries over exactly what the
  // dialog edits.
  for (const job::HeaderTextField& field : job::kHeaderTextFields) into.*field.member = from.*field.member;
  into.space = from.space;
  into.stage = from.stage;
  into.coatNumber = from.coatNumber;
  into.inspectorCertificate = from.inspectorCertificate;
}

}  // namespace korsi
