#pragma once
// A file's path as libpq can open it. libpq opens its files (the authority's
// certificate, the client's certificate and key, the password file) with the
// C library's narrow calls, which on Windows read a path in the ANSI code
// page, not in UTF-8 as the program keeps it. One implementation per
// platform (libpq_path_posix.cpp, libpq_path_win32.cpp).

#include <string>

namespace korsi::company {

struct LibpqPath {
  std::string path;     // what to hand libpq
  std::string problem;  // Russian, naming the file, when it cannot be handed over
};

// `utf8Path` in the form libpq's file calls take.
LibpqPath libpqPath(const std::string& utf8Path);

// The connection options that name a file libpq opens.
inline bool isLibpqPathOption(const std::string& keyword) {
  return keyword == "sslrootcert" || keyword == "sslcert" || keyword == "sslkey" || keyword == "sslcrl" ||
         keyword == "sslcrldir" || keyword == "passfile";
}

}  // namespace korsi::company
