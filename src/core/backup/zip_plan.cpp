// Writing an archive from its plan, compressing large sets of files in parallel.
#include "core/backup/zip_plan.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "core/backup/zip_archive.h"

namespace tarvelo::backups {
namespace fs = std::filesystem;
namespace {

// Below these, one thread compresses everything: threads would not pay.
constexpr std::size_t kParallelMinFiles = 32;
constexpr std::uintmax_t kParallelMinBytes = 8u << 20;
constexpr unsigned kMaxParts = 4;

// The files of one part archive, and where each ends up.
struct Part {
  fs::path path;
  std::vector<std::size_t> members;  // indexes into the plan
  std::optional<ZipReader> reader;
};

// Removes the part archives whatever happens.
struct PartFiles {
  std::vector<Part> parts;
  ~PartFiles() {
    for (Part& part : parts) {
      part.reader.reset();
      std::error_code ec;
      fs::remove(part.path, ec);
    }
  }
};

void write_member(ZipWriter& zip, const ZipPlanMember& member) {
  switch (member.kind) {
    case ZipPlanMember::Kind::Directory:
      zip.add_directory(member.name + "/", member.mtime);
      break;
    case ZipPlanMember::Kind::Bytes:
      zip.add_bytes(member.name, member.bytes, member.mtime);
      break;
    case ZipPlanMember::Kind::File:
      zip.add_file(member.name, member.source);
      break;
  }
}

// Deflate never grows data by more than its stored-block framing (zlib's
// deflateBound); each member adds a local header, a central record and at
// most a ZIP64 and a time field to each, with its name in both.
std::uintmax_t member_bound(const ZipPlanMember& member, std::uintmax_t size) {
  const std::uintmax_t data = size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
  return data + 2 * (member.name.size() + 1) + 256;
}

std::uintmax_t source_size(const ZipPlanMember& member) {
  switch (member.kind) {
    case ZipPlanMember::Kind::Directory:
      return 0;
    case ZipPlanMember::Kind::Bytes:
      return member.bytes.size();
    case ZipPlanMember::Kind::File:
      break;
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(member.source, ec);
  return ec ? 0 : size;
}

bool uses_parts(std::size_t file_count, std::uintmax_t file_bytes) {
  const unsigned parts = std::min(kMaxParts, std::max(1u, std::thread::hardware_concurrency()));
  return parts >= 2 && file_count >= kParallelMinFiles && file_bytes >= kParallelMinBytes;
}

void write_sequentially(const fs::path& path, const std::vector<ZipPlanMember>& members) {
  ZipWriter zip = ZipWriter::create(path);
  for (const ZipPlanMember& member : members) write_member(zip, member);
  zip.close();
}

}  // namespace

ZipSpaceNeed zip_space_need(const std::vector<ZipPlanMember>& members) {
  // End of central directory records, ZIP64 ones included.
  ZipSpaceNeed need;
  need.sequential = 1024;
  std::uintmax_t files = 0, file_bytes = 0, file_bound = 0;
  for (const ZipPlanMember& member : members) {
    const std::uintmax_t size = source_size(member);
    const std::uintmax_t bound = member_bound(member, size);
    need.sequential += bound;
    if (member.kind != ZipPlanMember::Kind::File) continue;
    ++files;
    file_bytes += size;
    file_bound += bound;
  }
  // The part archives hold every file once more until they are copied in.
  need.parallel = need.sequential + (uses_parts(files, file_bytes) ? file_bound : 0);
  return need;
}

void write_zip(const fs::path& path, const std::vector<ZipPlanMember>& members, bool parallel) {
  std::vector<std::size_t> files;
  std::vector<std::uintmax_t> sizes;
  std::uintmax_t total = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].kind != ZipPlanMember::Kind::File) continue;
    const std::uintmax_t size = source_size(members[i]);
    files.push_back(i);
    sizes.push_back(size);
    total += size;
  }
  const unsigned parts = std::min(kMaxParts, std::max(1u, std::thread::hardware_concurrency()));
  if (!parallel || !uses_parts(files.size(), total)) {
    write_sequentially(path, members);
    return;
  }

  // Consecutive runs of files of about equal size, one per part.
  PartFiles work;
  std::uintmax_t share = total / parts + 1, filled = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (work.parts.empty() || (filled >= share && work.parts.size() < parts)) {
      work.parts.push_back({fs::path(path.string() + ".part" + std::to_string(work.parts.size())),
                            {},
                            std::nullopt});
      filled = 0;
    }
    work.parts.back().members.push_back(files[f]);
    filled += sizes[f];
  }

  std::vector<std::exception_ptr> errors(work.parts.size());
  std::vector<std::thread> threads;
  for (std::size_t p = 0; p < work.parts.size(); ++p)
    threads.emplace_back([&, p] {
      try {
        ZipWriter zip = ZipWriter::create(work.parts[p].path);
        for (std::size_t i : work.parts[p].members) write_member(zip, members[i]);
        zip.close();
      } catch (...) {
        errors[p] = std::current_exception();
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);

  // Where each planned file sits: its part and its index there.
  std::vector<std::pair<std::size_t, std::uint64_t>> location(members.size());
  for (std::size_t p = 0; p < work.parts.size(); ++p) {
    work.parts[p].reader.emplace(ZipReader::open(work.parts[p].path, false));
    for (std::size_t k = 0; k < work.parts[p].members.size(); ++k)
      location[work.parts[p].members[k]] = {p, k};
  }
  ZipWriter zip = ZipWriter::create(path);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].kind == ZipPlanMember::Kind::File) {
      auto [p, k] = location[i];
      zip.add_copy(members[i].name, *work.parts[p].reader, k);
    } else {
      write_member(zip, members[i]);
    }
  }
  zip.close();
}

}  // namespace tarvelo::backups
