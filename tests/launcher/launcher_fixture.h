// Helpers of the launcher tests: a fresh folder per test, files read back, the
// stand-in child's records, and ports held by the test.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_dirs.h"

namespace tarvelo::launcher::fixture {

namespace fs = std::filesystem;

// <build>/test-homes/<suite>.<test>/launcher/, emptied before the test.
inline fs::path fresh_test_home() { return tarvelo::testing::fresh_test_dir("launcher"); }

using tarvelo::testing::read_file;

// The lines of a file without their time stamps where they have one.
inline std::vector<std::string> log_messages(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    bool stamped = line.size() > 20 && line[4] == '-' && line[7] == '-' && line[10] == ' ' &&
                   line[13] == ':' && line[16] == ':' && line[19] == ' ';
    lines.push_back(stamped ? line.substr(20) : line);
  }
  return lines;
}

// What one run of the stand-in child recorded.
struct StandInRecord {
  bool exists = false;
  std::vector<std::string> args;
  pid_t pid = -1;
  std::map<std::string, std::string> env;
};

inline StandInRecord read_record(const fs::path& work, const std::string& command) {
  StandInRecord record;
  std::ifstream in(work / ("stand_in_" + command + ".record"));
  if (!in) return record;
  record.exists = true;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("arg=", 0) == 0) record.args.push_back(line.substr(4));
    if (line.rfind("pid=", 0) == 0) record.pid = std::stoi(line.substr(4));
    if (line.rfind("env:", 0) == 0) {
      auto eq = line.find('=');
      record.env[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
  }
  return record;
}

// A listening socket on 127.0.0.1:<port>, closed with the object.
class HeldPort {
 public:
  explicit HeldPort(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    held_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 1) == 0;
  }
  ~HeldPort() { close(fd_); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The first of `count` consecutive ports that are free now, away from the
// application's own range so parallel tests of a real server do not meet them.
inline int free_port_block(int count) {
  for (int base = 20000 + (getpid() % 2000) * 10; base < 60000; base += count) {
    bool all_free = true;
    for (int p = base; p < base + count && all_free; ++p) all_free = HeldPort(p).held();
    if (all_free) return base;
  }
  return -1;
}

// The process still runs (a zombie counts as gone).
inline bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close_paren = line.rfind(')');
  return close_paren != std::string::npos && line[close_paren + 2] != 'Z';
}

}  // namespace tarvelo::launcher::fixture
