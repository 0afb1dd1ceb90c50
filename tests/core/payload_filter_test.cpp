// The payload filter: the strict channel reader, what a commercial package
// drops, the pinned Peppol file, the final guard, and the real install rules
// staging a package that passes it.
#include "core/payload_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "run_process.h"
#include "shared_data.h"
#include "support/crypto.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Writes text in binary mode and creates the parent folders first, so fixtures can point at any
// new path.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Runs the action and returns the PayloadError message, or an empty string if nothing was thrown.
std::string refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const PayloadError& e) {
    return e.what();
  }
  return "";
}

TEST(PayloadChannel, StrictReadOfEnvironmentAndMarker) {
  const fs::path dir = testing::fresh_test_dir("payload/channel");
  const fs::path none = dir / "absent.json", dev = dir / "dev.json", bad = dir / "bad.json";
  // The dev marker starts with a byte-order mark, and the reader must accept it.
  write(dev, "\xEF\xBB\xBF{\"build_channel\": \"dev\"}");
  write(bad, "{\"build_channel\": \"Dev\"}");
  struct Case {
    fs::path marker;
    std::optional<std::string> env;
    std::string result;  // the channel, or the refusal
  };
  // Channel values are case-sensitive and an empty value is invalid. With no marker and no
  // variable the channel is commercial, and when both are present they must agree.
  const Case cases[] = {
      {none, std::nullopt, "commercial"},
      {none, "dev", "dev"},
      {none, "Commercial", "Invalid APP_BUILD_CHANNEL"},
      {none, "", "Invalid APP_BUILD_CHANNEL"},
      {none, "tester", "Invalid APP_BUILD_CHANNEL"},
      {dev, std::nullopt, "dev"},
      {dev, "dev", "dev"},
      {dev, "commercial", "Build channel environment and marker disagree"},
      {bad, std::nullopt, "Invalid build channel marker"},
  };
  for (const Case& c : cases) {
    Environment env;
    // When a case has no value, the variable is left out of the environment, which differs from
    // setting it empty.
    if (c.env) env["APP_BUILD_CHANNEL"] = *c.env;
    std::string got;
    try {
      // The Environment is passed in, so the process environment plays no part in these cases.
      got = read_build_channel(c.marker, &env);
    } catch (const PayloadError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result) << c.marker << " / " << c.env.value_or("(unset)");
  }
  write(bad, "{not json");
  Environment empty;
  // A marker that is not JSON raises the JSON parse error itself, not a PayloadError.
  EXPECT_THROW(read_build_channel(bad, &empty), nlohmann::json::parse_error);
}

TEST(PayloadFilter, TestCodeAndDataAreRecognisedByWholeNameParts) {
  // Module names are split at dots and underscores, and a whole part such as test, tests, e2e or
  // test_all marks test code.
  for (const char* name : {"tests.clients", "invoices.test_aud_decimal_001", "test_all",
                           "e2e_tests.server", "core_tests", "server_e2e_test"})
    EXPECT_TRUE(exclude_module(name, "commercial")) << name;
  // Names that only contain "test" inside a longer word are kept.
  for (const char* name : {"invoices", "contest", "tarvelo", "latest"})
    EXPECT_FALSE(exclude_module(name, "commercial")) << name;
  // In the dev channel, test modules are not excluded.
  EXPECT_FALSE(exclude_module("core_tests", "dev"));

  // Data paths are split at either slash, and a trailing separator does not matter. A file whose
  // stem is test counts as test data, as do test-named folders.
  for (const char* path : {"app/static/img/test_banner.png", "app\\tests\\x.json",
                           "/e2e_tests/a.txt/", "app/static/test.css", "a/test_all.json"})
    EXPECT_TRUE(is_test_data(path)) << path;
  // A folder called testing is not a test part, so its files stay.
  for (const char* path :
       {"app/static/img/contest.png", "app/templates/latest.html", "app/static/testing/x.css"})
    EXPECT_FALSE(is_test_data(path)) << path;

  const std::vector<PayloadEntry> entries = {
      {"app/validation/schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch", {}},
      {"app/validation/schematron/peppol_bis_billing_3/rules/sch/Other.sch", {}},
      {"app/validation/schematron/en16931/xslt/EN16931-UBL-validation.xslt", {}},
      {"app/static/img/test_banner.png", {}},
  };
  // In commercial, only the pinned Peppol file survives among the Peppol rules. The EN16931 file
  // stays and the test image goes, with the input order kept.
  std::vector<PayloadEntry> kept = filter_datas(entries, "commercial");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].destination, PEPPOL_RUNTIME_FILE);
  EXPECT_EQ(kept[1].destination, entries[2].destination);
  // In dev, nothing is filtered out.
  EXPECT_EQ(filter_datas(entries, "dev"), entries);
  // filter_modules applies the same whole-part rule to the module list.
  EXPECT_EQ(filter_modules({"tarvelo", "core_tests"}, "commercial"),
            std::vector<std::string>{"tarvelo"});
}

// Builds a small rule tree with two Peppol schematron files, one EN16931 stylesheet and one UBL
// schema, plus a manifest that each test writes through pin.
class PeppolPin : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = testing::fresh_test_dir("payload/pin");
    validation_ = repo_ / "rules";
    write(validation_ / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch",
          "<schema/>");
    write(validation_ / "schematron/peppol_bis_billing_3/rules/sch/Other.sch", "<other/>");
    write(validation_ / "schematron/en16931/xslt/EN16931-UBL-validation.xslt", "<xsl/>");
    write(validation_ / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd", "<xsd/>");
  }
  // Replaces the pin manifest with a files array built from the given entries.
  void pin(const std::string& files) {
    write(repo_ / PEPPOL_RUNTIME_MANIFEST, "{\"files\": [" + files + "]}");
  }
  // One manifest entry whose source and destination are both PEPPOL_RUNTIME_FILE, with the given
  // size and SHA-256.
  std::string entry(std::uintmax_t bytes, const std::string& sha) {
    return std::string("{\"source\": \"") + PEPPOL_RUNTIME_FILE + "\", \"destination\": \"" +
           PEPPOL_RUNTIME_FILE + "\", \"bytes\": " + std::to_string(bytes) + ", \"sha256\": \"" +
           sha + "\"}";
  }
  fs::path repo_, validation_;
};

TEST_F(PeppolPin, CommercialTakesThePinnedFileAndTheWholeEn16931Folder) {
  // 9 is the byte length of "<schema/>", so this entry matches the fixture file exactly.
  pin(entry(9, support::sha256_hex("<schema/>")));
  std::vector<std::string> destinations;
  for (const PayloadEntry& e : schematron_datas(repo_, validation_, "commercial"))
    destinations.push_back(e.destination);
  // The commercial set holds the EN16931 folder, the pinned file and the schema, and leaves out
  // the other Peppol rule file.
  EXPECT_EQ(destinations,
            (std::vector<std::string>{
                "app/validation/schematron/en16931/xslt/EN16931-UBL-validation.xslt",
                PEPPOL_RUNTIME_FILE, "app/validation/xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd"}));
  // Dev takes all four fixture files.
  EXPECT_EQ(schematron_datas(repo_, validation_, "dev").size(), 4u);
}

TEST_F(PeppolPin, AnotherSetOrAChangedFileIsRefused) {
  const std::string good = entry(9, support::sha256_hex("<schema/>"));
  const auto run = [&] { schematron_datas(repo_, validation_, "commercial"); };
  // The manifest must list exactly one file: a duplicate entry and an empty list are refused
  // alike.
  pin(good + ", " + good);
  EXPECT_EQ(refusal(run), "Unexpected commercial Peppol runtime set");
  pin("");
  EXPECT_EQ(refusal(run), "Unexpected commercial Peppol runtime set");
  // A wrong size and a wrong hash give the same pin refusal.
  pin(entry(10, support::sha256_hex("<schema/>")));
  EXPECT_EQ(refusal(run), "Commercial Peppol runtime input does not match its upstream pin");
  pin(entry(9, support::sha256_hex("<schemX/>")));
  EXPECT_EQ(refusal(run), "Commercial Peppol runtime input does not match its upstream pin");
}

TEST(PayloadGuard, RefusesInOrderAndNamesWhatItFound) {
  StagedPayload payload;
  payload.binaries = {"tarvelo"};
  payload.datas = {"app/validation/schematron/en16931/xslt/EN16931-UBL-validation.xslt",
                   PEPPOL_RUNTIME_FILE, "app/validation/xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd",
                   "app/validation/xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd"};
  // A commercial payload needs both UBL main schemas.
  EXPECT_NO_THROW(validate_payload(payload, "commercial"));

  StagedPayload broken = payload;
  broken.datas.erase(broken.datas.begin() + 2);
  // The refusal lists what is missing, in the quoted-list form.
  EXPECT_THAT(refusal([&] { validate_payload(broken, "commercial"); }),
              HasSubstr("missing=['app/validation/xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd']"));
  broken.datas.push_back("app/static/tests/b.png");
  broken.datas.push_back("app/static/img/test_a.png");
  // Once test data is present, that refusal wins over the missing file. The found files are listed
  // sorted, not in the order they were added.
  EXPECT_EQ(refusal([&] { validate_payload(broken, "commercial"); }),
            "Commercial test-data exclusion failed: data=['app/static/img/test_a.png', "
            "'app/static/tests/b.png']");
  broken.binaries.push_back("core_tests");
  // A test module wins over test data, which shows the order of the checks.
  EXPECT_EQ(refusal([&] { validate_payload(broken, "commercial"); }),
            "Commercial test-module exclusion failed: modules=['core_tests']");
  broken.schematron_users = {"tarvelo"};
  // Schematron users are refused ahead of everything else.
  EXPECT_THAT(refusal([&] { validate_payload(broken, "commercial"); }), HasSubstr("Schematron"));
  // The dev channel accepts the same broken payload.
  EXPECT_NO_THROW(validate_payload(broken, "dev"));
}

// The real install rules of this build: the staged package carries the marker
// of the build's channel, the rule files that channel allows, its open-source
// notices, and no test code. The inventory still lists open licence questions,
// so a commercial package is staged only when that is allowed.
TEST(PayloadInstall, TheStagedPackagePassesTheGuard) {
  // Skips when the rule files this install needs are not present.
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const fs::path stage = testing::fresh_test_dir("payload/stage");
  const std::vector<std::string> install = {"/usr/bin/cmake", "--install", TARVELO_TEST_BUILD_DIR,
                                            "--prefix", stage.string()};
  // The build's channel comes from the marker in the build directory.
  const std::string channel =
      read_build_channel(fs::path(TARVELO_TEST_BUILD_DIR) / "build_channel.json");
  if (channel == "commercial") {
    // In commercial, installing without TARVELO_ALLOW_LICENCE_REVIEW must fail on the licence
    // inventory and leave the prefix empty or absent.
    testing::ProcessResult refused =
        testing::run_process(install, {{"TARVELO_ALLOW_LICENCE_REVIEW", std::nullopt}});
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.output, HasSubstr("Commercial licence review blocked: source-archives"));
    // Nothing of the refused payload reaches the prefix.
    EXPECT_TRUE(!fs::exists(stage) || fs::is_empty(stage));
  }
  testing::ProcessResult installed =
      testing::run_process(install, {{"TARVELO_ALLOW_LICENCE_REVIEW", "1"}});
  ASSERT_EQ(installed.status, 0) << installed.output;
  // The staged package carries the same channel marker as the build.
  EXPECT_EQ(read_build_channel(stage / "app/build_channel.json"), channel);
  EXPECT_TRUE(fs::exists(stage / "app/static/licenses/THIRD_PARTY_NOTICES.txt"));

  StagedPayload staged = scan_staged_payload(stage);
  // The package holds exactly these two binaries, so no test executable is installed.
  EXPECT_EQ(staged.binaries, (std::vector<std::string>{"tarvelo", "tarvelo-window.so"}));
  EXPECT_TRUE(staged.schematron_users.empty());
  // The staged package passes the commercial guard whatever the build's channel.
  EXPECT_NO_THROW(validate_payload(staged, "commercial"));
  const bool other_peppol_rules =
      std::any_of(staged.datas.begin(), staged.datas.end(), [](const std::string& p) {
        // A starts-with test: any other file under the Peppol prefix is allowed only outside
        // commercial.
        return p.rfind(PEPPOL_PREFIX, 0) == 0 && p != PEPPOL_RUNTIME_FILE;
      });
  EXPECT_FALSE(other_peppol_rules && channel == "commercial");

  // A prefix that already holds files - a package staged before, or only a
  // hidden .env - is refused and left as it was.
  const fs::path used = testing::fresh_test_dir("payload/used");
  // A prefix that holds only a hidden file already counts as used.
  std::ofstream(used / ".env") << "WEB_SECRET_KEY=old";
  for (const fs::path& prefix : {stage, used}) {
    // Entries under the prefix are counted before the install, so the check below can show that
    // nothing was added or removed.
    const auto before = std::distance(fs::recursive_directory_iterator(prefix), {});
    testing::ProcessResult refused = testing::run_process(
        {"/usr/bin/cmake", "--install", TARVELO_TEST_BUILD_DIR, "--prefix", prefix.string()},
        {{"TARVELO_ALLOW_LICENCE_REVIEW", "1"}});
    EXPECT_NE(refused.status, 0) << prefix;
    // CMake wraps the message at blanks.
    std::string message = refused.output;
    // Each line break followed by two blanks is replaced by one blank, so the wrapped message can
    // be matched as one line.
    for (std::size_t at; (at = message.find("\n  ")) != std::string::npos;)
      message.replace(at, 3, " ");
    EXPECT_THAT(message, HasSubstr("The install prefix " + prefix.string() +
                                   " already holds files; a package is staged only into an empty "
                                   "folder. Nothing was installed."));
    // The refusal comes before the payload is reported ready.
    EXPECT_THAT(refused.output, ::testing::Not(HasSubstr("Payload ready")));
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(prefix), {}), before) << prefix;
  }
}

}  // namespace
}  // namespace tarvelo::core
