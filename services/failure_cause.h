#pragma once
// Why a file or folder could not be written, read or made, in the user's
// words. The system's own text is no answer on Windows: it is English, or
// Russian in the ANSI code page, which the program's UTF-8 texts cannot carry.

#include <string>
#include <system_error>

namespace korsi {

// The causes a user meets in Russian; any other as its number.
std::string failureCause(const std::error_code& error);

}  // namespace korsi
