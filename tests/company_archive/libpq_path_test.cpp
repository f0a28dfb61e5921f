// The paths handed to libpq, which opens its files with the C library's
// narrow calls (on Windows in the ANSI code page): a file named in UTF-8,
// with Cyrillic letters, quotes, № and a letter outside code page 1251 in
// its folder, is the same file when opened by the path libpq gets; where no
// such path exists, the Russian message names the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "company_archive/libpq_path.h"
#include "services/utf8_path.h"
#include "tests/support/tempdir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korsi::company {
namespace {

// What the C library's narrow fopen reads at `path`, as libpq would.
std::string readNarrow(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "(not opened)";
  std::string bytes;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

TEST(LibpqPath, TheFileNamedInUtf8IsTheFileLibpqOpens) {
  test::TempDir dir;
  const std::string folders[] = {"Сертификаты «ОТК» №1", "Ёлкин", "Øst Иван"};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string path = utf8Text(dir.path()) + "/" + folder + "/центр сертификации.crt";
    std::filesystem::create_directories(utf8Path(path).parent_path());
    std::ofstream(utf8Path(path), std::ios::binary) << "authority of " << folder;
    const LibpqPath handed = libpqPath(path);
    ASSERT_EQ(handed.problem, "");
    EXPECT_EQ(readNarrow(handed.path), "authority of " + folder);
  }
}

TEST(LibpqPath, AMissingFileThatTheCodePageCannotNameIsNamedInTheMessage) {
#ifdef _WIN32
  if (::GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8: every name can be handed over";
  test::TempDir dir;
  // A snowman is in no single-byte code page; a missing file has no short name.
  const std::string path = utf8Text(dir.path()) + "/☃ нет/ca.crt";
  const LibpqPath handed = libpqPath(path);
  EXPECT_EQ(handed.path, "");
  EXPECT_NE(handed.problem.find("«" + path + "» нельзя передать библиотеке PostgreSQL"), std::string::npos)
      << handed.problem;
#else
  GTEST_SKIP() << "the C library takes UTF-8 paths as they are";
#endif
}

}  // namespace
}  // namespace korsi::company
