// `prepare_build_db` and `prepare_desktop_build_data`.
#include "core/build_starter_commands.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "core/version.h"
#include "db/migrate_command.h"
#include "framework/command_style.h"
#include "support/json_file.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// Folders for the starter database run; the desktop skeleton below adds backups and release
// folders.
const char* const kBuildDbDirs[] = {"data", "exports/pdf", "exports/xml", "logs",
                                    "media/company_logos"};
const char* const kDesktopDirs[] = {
    "data",    "exports/pdf",        "exports/xml",    "logs", "media/company_logos",
    "backups", "releases/downloads", "releases/staged"};

// weakly_canonical resolves links in the existing part of the path; on error the absolute path is
// only normalised lexically, without resolving links.
fs::path absolute_normal(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::weakly_canonical(fs::absolute(path), ec);
  return ec ? fs::absolute(path).lexically_normal() : absolute;
}

// `path` is `folder` or lies inside it.
bool is_within(const fs::path& path, const fs::path& folder) {
  // "/a/b" in "/a" gives "b" (true), "/a" in "/a" gives "." (true), "/a/c" in "/a/b" gives "../c"
  // (false); paths with different roots give an empty result (false).
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// Each live folder is normalised here, but `output` is compared as given, so callers pass it
// already through absolute_normal.
bool inside_live_folder(const fs::path& output) {
  const Settings& s = settings();
  for (const fs::path& live : {s.data_dir, s.exports_dir, s.media_dir, s.logs_dir})
    if (is_within(output, absolute_normal(live))) return true;
  return false;
}

// Existing folders are kept, and a .gitkeep is created only where none exists, so nothing already
// inside is replaced.
std::vector<fs::path> create_runtime_dirs(const fs::path& output,
                                          const std::vector<const char*>& dirs) {
  std::vector<fs::path> created;
  for (const char* dir : dirs) {
    fs::path folder = output / dir;
    fs::create_directories(folder);
    if (!fs::exists(folder / ".gitkeep")) std::ofstream(folder / ".gitkeep");
    created.push_back(folder);
  }
  return created;
}

// Truncates any earlier content; a failed flush becomes an error naming the file.
void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("Could not write " + file.string());
}

// An ordered_json array keeps the items in the given order.
nlohmann::ordered_json string_list(const std::vector<const char*>& items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const char* item : items) list.push_back(item);
  return list;
}

// A starter database is whole when the manifest beside it names it: the
// manifest is published only after the database.
bool is_complete_starter(const fs::path& starter, const fs::path& manifest_path) {
  std::error_code ec;
  if (!fs::is_regular_file(manifest_path, ec)) return false;
  std::ifstream in(manifest_path, std::ios::binary);
  const nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
  // The manifest must name this exact starter path; a missing, unreadable or non-object manifest
  // means the starter is not whole.
  return manifest.is_object() && manifest.value("starter_database", "") == starter.string();
}

// A database file with its journal, WAL and shared-memory files.
void remove_database_files(const fs::path& database) {
  // The empty suffix removes the database itself; errors are ignored, so files that do not exist
  // are no failure.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code ec;
    fs::remove(fs::path(database.string() + suffix), ec);
  }
}

struct BuildDbOptions {
  bool dry_run = false;
  bool confirm = false;
  std::string output_dir;
};

int run_prepare_build_db(const BuildDbOptions& options,
                         const std::function<const db::MigrationRegistry&()>& migrations) {
  framework::use_utf8_output();
  const Settings& s = settings();
  // Without --output-dir, the starter goes to build/desktop_starter_db under the project root.
  const fs::path output =
      absolute_normal(options.output_dir.empty() ? s.project_root / "build" / "desktop_starter_db"
                                                 : fs::path(options.output_dir));
  const fs::path working = absolute_normal(s.database_path());
  const fs::path starter = output / "data" / "db.sqlite3";
  const std::vector<const char*> dirs(std::begin(kBuildDbDirs), std::end(kBuildDbDirs));

  // The guards run before the dry-run branch, so a dry run refuses exactly the folders a real run
  // would.
  if (output == absolute_normal(s.project_root))
    throw framework::CommandError("Refusing to prepare a build DB directly in the project root.");
  if (inside_live_folder(output))
    throw framework::CommandError(
        "Refusing to prepare a build DB inside a live runtime data directory.");
  if (starter == working)
    throw framework::CommandError("Refusing to use the working database as the build starter DB.");

  // The dry run prints its plan and returns before any folder or file is created.
  if (options.dry_run) {
    std::cout << "prepare_build_db mode: DRY RUN\n"
              << "Output directory: " << output.string() << "\n"
              << "Starter database to create: " << starter.string() << "\n"
              << "Working database that will not be touched: " << working.string() << "\n"
              << "Migrations would be applied to the starter database only.\n"
              << "No demo clients, invoices, proformas, PDF/XML exports, media uploads, or logs "
                 "would be copied.\n"
              << "Runtime directories to create:\n";
    for (const char* dir : dirs) std::cout << " - " << (output / dir).string() << "\n";
    std::cout << "\n"
              << framework::style_warning(
                     "Dry-run only. Re-run with --confirm to create the starter DB.")
              << std::endl;
    return 0;
  }
  const fs::path manifest_path = output / "build_db_manifest.json";
  // Only a starter without a manifest naming it is replaced; a finished one is never overwritten.
  if (fs::exists(starter)) {
    if (is_complete_starter(starter, manifest_path))
      throw framework::CommandError("Starter DB already exists and will not be overwritten: " +
                                    starter.string());
    // No manifest names it: the half-made database of a run that was killed
    // before this one published its files whole.
    std::cout << framework::style_warning(
                     "Replacing an incomplete starter DB left by an "
                     "interrupted run: " +
                     starter.string())
              << "\n";
  }
  create_runtime_dirs(output, dirs);
  // Built under a name of its own, so a run killed half-way never leaves a
  // file under the final name; the leftovers of such a run go first.
  const fs::path building = starter.parent_path() / ".db.sqlite3.building";
  // Leftovers of an earlier interrupted build go first, so the migration always starts from an
  // empty database file.
  remove_database_files(building);
  std::ostringstream quiet, failure;
  // Migration output is captured, not printed; on failure the partial files are removed and the
  // captured error text is thrown.
  if (db::run_migrate_command(migrations(), building, std::nullopt, std::nullopt, quiet, failure) !=
      0) {
    remove_database_files(building);
    throw std::runtime_error(failure.str());
  }

  nlohmann::ordered_json manifest;
  manifest["purpose"] = "desktop_build_starter_database";
  manifest["app_version"] = APP_VERSION;
  // The stored starter path is what is_complete_starter matches on a later run.
  manifest["starter_database"] = starter.string();
  manifest["contains_working_database"] = false;
  manifest["working_database"] = working.string();
  manifest["database_policy"] =
      "Use this clean starter DB for packaging or run migrations against a fresh user data "
      "directory. Do not package the development data/db.sqlite3.";
  manifest["excluded_runtime_data"] =
      string_list({"demo clients", "demo invoices", "demo proformas", "old PDF/XML exports",
                   "old log files", "uploaded media"});
  manifest["runtime_dirs"] = string_list(dirs);
  // The database first, then its manifest: a file under the final name
  // without a manifest is only ever an unfinished one.
  const fs::path manifest_building = output / ".build_db_manifest.json.building";
  // Order matters: manifest text to a temporary file, database renamed into place, then manifest
  // renamed; a manifest naming the starter therefore only appears once the starter is complete.
  write_text(manifest_building, support::dump_json(manifest));
  // The rename also replaces an incomplete starter left by an earlier run, which was only warned
  // about above.
  fs::rename(building, starter);
  fs::rename(manifest_building, manifest_path);

  std::cout << framework::style_success("Prepared clean build starter DB: " + starter.string())
            << "\n"
            << "Working database was not touched: " << working.string() << "\n"
            << "Runtime export, media, and log directories were created empty." << std::endl;
  return 0;
}

struct DesktopOptions {
  std::string output_dir;
  bool force = false;
};

int run_prepare_desktop_build_data(const DesktopOptions& options) {
  framework::use_utf8_output();
  const Settings& s = settings();
  const fs::path project = absolute_normal(s.project_root);
  const fs::path output = absolute_normal(options.output_dir.empty()
                                              ? s.project_root / "build" / "desktop_runtime_starter"
                                              : fs::path(options.output_dir));
  // Only reported in the manifest and output; the working database is never opened or copied.
  const fs::path working = absolute_normal(s.data_dir / "db.sqlite3");
  const std::vector<const char*> dirs(std::begin(kDesktopDirs), std::end(kDesktopDirs));

  const std::string name = output.filename().string();
  // Catches output set directly to the project's data, logs, media or exports folder by name, even
  // when the settings place the live folders elsewhere.
  const bool project_data_folder =
      output.parent_path() == project &&
      (name == "data" || name == "logs" || name == "media" || name == "exports");
  if (output == project || project_data_folder || inside_live_folder(output))
    throw framework::CommandError(
        "Refusing to prepare build data inside a live runtime data directory.");
  // The skeleton's manifest promises no working database: the data home
  // itself, any folder inside it and any folder around it would break that.
  const fs::path home = absolute_normal(s.runtime_base_dir);
  // Tested both ways: output inside the data home, the home itself (relative "."), or a folder
  // that contains the home are all refused.
  if (is_within(output, home) || is_within(home, output))
    throw framework::CommandError(
        "Refusing to prepare build data in, inside or around the live "
        "data home: " +
        home.string());
  std::error_code ec;
  // A non-empty folder needs --force; a failed status check sets `ec` and counts as false, so the
  // run goes on.
  if (fs::is_directory(output, ec) && !fs::is_empty(output, ec) && !options.force)
    throw framework::CommandError(
        "Output directory is not empty. Re-run with --force or choose another --output-dir.");

  // With --force, existing files stay, but the manifest and README files are rewritten.
  fs::create_directories(output);
  std::vector<fs::path> created = create_runtime_dirs(output, dirs);
  nlohmann::ordered_json manifest;
  manifest["purpose"] = "desktop_runtime_starter";
  manifest["app_version"] = APP_VERSION;
  manifest["contains_working_database"] = false;
  manifest["working_database"] = working.string();
  manifest["database_policy"] =
      "Do not copy data/db.sqlite3 into the installer. Run migrations on first launch or during "
      "installer setup.";
  manifest["excluded_runtime_data"] =
      string_list({"demo clients", "demo invoices", "demo proformas", "PDF/XML exports",
                   "log files", "uploaded media"});
  manifest["runtime_dirs"] = string_list(dirs);
  write_text(output / "desktop_runtime_manifest.json", support::dump_json(manifest));
  write_text(output / "README.txt",
             "Clean desktop runtime starter.\n"
             "\n"
             "This directory intentionally does not include data/db.sqlite3.\n"
             "The desktop build must run Web migrations against the user's local data directory "
             "on first launch or during installer setup.\n"
             "Do not copy demo clients, invoices, proformas, exports, logs, or uploaded media "
             "from the development workspace.\n");

  std::cout << framework::style_success("Prepared clean desktop runtime skeleton: " +
                                        output.string())
            << "\n"
            << "Created runtime directories:\n";
  for (const fs::path& folder : created) std::cout << " - " << folder.string() << "\n";
  std::cout << "Working database was not copied: " << working.string() << std::endl;
  return 0;
}

}  // namespace

framework::Command prepare_build_db_command(
    std::function<const db::MigrationRegistry&()> migrations) {
  return {"prepare_build_db",
          "Prepare a clean starter SQLite database for desktop builds without touching the "
          "working database.",
          [migrations](CLI::App& app) {
            // Held in a shared_ptr so the fields CLI11 binds to outlive this setup lambda and are
            // still there when the returned run lambda executes.
            auto options = std::make_shared<BuildDbOptions>();
            auto* dry =
                app.add_flag("--dry-run", options->dry_run,
                             "Show what would be prepared without creating or changing files.");
            auto* confirm = app.add_flag("--confirm", options->confirm,
                                         "Create the clean starter database and runtime "
                                         "directories.");
            // CLI11 rejects giving both flags at parse time; giving neither is caught in the run
            // lambda below with exit code 2.
            dry->excludes(confirm);
            app.add_option("--output-dir", options->output_dir,
                           "Target build directory. The starter database is created under "
                           "data/db.sqlite3 inside this directory.");
            return [options, migrations] {
              if (options->dry_run == options->confirm)
                throw framework::CommandError(
                    "one of the arguments --dry-run --confirm is required", 2);
              return run_prepare_build_db(*options, migrations);
            };
          }};
}

framework::Command prepare_desktop_build_data_command() {
  return {"prepare_desktop_build_data",
          "Prepare a clean runtime data skeleton for desktop packaging without touching the "
          "working database.",
          [](CLI::App& app) {
            // Shared for the same reason as in prepare_build_db: the bound fields must live until
            // the run lambda is called.
            auto options = std::make_shared<DesktopOptions>();
            app.add_option("--output-dir", options->output_dir,
                           "Target directory for the clean runtime skeleton.");
            app.add_flag("--force", options->force,
                         "Allow writing into an existing output directory. Existing files are "
                         "not deleted.");
            return [options] { return run_prepare_desktop_build_data(*options); };
          }};
}

}  // namespace tarvelo::core
