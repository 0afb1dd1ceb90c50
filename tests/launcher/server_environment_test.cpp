// The children's environment for each channel, and the launcher's process id.
#include "launcher/server_environment.h"

#include <unistd.h>

#include <fstream>

#include "launcher/launcher_fixture.h"

namespace tarvelo::launcher {
namespace {

using namespace fixture;

struct ChannelCase {
  const char* name;
  // The marker is rewritten or removed for each case, so nullptr means no marker file at all.
  const char* marker;       // build_channel value in the marker; nullptr: no marker
  const char* env_channel;  // APP_BUILD_CHANNEL; nullptr: unset
  const char* channel;      // expected APP_BUILD_CHANNEL; nullptr: left as it was
  bool commercial;
};

TEST(BuildServerEnvironment, SetsTheRunModeOfTheChannel) {
  // The marker wins over the environment; "tester" and "testers" count as dev; an unknown name
  // counts as commercial; with neither, the channel stays unset and the mode is not commercial.
  const ChannelCase cases[] = {
      {"no channel at all", nullptr, nullptr, nullptr, false},
      {"marker dev", "dev", nullptr, "dev", false},
      {"marker tester", "tester", nullptr, "dev", false},
      {"marker commercial", "commercial", nullptr, "commercial", true},
      {"marker wins over the environment", "dev", "commercial", "dev", false},
      {"empty marker, environment testers", "", "testers", "dev", false},
      {"unknown name is commercial", nullptr, "premium", "commercial", true},
  };
  fs::path home = fresh_test_home();
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path marker = home / "build_channel.json";
    fs::remove(marker);
    if (c.marker) std::ofstream(marker) << "{\"build_channel\": \"" << c.marker << "\"}";
    core::Environment base = {{"TARVELO_DATA_HOME", (home / "data").string()},
                              {"WEB_DEBUG", "False"},
                              {"WEB_ALLOWED_HOSTS", "example.org"},
                              {"OTHER", "kept"}};
    if (c.env_channel) base["APP_BUILD_CHANNEL"] = c.env_channel;

    // The second option is false here, the launcher's own case; the last test shows what true
    // changes.
    core::Environment env = build_server_environment(base, {marker, false});

    EXPECT_EQ(env["TARVELO_DESKTOP_RUNTIME"], "1");
    EXPECT_EQ(env["WEB_SETTINGS_MODULE"], "invoice_system.settings");
    EXPECT_EQ(env["OTHER"], "kept");
    EXPECT_EQ(env["LOCAL_DESKTOP_STATIC_SERVE"], "True");
    // A commercial channel switches to the desktop settings, turns debug off and limits the
    // allowed hosts to the local addresses; any other channel uses the local settings with debug
    // on and keeps the given hosts.
    EXPECT_EQ(env["APP_ENV"], c.commercial ? "desktop" : "local_desktop");
    EXPECT_EQ(env["APP_MODE"], c.commercial ? "DESKTOP" : "LOCAL");
    EXPECT_EQ(env["APP_BUILD"], c.commercial ? "commercial" : "desktop-mvp");
    EXPECT_EQ(env["WEB_DEBUG"], c.commercial ? "False" : "True");
    EXPECT_EQ(env["WEB_ALLOWED_HOSTS"], c.commercial ? "127.0.0.1,localhost" : "example.org");
    if (c.channel) {
      EXPECT_EQ(env["APP_BUILD_CHANNEL"], c.channel);
    } else {
      EXPECT_EQ(env.count("APP_BUILD_CHANNEL"), 0u);
    }
  }
}

// With false the launcher's own process id replaces the one given; with true the given "4242" is
// kept, and only if none is given is this process's id used.
TEST(BuildServerEnvironment, TheLauncherSetsItsOwnIdAManagementRunKeepsTheOneItGot) {
  fs::path home = fresh_test_home();
  const std::string me = std::to_string(getpid());
  core::Environment from_launcher = {{"TARVELO_DATA_HOME", (home / "data").string()},
                                     {"TARVELO_LAUNCHER_PID", "4242"}};
  fs::path no_marker = home / "none.json";
  EXPECT_EQ(build_server_environment(from_launcher, {no_marker, false})["TARVELO_LAUNCHER_PID"],
            me);
  EXPECT_EQ(build_server_environment(from_launcher, {no_marker, true})["TARVELO_LAUNCHER_PID"],
            "4242");
  from_launcher.erase("TARVELO_LAUNCHER_PID");
  EXPECT_EQ(build_server_environment(from_launcher, {no_marker, true})["TARVELO_LAUNCHER_PID"], me);
}

}  // namespace
}  // namespace tarvelo::launcher
