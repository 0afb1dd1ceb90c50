// The build step that writes the open-source notice files of this version
// from the inventories under third_party/ (or only compares them):
//
//   tarvelo_notices_tool <repository root> [--check]
//
// Prints the counts as one line of JSON; exit status 1 with the refusal on
// standard error.
#include <iostream>
#include <string>

#include "core/third_party_notices.h"

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[2]) == "--check";
  if (argc < 2 || argc > 3 || (argc == 3 && !check)) {
    std::cerr << "usage: tarvelo_notices_tool <repository> [--check]\n";
    return 2;
  }
  try {
    std::cout << tarvelo::core::generate_third_party_notices(argv[1], check).to_json() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
