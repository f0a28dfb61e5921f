#pragma once
// "Сведения о проверке": the job header's texts and where the job belongs —
// the object and its part, the stage, the coat and its number, the
// inspector and the certificate, the gauge and the date. The rule, limits,
// unit and set-up stay the window's entries.

#include <QDialog>
#include <vector>

#include "inspection/inspection_job.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace korsi {

class JobHeaderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit JobHeaderDialog(const job::JobHeader& header, QWidget* parent = nullptr);

  // The header as given, with the dialog's fields in it (texts trimmed).
  job::JobHeader header() const;

  QLineEdit* const SpaceEdit;
  QComboBox* const StageBox;  // first item "не указан"
  QSpinBox* const CoatNumberBox;  // 0 shows "не указан"
  QLineEdit* const CertificateEdit;
  // The archive's text fields, in the order of job::kHeaderTextFields.
  std::vector<QLineEdit*> TextEdits;

 private:
  job::JobHeader header_;
};

// Copies into `into` what the dialog edits: the texts, the part, the stage,
// the coat's number and the certificate; the rule and limits stay.
void copyHeaderTexts(const job::JobHeader& from, job::JobHeader& into);

}  // namespace korsi
