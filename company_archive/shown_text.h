#pragma once
// Texts that come from the company archive's server (a colleague's object
// name, a role's name, the server's words) shown where a control character
// would act instead of being seen: a terminal that takes an escape sequence
// as a command, a table cell or a line of tab-separated fields that a line
// feed would split. Each control character is made visible as its code in
// letters any font has ("\u001b"), so that what is shown is what is stored,
// character by character (the Control Pictures "␛" are missing from many
// fonts, and a box says nothing of which character it stands for).

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korsi::company {

namespace shown_detail {

// One UTF-8 character at `at`: its code point and length; nothing for a byte
// that does not begin a well-formed character.
inline std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((b(k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair{cp, length};
}

// Characters that act or hide instead of showing: the C1 controls (a
// terminal may take U+009B as the start of a command) and the marks that
// reorder or hide text (a right-to-left override turns a word around).
inline bool invisibleMark(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

inline std::string escaped(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace shown_detail

// The text with each C0 control, DEL, each C1 control and each invisible
// direction or format mark shown as its code (ESC as "\u001b", a line feed
// as "\u000a", a right-to-left override as "\u202e"), and each byte that is
// not UTF-8 as "\xff". Every other character passes unchanged.
inline std::string visibleText(std::string_view text) {
  using namespace shown_detail;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto one = decode(text, at);
    if (!one) {
      out += escaped("\\x%02x", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const auto [cp, length] = *one;
    if (cp < 0x20 || cp == 0x7F || invisibleMark(cp)) {
      out += escaped("\\u%04x", static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

// The text as a JSON string, quotes included: the controls and marks above
// escaped as \u001b, a byte that is not UTF-8 as \ufffd.
inline std::string jsonText(std::string_view text) {
  using namespace shown_detail;
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto one = decode(text, at);
    if (!one) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    const auto [cp, length] = *one;
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F || invisibleMark(cp)) {
      out += escaped("\\u%04x", static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out + "\"";
}

}  // namespace korsi::company
