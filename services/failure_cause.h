#pragma once
// Why a file or folder could not be written, read or made, in the user's
// words. The system's own text is no answer on Windows: it is English, or
// Russian in the ANSI code page, which the program's UTF-8 texts cannot carry.

#include <exception>
#include <string>
#include <system_error>

namespace korsi {

// The causes a user meets in Russian; any other as its number.
std::string failureCause(const std::error_code& error);

// Why a save or open ended in an exception, in the same words: its own text
// is English, or on Windows not even UTF-8.
std::string failureCause(const std::exception& error);

}  // namespace korsi
