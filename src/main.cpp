// The one executable: without `--manage` it is the desktop launcher; with
// `--manage <command> [options]` it runs that management command in the
// server's set-up and exits with the command's status (1 after a failure).
#include <iostream>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/settings.h"
#include "db/database.h"
#include "framework/commands.h"
#include "invoice_system/registry.h"
#include "launcher/launcher.h"
#include "launcher/management_runner.h"

namespace {

// Loads the settings as the server does, then runs the command from the registry.
int dispatch(const std::vector<std::string>& args) {
  using namespace tarvelo;
  try {
    core::Settings loaded = core::load_settings();
    db::set_default_database_path(loaded.database_path());
    core::install_settings(std::move(loaded));
  } catch (const core::ConfigurationError& e) {
    std::cerr << "Configuration error: " << e.what() << std::endl;
    return 1;
  }
  framework::CommandRegistry registry;
  invoice_system::register_all_commands(registry);
  return registry.run(args);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--manage") {
    return tarvelo::launcher::run_management_command({args.begin() + 1, args.end()}, dispatch);
  }
  return tarvelo::launcher::run_launcher(argc, argv);
}
