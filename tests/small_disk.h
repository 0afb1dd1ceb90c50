// A small file system mounted over one folder for a test, to be taken full:
// writes there meet a full disk while the rest of the test's data home has
// room. Mounting needs root; where it cannot be done, mounted() is false and
// the test skips itself. Unmounted when it goes out of scope.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "run_process.h"

namespace tarvelo::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::filesystem::path at) : at_(std::move(at)) {
    std::filesystem::create_directories(at_);
    mounted_ =
        run_process({"/bin/mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", at_.string()})
            .status == 0;
  }
  ~SmallDisk() {
    if (mounted_) run_process({"/bin/umount", "-l", at_.string()});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  // Takes every page but `spare` bytes' worth.
  void fill(std::size_t spare = 0) {
    const std::filesystem::path kept = at_ / ".spare";
    if (spare) std::ofstream(kept, std::ios::binary) << std::string(spare, 's');
    const int fd = ::open((at_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const std::string block(4096, '\0');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
    std::filesystem::remove(kept);
  }

  // What was left there besides the filler.
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(at_))
      if (entry.path().filename() != ".filler") names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace tarvelo::testing
