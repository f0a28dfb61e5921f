#pragma once
// A file's name between Qt and the rest of the program. Inside the program a
// path is UTF-8 text, on every system; every name a dialog gives goes through
// pathText, and every path shown in a window through shownPath. Never
// QFile::encodeName or toLocal8Bit: on Windows they give the ANSI code page,
// which is not UTF-8 and cannot hold every letter of a name.

#include <QDir>
#include <QString>
#include <string>

namespace korsi {

// The program's path for a name from a dialog, with the system's separators.
inline std::string pathText(const QString& name) { return QDir::toNativeSeparators(name).toUtf8().toStdString(); }

// A path of the program as the user reads it in a window.
inline QString shownPath(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace korsi
