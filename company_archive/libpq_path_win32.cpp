#include <windows.h>

#include <string>

#include "company_archive/libpq_path.h"
#include "services/utf16.h"

namespace korsi::company {

namespace {

// The path in the ANSI code page, or nothing when a letter has no place in it
// (Windows would put '?' or a look-alike there and libpq open another name).
bool toAnsi(const std::wstring& wide, std::string& out) {
  if (wide.empty()) {
    out.clear();
    return true;
  }
  BOOL lost = FALSE;
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &lost);
  if (size <= 0 || lost) return false;
  out.assign(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, &lost);
  return !lost && out.find('\0') == std::string::npos;
}

}  // namespace

LibpqPath libpqPath(const std::string& utf8Path) {
  const std::wstring wide = win32::widen(utf8Path);
  LibpqPath result;
  if (toAnsi(wide, result.path)) return result;
  // The short (8.3) name of an existing file is the same file, in letters any
  // code page has; volumes where Windows keeps no short names give none.
  const DWORD size = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring shortName(size, L'\0');
    const DWORD length = ::GetShortPathNameW(wide.c_str(), shortName.data(), size);
    if (length > 0 && length < size) {
      shortName.resize(length);
      if (toAnsi(shortName, result.path)) return result;
    }
  }
  result.path.clear();
  result.problem = "Путь «" + utf8Path + "» нельзя передать библиотеке PostgreSQL: в нём есть буквы вне кодовой " +
                   "страницы Windows (" + std::to_string(::GetACP()) + "), а короткого имени у файла нет. " +
                   "Положите файл туда, где в пути только буквы этой кодовой страницы (русские и латинские).";
  return result;
}

}  // namespace korsi::company
