// Writes ZIP files byte by byte for tests that need members no honest writer
// makes: declared sizes without the data, or more members than is quick to
// compress. Only the central directory is complete; readers that check the
// local headers against it (ZIP_CHECKCONS) refuse these files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvelo::testing {

struct RawZipMember {
  std::string name;
  std::uint32_t declared_size = 0;
  std::uint32_t unix_mode = 0100644;
};

inline void write_raw_zip(const std::filesystem::path& path,
                          const std::vector<RawZipMember>& members) {
  std::string out;
  auto u16 = [&](std::uint16_t v) { out.append({char(v & 0xff), char(v >> 8)}); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
  auto u64 = [&](std::uint64_t v) { u32(v & 0xffffffffu), u32(v >> 32); };
  // One local header that every directory entry points at.
  u32(0x04034b50), u16(20), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0), u32(0), u16(1), u16(0);
  out += "x";
  const std::uint64_t cd_offset = out.size();
  for (const RawZipMember& m : members) {
    u32(0x02014b50), u16(0x0314), u16(20), u16(0x0800), u16(0), u16(0), u16(0x21);
    u32(0), u32(0), u32(m.declared_size);
    u16(static_cast<std::uint16_t>(m.name.size())), u16(0), u16(0), u16(0), u16(0);
    u32(m.unix_mode << 16), u32(0);
    out += m.name;
  }
  const std::uint64_t cd_size = out.size() - cd_offset;
  const std::uint64_t zip64_offset = out.size();
  // Zip64 end records, so the member count may pass 65535.
  u32(0x06064b50), u64(44), u16(45), u16(45), u32(0), u32(0);
  u64(members.size()), u64(members.size()), u64(cd_size), u64(cd_offset);
  u32(0x07064b50), u32(0), u64(zip64_offset), u32(1);
  u32(0x06054b50), u16(0), u16(0), u16(0xffff), u16(0xffff), u32(0xffffffffu), u32(0xffffffffu),
      u16(0);
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace tarvelo::testing
