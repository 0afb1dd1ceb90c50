// Versions, channels, the manifest's form and fitness checks, and reading a
// manifest from local sources into the manifest copy.
#include "updater/manifest.h"

#include "updater/manifest_source.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/versions.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;

TEST(Versions, ReadAndCompare) {
  // A lowercase "v" is dropped and a "-beta" suffix ignored. In "1.2rc.4", reading stops at the
  // first part that is not all digits, leaving {1}. An uppercase "V" is not dropped, so "V1.2"
  // gives an empty tuple.
  EXPECT_EQ(version_tuple("v1.2.3-beta"), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(version_tuple("1.2rc.4"), (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(version_tuple("V1.2").empty());
  // compare_versions(a, b) returns 1 when b is newer, -1 when a is newer and 0 when the tuples
  // match. Suffixes do not count, so "2.0.0" and "v2.0.0-rc1" are equal.
  EXPECT_EQ(compare_versions("2.0.0", "v2.0.0-rc1"), 0);
  EXPECT_EQ(compare_versions("1.0", "1.0.0"), 1);  // 1.0.0 is newer than 1.0
  // Parts compare as numbers, so 10 beats 9. "V2.0" reads as an empty tuple, so 0.0.1 is the newer
  // one.
  EXPECT_EQ(compare_versions("1.9.9", "1.10.0"), 1);
  EXPECT_EQ(compare_versions("0.0.1", "V2.0"), -1);
  EXPECT_EQ(compare_versions("", ""), 0);
}

TEST(Versions, ChannelsAndLabels) {
  // Input is trimmed and "Testers" maps to dev. Both "beta" and the empty string fall to
  // commercial.
  EXPECT_EQ(normalize_update_channel(" Testers "), "dev");
  EXPECT_EQ(normalize_update_channel("beta"), "commercial");
  EXPECT_EQ(normalize_update_channel(""), "commercial");
  EXPECT_EQ(channel_label("dev"), "Lokālā DEV versija");
  EXPECT_EQ(channel_label("commercial"), "Komerciālā versija");
  // The empty channel gets its own fallback label.
  EXPECT_EQ(channel_label(""), "Nav noteikts");
}

class ManifestTest : public UpdaterTest {};

// Each case changes one field of a copy of good, so the expected message belongs to that single
// rule.
TEST_F(ManifestTest, FormCheckRefusesWithTheFirstFailedRule) {
  const Json good = manifest_for("1.1.0", "x", "bytes");
  struct Case {
    const char* key;
    Json value;  // null: remove the key
    const char* message;
  } cases[] = {
      {"notes", nullptr, "Atjauninājuma manifestā trūkst lauku: notes"},
      {"product", "Other", "Atjauninājuma manifesta produkta nosaukumam jābūt Tarvelo."},
      {"package_type", "zip", "Atjauninājuma manifesta package_type vērtībai jābūt installer."},
      {"package_name", "setup.msi", "Atjauninājuma pakotnei jābūt atbalstītam .exe instalatoram."},
      {"notes", "text", "Atjauninājuma manifesta piezīmēm jābūt sarakstam."},
      {"sha256", "abc",
       "Atjauninājuma manifesta sha256 vērtībai jābūt SHA256 heksadecimālai virknei."},
  };
  for (const Case& c : cases) {
    Json manifest = good;
    // A null value stands for removing the key.
    if (c.value.is_null())
      manifest.erase(c.key);
    else
      manifest[c.key] = c.value;
    try {
      validate_manifest(manifest);
      ADD_FAILURE() << c.key << " passed";
    } catch (const ManifestFormError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Two missing fields are reported in one message, listed by name order (channel, version) rather
  // than in the order they were removed.
  Json two_missing = good;
  two_missing.erase("version");
  two_missing.erase("channel");
  // The rethrow lets EXPECT_THROW also fail if nothing is thrown, while the catch checks the
  // message.
  EXPECT_THROW(
      {
        try {
          validate_manifest(two_missing);
        } catch (const ManifestFormError& e) {
          EXPECT_STREQ(e.what(), "Atjauninājuma manifestā trūkst lauku: channel, version");
          throw;
        }
      },
      ManifestFormError);
  try {
    // An array is reported as missing fields. The expected list is checked only as this
    // alphabetical run of names.
    validate_manifest(Json::array());
  } catch (const ManifestFormError& e) {
    EXPECT_THAT(e.what(), HasSubstr("channel, min_supported_version, notes, package_name"));
  }
  // Upper-case .EXE and a digest of 64 non-hex characters pass the form check.
  Json loose = good;
  loose["package_name"] = "SETUP.EXE";
  loose["sha256"] = std::string(64, 'z');
  EXPECT_NO_THROW(validate_manifest(loose));
}

TEST_F(ManifestTest, FitnessForTheRunningApplication) {
  Json manifest = manifest_for("1.1.0", "x", "bytes");
  // A newer version on the running app's channel returns true.
  EXPECT_TRUE(validate_manifest_for_current_app(manifest));

  auto fitness = [](const Json& m, bool downgrade = false) {
    return refusal([&] { validate_manifest_for_current_app(m, downgrade); });
  };
  Json same = manifest;
  // A version no newer than the running one gets NOT_NEWER_MESSAGE, unless the downgrade flag is
  // passed.
  same["version"] = "1.0.0";
  EXPECT_EQ(fitness(same), NOT_NEWER_MESSAGE);
  EXPECT_EQ(fitness(same, /*downgrade=*/true), "passed");
  Json other_channel = manifest;
  other_channel["channel"] = "beta";  // reads as commercial
  // Channels are normalized before comparing, so "beta" is compared as commercial against the
  // app's dev channel.
  EXPECT_EQ(
      fitness(other_channel),
      "Atjauninājuma kanāls neatbilst aplikācijai: manifests ir commercial, aplikācija ir dev.");
  Json newer_minimum = manifest;
  // A minimum version above the running one is refused, and the message names that minimum.
  newer_minimum["min_supported_version"] = "1.0.1";
  EXPECT_EQ(fitness(newer_minimum), "Atjauninājumam nepieciešama vismaz versija 1.0.1.");
}

TEST_F(ManifestTest, LocalSourcesAndTheManifestCopy) {
  const Json manifest = manifest_for("1.1.0", "x", "bytes");
  const std::string text = support::dump_json(manifest);
  // The leading UTF-8 BOM and the blanks around the source are both expected to be tolerated. The
  // stored manifest.json equals the parsed manifest dumped again, not the bytes read.
  write_text(root_ / "bom.json", "\xEF\xBB\xBF" + text);
  Json read = fetch_update_manifest(" file://" + (root_ / "bom.json").string() + " ");
  EXPECT_EQ(read["version"], "1.1.0");
  EXPECT_EQ(read_file(updates_dir() / "manifest.json"), support::dump_json(read));

  // UTF-16 is refused with the UTF-8 message, text that is not JSON with the JSON one.
  write_text(root_ / "utf16.json", std::string("\xFF\xFE{\0\"\0", 6));
  EXPECT_EQ(refusal([&] { fetch_update_manifest((root_ / "utf16.json").string()); }),
            "Atjauninājuma manifests nav UTF-8 JSON fails. Norādiet update_manifest.json failu vai "
            "URL.");
  write_text(root_ / "broken.json", "{\"product\": ");
  try {
    fetch_update_manifest((root_ / "broken.json").string());
    ADD_FAILURE();
  } catch (const UpdateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("nav derīgs JSON fails"));
  }
  // Setup.EXE is never created. A source ending in .EXE, in any case, is refused before any read.
  EXPECT_EQ(refusal([&] { fetch_update_manifest((root_ / "Setup.EXE").string()); }),
            EXE_SOURCE_MESSAGE);
  // A missing file is the system's file error, not a refusal of the updater.
  EXPECT_THROW(fetch_update_manifest((root_ / "missing.json").string()),
               std::filesystem::filesystem_error);
  // Larger than 1 MiB is refused before it is parsed.
  write_text(root_ / "huge.json", std::string(MAX_MANIFEST_BYTES + 1, ' '));
  // The oversized file is refused with UpdateError rather than a JSON parse error.
  EXPECT_THROW(fetch_update_manifest((root_ / "huge.json").string()), UpdateError);
}

TEST_F(ManifestTest, FileUrls) {
  // %20 is decoded and the host "localhost" is dropped. Any other host becomes a path starting
  // with two backslashes. A plain path is not a file URL and gives nullopt.
  EXPECT_EQ(resolve_local_file_url("file:///tmp/a%20b.json"), "/tmp/a b.json");
  EXPECT_EQ(resolve_local_file_url("file://localhost/tmp/x.json"), "/tmp/x.json");
  EXPECT_EQ(resolve_local_file_url("file://server/share/x.json"), "\\\\server/share/x.json");
  EXPECT_EQ(resolve_local_file_url("/tmp/x.json"), std::nullopt);
}

TEST_F(ManifestTest, CheckStoresCheckedAndARefusedManifestStaysCached) {
  const Json newer = manifest_for("1.1.0", "x", "bytes");
  write_text(root_ / "newer.json", support::dump_json(newer));
  // A newer manifest yields a "checked" record, which is also saved to update_status.json.
  Json record = check_update((root_ / "newer.json").string());
  EXPECT_EQ(record["status"], "checked");
  EXPECT_EQ(record["message"], CHECKED_MESSAGE);
  EXPECT_EQ(read("update_status.json")["status"], "checked");

  // The status file is removed so that its absence after the refused check can be seen.
  std::filesystem::remove(updates_dir() / "update_status.json");
  Json same = newer;
  same["version"] = "1.0.0";
  write_text(root_ / "same.json", support::dump_json(same));
  // The not-newer check throws and writes no status, but the manifest copy is kept. Availability
  // therefore still reports 1.0.0 as latest and flags that there is no newer version.
  EXPECT_THROW(check_update((root_ / "same.json").string()), UpdateError);
  EXPECT_FALSE(std::filesystem::exists(updates_dir() / "update_status.json"));
  Json availability = get_update_availability();
  EXPECT_EQ(availability["latest_version"], "1.0.0");
  EXPECT_EQ(availability["is_available"], false);
  EXPECT_EQ(availability["manifest_has_no_newer_version"], true);
  EXPECT_EQ(availability["status_label"], "Aplikācija ir aktuāla");

  // With the manifest copy gone there is no latest version at all.
  std::filesystem::remove(updates_dir() / "manifest.json");
  availability = get_update_availability();
  EXPECT_TRUE(availability["latest_version"].is_null());
  EXPECT_EQ(availability["is_available"], false);
}

TEST_F(ManifestTest, SafeFileComponents) {
  // Folders before either kind of separator and a "C:" drive prefix are dropped, and spaces are
  // removed. Names that are empty, "..", end in "..", or leave nothing after the last separator
  // all throw.
  EXPECT_EQ(safe_file_component("../../evil/Tarvelo Setup.exe"), "TarveloSetup.exe");
  EXPECT_EQ(safe_file_component("C:\\x\\y\\setup.exe"), "setup.exe");
  EXPECT_EQ(safe_file_component("C:setup.exe"), "setup.exe");
  for (const char* bad : {"", "..", "dir/..", "/"})
    EXPECT_THROW(safe_file_component(bad), UpdateError);
}

}  // namespace
}  // namespace tarvelo::updater
