#include <cstring>
#include <fstream>

#include "inspection/job_file.h"
#include "services/utf8_path.h"

namespace korsi::job {

bool looksLikeJobFile(const std::string& path) {
  // The database header: a 16-byte magic text, and the application id
  // big-endian at offset 68.
  std::ifstream file(utf8Path(path), std::ios::binary);
  if (!file) return false;
  unsigned char head[72] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  const auto got = static_cast<std::size_t>(file.gcount());
  const auto id = static_cast<std::uint32_t>(head[68]) << 24 | static_cast<std::uint32_t>(head[69]) << 16 |
                  static_cast<std::uint32_t>(head[70]) << 8 | head[71];
  return got == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0 &&
         id == static_cast<std::uint32_t>(kJobApplicationId);
}

}  // namespace korsi::job
