// Fuzz target: the verification a backup archive passes -- the ZIP reader,
// the entry rules (count, names, duplicates, declared sizes), each member's
// CRC, the manifest and the database checksum.
//
// The input is the archive. The manifest it is compared with is the one the
// archive itself holds when that reads as JSON, so the checks after the
// comparison are reached too.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/backup/backup_verify.h"
#include "core/backup/zip_archive.h"
#include "core/backup/zip_security.h"
#include "support/logging.h"

namespace fs = std::filesystem;

namespace {

const fs::path& archive_path() {
  static const fs::path path =
      fs::temp_directory_path() / ("tarvelo-fuzz-backup-" + std::to_string(getpid()) + ".zip");
  return path;
}

nlohmann::json own_manifest(const fs::path& path) {
  try {
    tarvelo::backups::ZipReader reader = tarvelo::backups::ZipReader::open(path, false);
    std::int64_t index = reader.find("backup_manifest.json");
    if (index < 0 || reader.size("backup_manifest.json").value_or(0) > 64 * 1024) return {};
    std::string text;
    reader.read(static_cast<std::uint64_t>(index), [&](std::string_view piece) {
      if (text.size() + piece.size() <= 64 * 1024) text.append(piece);
    });
    return nlohmann::json::parse(text, nullptr, false);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every refused archive is logged as an error; the fuzzer makes millions.
  tarvelo::support::root_logger().set_level(tarvelo::support::LogLevel::Critical);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512 * 1024) return 0;
  const fs::path& path = archive_path();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    tarvelo::backups::ZipReader reader = tarvelo::backups::ZipReader::open(path, true);
    (void)tarvelo::backups::validate_backup_zip(reader.handle());
  } catch (const std::exception&) {
  }
  try {
    tarvelo::core::verify_backup_zip(path, own_manifest(path));
  } catch (const std::exception&) {
  }
  return 0;
}
