// The one executable: without `--manage` it is the desktop launcher; with
// `--manage <command> [options]` it runs that management command in the
// server's set-up and exits with the command's status (1 after a failure).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/data_home.h"
#include "core/env.h"
#include "core/settings.h"
#include "db/database.h"
#include "framework/commands.h"
#include "invoice_system/registry.h"

namespace {

// A command run by hand sees the same data home as the launcher's children.
void prepare_manage_environment() {
  tarvelo::core::Environment env = tarvelo::core::process_environment();
  tarvelo::core::configure_desktop_runtime_environment(env);
  for (const char* name : {"TARVELO_DESKTOP_RUNTIME", "TARVELO_DATA_HOME"}) {
    setenv(name, env[name].c_str(), 1);
  }
  setenv("WEB_SETTINGS_MODULE", "invoice_system.settings", /*overwrite=*/0);
}

int run_manage(const std::vector<std::string>& args) {
  using namespace tarvelo;
  try {
    prepare_manage_environment();
    core::Settings loaded = core::load_settings();
    db::set_default_database_path(loaded.database_path());
    core::install_settings(std::move(loaded));
    framework::CommandRegistry registry;
    invoice_system::register_all_commands(registry);
    return registry.run(args);
  } catch (const core::ConfigurationError& e) {
    std::cerr << "Configuration error: " << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--manage") {
    return run_manage(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::cerr << "The desktop launcher is not available in this build yet; use --manage." << std::endl;
  return 1;
}
