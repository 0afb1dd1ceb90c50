// Building the children's environment.
#include "launcher/server_environment.h"

#include <unistd.h>

#include "core/build_channel.h"
#include "launcher/constants.h"

namespace tarvelo::launcher {

// The marker is read first. An empty string from either source counts as unset, so "" never
// becomes a channel. The optional is passed to normalize_build_channel as it is.
std::optional<std::string> resolve_launcher_build_channel(
    const core::Environment* env, const std::optional<std::filesystem::path>& marker) {
  std::optional<std::string> packaged = core::read_packaged_build_channel(marker);
  if (packaged && !packaged->empty()) return core::normalize_build_channel(packaged);
  std::optional<std::string> value = core::env_value(env, "APP_BUILD_CHANNEL");
  if (value && !value->empty()) return core::normalize_build_channel(value);
  return std::nullopt;
}

// Only an exact match with COMMERCIAL_CHANNEL picks the desktop values. Both nullopt and any other
// channel, such as "dev", get the local ones. LOCAL_DESKTOP_STATIC_SERVE is "True" either way.
void apply_launcher_runtime_environment(core::Environment& env,
                                        const std::optional<std::string>& channel) {
  const bool commercial = channel && *channel == core::COMMERCIAL_CHANNEL;
  env["APP_ENV"] = commercial ? "desktop" : "local_desktop";
  env["APP_MODE"] = commercial ? "DESKTOP" : "LOCAL";
  env["APP_BUILD"] = commercial ? "commercial" : "desktop-mvp";
  env["WEB_DEBUG"] = commercial ? "False" : "True";
  env["LOCAL_DESKTOP_STATIC_SERVE"] = "True";
}

core::Environment build_server_environment(core::Environment base,
                                           const ServerEnvironmentOptions& options) {
  core::Environment env = std::move(base);
  core::configure_desktop_runtime_environment(env);
  env["WEB_SETTINGS_MODULE"] = SETTINGS_MODULE;
  // Resolved from env after the desktop setup, so an APP_BUILD_CHANNEL inherited from base is
  // still seen when no marker is found.
  std::optional<std::string> channel = resolve_launcher_build_channel(&env, options.channel_marker);
  apply_launcher_runtime_environment(env, channel);
  if (channel) {
    // Writes the normalised value back, so children see that value rather than the raw one from
    // base. WEB_ALLOWED_HOSTS is set only for commercial; otherwise base's value, if any, stays.
    env["APP_BUILD_CHANNEL"] = *channel;
    if (*channel == core::COMMERCIAL_CHANNEL) env["WEB_ALLOWED_HOSTS"] = LOCAL_ALLOWED_HOSTS;
  }
  // The pid is replaced unless keep_launcher_pid is set and a value is already present. For
  // example, keep_launcher_pid true with no value still sets this process's pid.
  if (!options.keep_launcher_pid || !env.count("TARVELO_LAUNCHER_PID")) {
    env["TARVELO_LAUNCHER_PID"] = std::to_string(::getpid());
  }
  return env;
}

}  // namespace tarvelo::launcher
