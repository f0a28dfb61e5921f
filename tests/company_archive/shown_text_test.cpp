// The server's texts as the program shows them: every character that would
// act on a terminal or split a line is made visible, everything else passes
// as it is; in JSON the same characters are escaped.
#include "company_archive/shown_text.h"

#include <gtest/gtest.h>

namespace korsi::company {
namespace {

struct Case {
  const char* what;
  std::string text;
  std::string visible;
  std::string json;
};

TEST(ShownText, ControlsAreMadeVisibleAndNothingElseChanges) {
  const Case cases[] = {
      {"plain", "Танкер «Волга» 3 µm", "Танкер «Волга» 3 µm", "\"Танкер «Волга» 3 µm\""},
      {"an escape sequence", "a\x1b[2Jb", "a\\u001b[2Jb", "\"a\\u001b[2Jb\""},
      {"a title change", "\x1b]0;x\x07", "\\u001b]0;x\\u0007", "\"\\u001b]0;x\\u0007\""},
      {"line ends and a tab", "1\n2\r3\t4", "1\\u000a2\\u000d3\\u00094", "\"1\\n2\\r3\\t4\""},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\u0000b\\u007f", "\"a\\u0000b\\u007f\""},
      {"a C1 control", "\xc2\x9b" "31m", "\\u009b31m", "\"\\u009b31m\""},
      {"a right-to-left override", "\xe2\x80\xae" "ssap", "\\u202essap", "\"\\u202essap\""},
      {"a zero-width space", "a\xe2\x80\x8b" "b", "a\\u200bb", "\"a\\u200bb\""},
      {"bytes that are not UTF-8", "a\xff\xc3(", "a\\xff\\xc3(", "\"a\\ufffd\\ufffd(\""},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\"\\ufffd\\ufffd\""},
      {"a character cut short", "a\xe2\x80", "a\\xe2\\x80", "\"a\\ufffd\\ufffd\""},
      {"quotes and backslashes", "\"\\", "\"\\", "\"\\\"\\\\\""},
      {"beyond the first plane", "\xf0\x9f\x9a\xa2", "\xf0\x9f\x9a\xa2", "\"\xf0\x9f\x9a\xa2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(visibleText(c.text), c.visible);
    EXPECT_EQ(jsonText(c.text), c.json);
  }
}

}  // namespace
}  // namespace korsi::company
