// Runs the VIES stand-in program (vies_stand_in.cpp) for one test: started
// with the given options, its description address read from the line it prints
// once it listens, and its request record read back as JSON lines. Killed
// (with its process group) when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_dirs.h"

#ifndef TARVELO_VIES_STAND_IN
#error "TARVELO_VIES_STAND_IN must name the stand-in program"
#endif

namespace tarvelo::testing {

class ViesStandIn {
 public:
  explicit ViesStandIn(std::vector<std::string> options = {}) {
    record_ = fresh_test_dir("vies-stand-in") / "requests.jsonl";
    std::vector<std::string> argv = {TARVELO_VIES_STAND_IN, "--record", record_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    // The first line arrives once the server listens; EOF means it failed.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const std::string key = "VIES_WSDL_URL=";
    if (line.rfind(key, 0) != 0) throw std::runtime_error("VIES stand-in did not start: " + line);
    wsdl_url_ = line.substr(key.size());
  }
  ~ViesStandIn() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ViesStandIn(const ViesStandIn&) = delete;
  ViesStandIn& operator=(const ViesStandIn&) = delete;

  // Where the stand-in serves the service description.
  const std::string& wsdl_url() const { return wsdl_url_; }

  // Every request so far, oldest first ({"kind": "description"} or
  // {"kind": "checkVat", "countryCode", "vatNumber", "soapAction", "contentType"}).
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

  // The checkVat requests only.
  std::vector<nlohmann::json> checks() const {
    std::vector<nlohmann::json> out;
    for (auto& r : requests()) {
      if (r.value("kind", "") == "checkVat") out.push_back(r);
    }
    return out;
  }

 private:
  std::filesystem::path record_;
  std::string wsdl_url_;
  pid_t pid_ = -1;
};

}  // namespace tarvelo::testing
