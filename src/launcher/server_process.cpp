// Running the migrations child and the server child.
#include "launcher/server_process.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "db/migrate_command.h"
#include "launcher/launcher_error.h"
#include "launcher/launcher_log.h"

namespace tarvelo::launcher {
namespace {

platform::ProcessSpec management_spec(const ManagementProgram& program,
                                      const std::vector<std::string>& command,
                                      const core::Environment& env,
                                      const std::filesystem::path& log) {
  platform::ProcessSpec spec;
  spec.argv = program.prefix;
  spec.argv.insert(spec.argv.end(), command.begin(), command.end());
  spec.working_dir = program.working_dir;
  spec.environment = env;
  spec.output_file = log;
  // However the launcher ends (a lost display, a kill), its children end too:
  // the server never keeps serving the user's data on its own.
  spec.end_with_parent = true;
  return spec;
}

// What the migrations child said of its failure (its last such line in the
// log past `start`, where the log ended when it started), or, when the log
// holds none (a full disk may keep it from being written), what its status
// tells; with where the log is.
std::string migration_failure(int status, const std::filesystem::path& log, std::uintmax_t start) {
  std::string said;
  std::ifstream in(log);
  in.seekg(static_cast<std::streamoff>(start));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(db::kMigrationFailedText)) said = line;
  if (said.empty())
    said = status == db::kMigrateDiskFullStatus
               ? db::disk_full_migration_message("")
               : std::string(db::kMigrationFailedText) +
                     ". Nekas netika mainīts: dati ir tādi, kādi bija pirms atjaunināšanas.";
  return said + " Žurnāls: " + log.string();
}

}  // namespace

void run_desktop_migrations(const ManagementProgram& program, const core::Environment& env,
                            const std::filesystem::path& log) {
  write_launcher_log("Running desktop database migrations.", &env);
  std::error_code no_size;
  std::uintmax_t start = std::filesystem::file_size(log, no_size);
  if (no_size) start = 0;
  platform::ChildProcess child =
      platform::ChildProcess::start(management_spec(program, {"migrate", "--noinput"}, env, log));
  const int status = child.wait();
  if (status != 0) throw DesktopLauncherError(migration_failure(status, log, start));
  write_launcher_log("Desktop database migrations completed.", &env);
}

platform::ChildProcess start_local_server(const ManagementProgram& program,
                                          const core::Environment& launcher_env, int port,
                                          const std::string& server_token,
                                          const ServerEnvironmentOptions& env_options) {
  core::Environment env = build_server_environment(launcher_env, env_options);
  const std::filesystem::path log = get_launcher_log_path(&env);
  run_desktop_migrations(program, env, log);
  const std::string address = std::string(HOST) + ":" + std::to_string(port);
  write_launcher_log("Starting Web desktop server on " + address + ".", &env);
  env.erase("TARVELO_SERVER_TOKEN");  // a value of the user's would be no secret
  env[SERVER_TOKEN_STDIN_ENV] = "1";
  platform::ProcessSpec spec =
      management_spec(program, {"runserver", address, "--noreload"}, env, log);
  spec.standard_input = server_token + "\n";
  return platform::ChildProcess::start(spec);
}

std::optional<int> shutdown_server(platform::ChildProcess& server,
                                   std::chrono::milliseconds timeout) {
  return server.stop(timeout);
}

}  // namespace tarvelo::launcher
