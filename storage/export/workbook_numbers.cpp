/*
 * Rewrites the thickness values of a finished xlsx workbook so that each number is stored as the
 * given shortest text. It reads the whole file, parses the zip central directory into members, and
 * finds the worksheet entry. It inflates that entry, puts the given texts into its <v> elements in
 * order, deflates the result again and rebuilds a fresh zip in place. A workbook whose shape does
 * not match (an unknown zip layout, a missing entry, an unknown method or a different count of
 * values) is left as it is and counts as success. Only failures to read or write the file return a
 * message.
 */
#include "storage/export/workbook_numbers.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "services/utf8_path.h"
#include "storage/recordset/byte_reader.h"

namespace korsi {

namespace {

using recordset::detail::ByteReader;
using recordset::detail::FormatError;

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// The sizes and CRC follow the data; the new file puts them in the header.
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;

// Little-endian, as every zip field is: put16(0x1234) appends 0x34 then 0x12, and put32 writes its
// low half first.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// One member of the zip as the central directory gives it.
struct Member {
  std::uint16_t madeBy = 0;
  std::uint16_t needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // uncompressed
  std::uint16_t internal = 0;
  std::uint32_t external = 0;
  std::string name;
  std::string data;  // as stored (compressed)
};

std::optional<std::vector<Member>> readMembers(std::string_view zip) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
  const auto at = [&](std::size_t offset) { return ByteReader(bytes.subspan(offset), offset); };
  if (zip.size() < 22) return std::nullopt;
  try {
    // The end record, with a comment of up to 65,535 bytes behind it.
    std::size_t end = zip.size() - 22;
    // The search goes back at most as far as a full-length comment allows: for a 100,000-byte file
    // it starts at 99,978 and stops at 34,443.
    const std::size_t lowest = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
    while (at(end).u32() != kEndOfDirectory) {
      if (end == lowest) return std::nullopt;
      --end;
    }
    // Offset 10 of the end record holds the total entry count; the 4 bytes skipped are the
    // directory's size, and the directory's offset follows.
    ByteReader record = at(end + 10);
    const std::size_t count = record.u16();
    record.skip(4);
    ByteReader directory = at(record.u32());
    std::vector<Member> members;
    for (std::size_t i = 0; i < count; ++i) {
      if (directory.u32() != kCentralHeader) return std::nullopt;
      Member m;
      m.madeBy = directory.u16();
      m.needed = directory.u16();
      m.flags = directory.u16();
      m.method = directory.u16();
      m.time = directory.u16();
      m.date = directory.u16();
      m.crc = directory.u32();
      const std::uint32_t stored = directory.u32();
      m.size = directory.u32();
      const std::size_t nameLength = directory.u16();
      const std::size_t extra = directory.u16();
      const std::size_t comment = directory.u16();
      directory.skip(2);  // disk
      m.internal = directory.u16();
      m.external = directory.u32();
      const std::uint32_t local = directory.u32();
      // Sizes past 4 GB live in the zip64 extra field: not written here.
      if (stored == 0xffffffffU || m.size == 0xffffffffU || local == 0xffffffffU) return std::nullopt;
      const auto name = directory.take(nameLength);
      m.name.assign(name.begin(), name.end());
      directory.skip(extra + comment);
      // The local header's own sizes are skipped (22 bytes from version through both sizes),
      // because with the data-descriptor flag they may be zero; the data is taken by the
      // directory's stored size.
      ByteReader header = at(local);
      if (header.u32() != kLocalHeader) return std::nullopt;
      header.skip(22);
      const std::size_t localName = header.u16();
      const std::size_t localExtra = header.u16();
      header.skip(localName + localExtra);
      const auto data = header.take(stored);
      m.data.assign(data.begin(), data.end());
      members.push_back(std::move(m));
    }
    return members;
  } catch (const FormatError&) {
    // A member or a record past the file's end.
    return std::nullopt;
  }
}

// Deflate data is raw, as zip stores it (negative window bits, no zlib header). The output is
// sized from the directory's uncompressed size, and one Z_FINISH call must end the stream and fill
// it exactly.
std::optional<std::string> inflated(const Member& m) {
  if (m.method == kStored) return m.data;
  if (m.method != kDeflated) return std::nullopt;
  std::string out(m.size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data.data()));
  z.avail_in = static_cast<uInt>(m.data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END || z.total_out != out.size()) return std::nullopt;
  return out;
}

std::optional<std::string> deflated(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  // deflateBound makes the buffer big enough for one Z_FINISH call to finish; the buffer is then
  // cut to total_out.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// The worksheet with each <v>...</v> text replaced in turn; nothing when
// the count differs.
std::optional<std::string> withTexts(const std::string& xml, const std::vector<std::string>& texts) {
  // Each pass copies up to and including "<v>", appends the next text and resumes at "</v>", so
  // the closing tag is copied by the following append. For example, "<v>0.84299999999999997</v>"
  // with {"0.843"} becomes "<v>0.843</v>". Surplus <v> elements fail inside the loop, surplus
  // texts fail after it.
  std::string out;
  out.reserve(xml.size());
  std::size_t from = 0;
  std::size_t k = 0;
  for (std::size_t open; (open = xml.find("<v>", from)) != std::string::npos;) {
    const std::size_t close = xml.find("</v>", open);
    if (close == std::string::npos || k == texts.size()) return std::nullopt;
    out.append(xml, from, open + 3 - from);
    out += texts[k++];
    from = close;
  }
  if (k != texts.size()) return std::nullopt;
  out.append(xml, from, std::string::npos);
  return out;
}

// Local headers and data are written in member order while directory entries collect apart. Each
// entry records its header's offset, and the directory and end record follow the last member.
std::string zipOf(const std::vector<Member>& members) {
  std::string zip;
  std::string directory;
  for (const Member& m : members) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    // The sizes and CRC are now in the header itself, so the flag telling readers to look after
    // the data must go.
    const auto flags = static_cast<std::uint16_t>(m.flags & ~kDataDescriptorFlag);
    const auto nameLength = static_cast<std::uint16_t>(m.name.size());
    put32(zip, kLocalHeader);
    for (std::uint16_t v : {m.needed, flags, m.method, m.time, m.date}) put16(zip, v);
    put32(zip, m.crc);
    put32(zip, static_cast<std::uint32_t>(m.data.size()));
    put32(zip, m.size);
    put16(zip, nameLength);
    put16(zip, 0);
    zip += m.name;
    zip += m.data;

    put32(directory, kCentralHeader);
    for (std::uint16_t v : {m.madeBy, m.needed, flags, m.method, m.time, m.date}) put16(directory, v);
    put32(directory, m.crc);
    put32(directory, static_cast<std::uint32_t>(m.data.size()));
    put32(directory, m.size);
    // Name length, then zero extra length, zero comment length and disk 0, then the internal
    // attributes.
    for (std::uint16_t v : {nameLength, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}, m.internal}) {
      put16(directory, v);
    }
    put32(directory, m.external);
    put32(directory, offset);
    directory += m.name;
  }
  const auto start = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  // Disk numbers 0, the entry count on this disk and in total, the directory's size and start, and
  // an empty comment.
  put32(zip, kEndOfDirectory);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint16_t>(members.size()));
  put16(zip, static_cast<std::uint16_t>(members.size()));
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, start);
  put16(zip, 0);
  return zip;
}

}  // namespace

std::string rewriteWorksheetNumbers(const std::string& path, const std::string& entry,
                                    const std::vector<std::string>& texts) {
  std::string zip;
  {
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) return "не удалось прочитать " + path;
    zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A workbook of another shape than libxlsxwriter writes now stays as it
  // is: its numbers still read back as the same values, only longer.
  std::optional<std::vector<Member>> members = readMembers(zip);
  // More members than a 16-bit end-record count can hold could not be written back.
  if (!members || members->size() > 0xffff) return {};
  Member* sheet = nullptr;
  // If the name occurs twice, the last member with it is rewritten.
  for (Member& m : *members) {
    if (m.name == entry) sheet = &m;
  }
  if (!sheet) return {};
  const std::optional<std::string> xml = inflated(*sheet);
  if (!xml) return {};
  const std::optional<std::string> rewritten = withTexts(*xml, texts);
  if (!rewritten) return {};
  const std::optional<std::string> packed = deflated(*rewritten);
  // The uncompressed size and the CRC input must fit the 32-bit fields.
  if (!packed || rewritten->size() > 0xffffffffU) return {};
  // The entry is stored deflated even if it came stored.
  sheet->method = kDeflated;
  sheet->data = *packed;
  sheet->size = static_cast<std::uint32_t>(rewritten->size());
  sheet->crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(rewritten->data()), static_cast<uInt>(rewritten->size())));
  const std::string bytes = zipOf(*members);
  // The rebuilt bytes replace the file's contents; a failure to open, write or close shows only in
  // the stream's state after close.
  std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "не удалось записать " + path;
  return {};
}

}  // namespace korsi
