// The packaging step run by the install rules: adds the rule files the build
// channel allows to a staged package, drops what a commercial package must not
// carry and refuses the package when the final guard fails. Before anything
// is staged it refuses stale open-source notices and, for a commercial
// package, a licence review still open (unless --allow-licence-review).
//
//   tarvelo_payload_tool <repository root> <validation folder> <staging folder>
//                        [--allow-licence-review]
//
// Exit status 0 with a one-line summary, 1 with the refusal on standard error.
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include <algorithm>

#include "core/build_channel.h"
#include "core/payload_filter.h"
#include "core/third_party_notices.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace tarvelo::core;
  const bool allow_review = argc == 5 && std::string(argv[4]) == "--allow-licence-review";
  if (argc != 4 && !allow_review) {
    std::cerr << "usage: tarvelo_payload_tool <repository> <validation> <stage> "
                 "[--allow-licence-review]\n";
    return 2;
  }
  const fs::path repository = argv[1], validation = argv[2], stage = argv[3];
  try {
    const std::string channel = read_build_channel(stage / "app" / BUILD_CHANNEL_FILE);
    // A package carries the e-invoice rule files: said plainly here, before
    // the notices check would only find their licence text missing.
    if (!fs::is_directory(validation))
      throw std::runtime_error("The e-invoice rule files are not in " + validation.string() +
                               "; a package carries them (see the README)");
    validate_packaging_inputs(repository, allow_review || channel == DEV_CHANNEL);
    for (const PayloadEntry& entry : schematron_datas(repository, validation, channel)) {
      fs::path target = stage / entry.destination;
      fs::create_directories(target.parent_path());
      fs::copy_file(entry.source, target, fs::copy_options::overwrite_existing);
    }
    StagedPayload staged = scan_staged_payload(stage);
    std::vector<PayloadEntry> datas;
    for (const std::string& path : staged.datas) datas.push_back({path, stage / path});
    std::vector<PayloadEntry> kept = filter_datas(datas, channel);
    for (const PayloadEntry& entry : datas)
      if (std::find(kept.begin(), kept.end(), entry) == kept.end()) fs::remove(entry.source);
    for (const std::string& name : staged.binaries)
      if (exclude_module(name, channel)) fs::remove(stage / name);
    validate_payload(scan_staged_payload(stage), channel);
    std::cout << "Payload ready: channel=" << channel << ", files=" << kept.size() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
