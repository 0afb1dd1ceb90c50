// The build starter data commands, which prepare clean material for packaging
// so that no development data reaches an installer:
// - `prepare_build_db (--dry-run | --confirm) [--output-dir DIR]`: a fresh
//   starter database with every migration applied (through a connection of
//   its own on the starter file), empty runtime folders and a manifest;
// - `prepare_desktop_build_data [--output-dir DIR] [--force]`: an empty
//   runtime folder skeleton with a manifest and a README.
// Neither reads or changes the working database or the live data folders;
// both refuse output folders that could be live data (a CommandError raised
// before anything is written).
#pragma once

#include <functional>

#include "db/migrations.h"
#include "framework/commands.h"

namespace tarvelo::core {

framework::Command prepare_build_db_command(
    std::function<const db::MigrationRegistry&()> migrations);
framework::Command prepare_desktop_build_data_command();

}  // namespace tarvelo::core
