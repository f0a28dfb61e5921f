#pragma once

#include <QDateTime>
#include <QString>
#include <string>

#include "company_archive/shown_text.h"

namespace korsi {

// A text from the server as a cell or label shows it: its control
// characters visible as codes.
inline QString shownCell(const std::string& s) { return QString::fromStdString(company::visibleText(s)); }

// "2026-12-11T08:42:05Z" shown in the user's time as "11.12.2026 11:42";
// a time that does not read as one is shown as it came.
inline QString shownTime(const std::string& iso) {
  if (iso.empty()) return QString();
  const QDateTime t = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
  return t.isValid() ? t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : shownCell(iso);
}

}  // namespace korsi
