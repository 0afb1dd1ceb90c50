// A data home for the fuzz targets that read the application's own files or
// database: a fresh folder under the temporary folder with the shell's
// settings installed and its tables migrated, made once per process. The
// folder stays for the process's life; the fuzzer runs many inputs in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/migrations.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/migrations.h"
#include "support/crypto.h"

namespace tarvelo::fuzzing {

inline const std::filesystem::path& fuzz_home() {
  static const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    const std::filesystem::path root(pattern);
    std::filesystem::create_directories(root / "user");
    setenv("HOME", (root / "user").c_str(), 1);
    setenv("TARVELO_DATA_HOME", (root / "data-home").c_str(), 1);
    setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
    setenv("LOG_LEVEL", "CRITICAL", 1);
    setenv("APP_BUILD_CHANNEL", "dev", 1);
    setenv("WEB_SECRET_KEY", "fuzz-signing-secret-that-is-long-enough-for-the-framework-000001", 1);
    support::set_password_hash_cost(1, 8192);
    core::Settings loaded = core::load_settings();
    db::set_default_database_path(loaded.database_path());
    core::install_settings(std::move(loaded));
    db::MigrationRegistry registry;
    framework::register_framework_migrations(registry);
    core::register_core_migrations(registry);
    db::MigrationRunner(db::connection(), registry).migrate();
    return root / "data-home";
  }();
  return home;
}

}  // namespace tarvelo::fuzzing
