// Checks that every build input carrying a version takes it from the version
// constants of core/version.h: the settings source, the packager's version
// resource, the installer's version include and script, and the update-manifest
// generator. The management command `check_version_consistency` prints them.
//
// Works on the repository (the folder holding `app/`, `src/`, `build_scripts/`
// and `installer/`); a missing input throws std::filesystem::filesystem_error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/commands.h"

namespace tarvelo::core {

// One check's outcome; `ok` exactly when expected and actual are the same text.
struct VersionCheck {
  std::string name;
  std::string expected;
  std::string actual;
  bool ok = false;
};

// The 14 checks in their fixed order. `repository_root` defaults to the
// project folder.
std::vector<VersionCheck> collect_version_consistency_checks(
    const std::optional<std::filesystem::path>& repository_root = {});
std::vector<VersionCheck> version_consistency_failures(
    const std::optional<std::filesystem::path>& repository_root = {});

framework::Command check_version_consistency_command();

}  // namespace tarvelo::core
