// The build step that writes the open-source notice files of this version
// from the inventories under third_party/ (or only compares them):
//
//   tarvelo_notices_tool <repository root> [--check] [--without-rule-files]
//
// --without-rule-files: the build has no e-invoice rule files, so their
// component is left out of the notices.
// Prints the counts as one line of JSON; exit status 1 with the refusal on
// standard error.
#include <iostream>
#include <string>

#include "core/third_party_notices.h"

int main(int argc, char** argv) {
  bool check = false, with_rule_files = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (arg == "--without-rule-files") {
      with_rule_files = false;
    } else {
      argc = 0;
      break;
    }
  }
  if (argc < 2) {
    std::cerr << "usage: tarvelo_notices_tool <repository> [--check] [--without-rule-files]\n";
    return 2;
  }
  try {
    std::cout
        << tarvelo::core::generate_third_party_notices(argv[1], check, with_rule_files).to_json()
        << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
