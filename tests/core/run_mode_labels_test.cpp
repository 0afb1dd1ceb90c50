// The run mode values read as Latvian words on the pages.
#include "core/run_mode_labels.h"

#include <gtest/gtest.h>

namespace tarvelo::core {
namespace {

TEST(RunModeLabelsTest, BothChannelsValuesReadAsWords) {
  struct Case {
    std::string (*label)(std::string_view);
    const char* value;
    const char* words;
  } cases[] = {
      {app_build_label, "commercial", "Komerciālais būvējums"},
      {app_build_label, "desktop-mvp", "Darbvirsmas izmēģinājuma būvējums"},
      {app_env_label, "desktop", "Darbvirsmas lietotne"},
      {app_env_label, "local_desktop", "Lokālā darbvirsmas vide"},
      {app_mode_label, "DESKTOP", "Darbvirsmas režīms"},
      {app_mode_label, "LOCAL", "Lokālais režīms"},
      {app_mode_label, " Local ", "Lokālais režīms"},
      {app_env_label, "", "Nav norādīts"},
      {app_env_label, "staging", "staging"},  // set by hand: shown as it is
  };
  for (const Case& c : cases) EXPECT_EQ(c.label(c.value), c.words) << c.value;
}

}  // namespace
}  // namespace tarvelo::core
