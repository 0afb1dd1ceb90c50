// The management-command runner.
#include "launcher/management_runner.h"

#include <cxxabi.h>
#include <stdlib.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "core/app_paths.h"
#include "core/build_channel.h"
#include "launcher/constants.h"
#include "launcher/launcher_log.h"
#include "launcher/safe_management_stdio.h"
#include "launcher/server_environment.h"

namespace tarvelo::launcher {
namespace {

// This command is refused only in a packaged build whose resolved channel is the commercial one.
constexpr const char* kDevOnlyCommand = "generate_template_previews";

// The demangled buffer is allocated by __cxa_demangle and freed through std::free by the
// unique_ptr. When demangling fails, the raw type name is returned instead.
std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? readable.get() : name;
}

// "<type>: <message>" of the exception being handled.
std::string current_failure() {
  // The bare rethrow inspects the exception being handled. That means this may only be called from
  // inside a catch block, since with no active exception the rethrow calls std::terminate.
  try {
    throw;
  } catch (const std::exception& error) {
    return demangled(typeid(error).name()) + ": " + error.what();
  } catch (...) {
    // For an exception not derived from std::exception, the type comes from the C++ ABI. When even
    // that is null, the text is "unknown failure".
    std::type_info* type = abi::__cxa_current_exception_type();
    return type ? demangled(type->name()) : "unknown failure";
  }
}

// The message alone, for the person at the terminal: a type name says
// nothing to them (the launcher log keeps it).
std::string current_failure_message() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

core::Environment build_management_environment(core::Environment current,
                                               const ManagementRunOptions& options) {
  ServerEnvironmentOptions env_options;
  env_options.channel_marker = options.channel_marker;
  // A hand-run command keeps the TARVELO_LAUNCHER_PID it inherited instead of having it dropped as
  // a fresh server child would.
  env_options.keep_launcher_pid = true;
  return build_server_environment(std::move(current), env_options);
}

void prepare_management_environment(const ManagementRunOptions& options) {
  if (options.packaged) {
    for (const auto& [name, value] :
         build_management_environment(core::process_environment(), options)) {
      // Overwriting is on, so a packaged command always takes the launcher's child values over its
      // own inherited ones. WEB_SETTINGS_MODULE below keeps any value already set.
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  setenv("WEB_SETTINGS_MODULE", SETTINGS_MODULE, /*overwrite=*/0);
}

int run_management_command(const std::vector<std::string>& args, const CommandDispatch& dispatch,
                           const ManagementRunOptions& options) {
  std::filesystem::path log;
  // This step runs before any redirection. A failure here is therefore reported on the real
  // terminal, and nothing is logged.
  try {
    prepare_management_environment(options);
    log = get_launcher_log_path();
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }

  // console_less is passed as the constructor's first argument. The object restores the streams in
  // its destructor on every return below, including status 2 and status 1.
  SafeManagementStdio stdio(options.console_less, log);
  // All three conditions must hold. An unresolved channel, or a command run with no words, goes on
  // to dispatch.
  if (options.packaged && !args.empty() && args.front() == kDevOnlyCommand &&
      resolve_launcher_build_channel(nullptr, options.channel_marker) ==
          std::optional<std::string>(core::COMMERCIAL_CHANNEL)) {
    std::cerr << kDevOnlyCommand
              << " is a DEV-only command and is not available in the commercial application."
              << std::endl;
    return 2;
  }
  try {
    return dispatch(args);
  } catch (...) {
    // Both texts are taken while the exception is still active, which current_failure and
    // current_failure_message require. The later log calls might replace the active exception.
    std::string failure = current_failure();
    std::string message = current_failure_message();
    try {
      write_launcher_log("Management command failed; see traceback below.");
      // The typed failure goes on its own raw line, without a timestamp, under the stamped
      // headline.
      append_launcher_log(log, failure + "\n");
    } catch (const std::exception&) {
      // The log is out of reach; the status still tells the failure.
    }
    // Said on the terminal as well, unless that is the log already.
    if (!stdio.stderr_redirected()) std::cerr << message << std::endl;
    return 1;
  }
}

int run_management_command(const std::vector<std::string>& args, const CommandDispatch& dispatch) {
  ManagementRunOptions options;
  // packaged is forced on, while console_less keeps its default of false.
  options.packaged = true;
  return run_management_command(args, dispatch, options);
}

}  // namespace tarvelo::launcher
