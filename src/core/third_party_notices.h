// The open-source notices the application ships: the build tool that turns the
// two inventories under `third_party/` into the five notice files of
// `app/static/licenses/`, its comparing mode, and the packaging gate.
//
// Inputs: `third_party/components.json` (the components, their licences and
// the digests of their original notice files, which lie in the notice folder
// and are only read) and `third_party/third_party_source_manifest.json`.
// Every input check runs before anything is written, so a run writes all
// five files or none. Output is byte-for-byte stable for equal inputs.
//
// Errors: NoticeInputError (a refused input, a stale file, an open review at
// the gate); std::filesystem::filesystem_error when a file cannot be written.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "framework/commands.h"

namespace tarvelo::core {

class NoticeInputError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct NoticeCounts {
  std::size_t components = 0;
  std::size_t original_notices = 0;
  std::size_t generated_files = 5;
  std::size_t source_archives = 0;
  // {"components": .., "original_notices": .., "generated_files": 5, "source_archives": ..}
  std::string to_json() const;
};

// `root` is the repository root (the folder holding `app/` and
// `third_party/`). With `check` the five files must already hold exactly the
// produced bytes ("Generated documentation is stale: <file>"); nothing is
// written. Without `with_rule_files` (a build that lacks the e-invoice rule
// files and so carries none) a component whose notices all come from them
// (origin "validation:...") is left out of the files and the counts.
NoticeCounts generate_third_party_notices(const std::filesystem::path& root, bool check,
                                          bool with_rule_files = true);

// The packaging gate: a comparing run, then the review blockers of the
// written manifest refuse the package unless `review_allowed`.
NoticeCounts validate_packaging_inputs(const std::filesystem::path& root,
                                       bool review_allowed = false);

// `generate_third_party_notices [--check]` on the repository that holds the
// application folder.
framework::Command generate_third_party_notices_command();

}  // namespace tarvelo::core
