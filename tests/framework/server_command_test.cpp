// The `runserver` command's set-up: the options it declares stay valid until
// the command runs (CLI11 writes parsed values after the set-up returned; the
// sanitizer build turns a write into a freed value into a failure here).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/commands.h"
#include "framework/dispatcher.h"
#include "framework/server.h"

namespace tarvelo::framework {
namespace {

TEST(RunserverCommand, ParsesItsFlagAndAddressBeforeBuildingTheSite) {
  CommandRegistry registry;
  int dispatchers_made = 0;
  register_server_commands(registry, [&]() -> std::shared_ptr<Dispatcher> {
    ++dispatchers_made;
    return nullptr;
  });
  // Both orders of the flag; an address that does not parse stops the command
  // before any site is built, so nothing listens.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"runserver", "--noreload", "no-such-address:x"},
        std::vector<std::string>{"runserver", "no-such-address:x", "--noreload"}}) {
    testing::internal::CaptureStderr();
    const int status = registry.run(args);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << said;
  }
  EXPECT_EQ(dispatchers_made, 0);
}

}  // namespace
}  // namespace tarvelo::framework
