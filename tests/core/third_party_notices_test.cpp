// The open-source notices tool on a small repository of its own (the five
// files, their stability, the comparing mode, the refusals of bad inputs and
// the packaging gate), the real inventory against what the executable links,
// and the Help window's catalogue.
#include "core/third_party_notices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "core/open_source_catalogue.h"
#include "core/version.h"
#include "run_process.h"
#include "shared_data.h"
#include "support/crypto.h"
#include "support/json_file.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

std::string read(const fs::path& path) { return support::read_file_bytes(path).value_or("<none>"); }
// Parent folders are created first, and binary mode keeps the bytes exactly as given, with no
// newline translation.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a small repository with two licence texts, an inventory of two components (zeta listed
// before alpha) and a source manifest. generate() writes inventory_ and sources_ to third_party/
// on each call, so a test changes those members and then calls it.
class NoticesRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test, so tests never share output.
    root_ = testing::fresh_test_dir(
        "notices/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    licenses_ = root_ / "app/static/licenses";
    // The zeta text has a non-ASCII character and a trailing newline, and the alpha text has
    // neither.
    write(licenses_ / "texts/zeta/COPYING", "Zeta licence ā\n");
    write(licenses_ / "texts/alpha/LICENSE", "Alpha licence");
    // The review blockers b1 and b2 show up in the notices and in the manifest, and they stop only
    // the packaging gate.
    inventory_ = {
        {"product_version", APP_VERSION},
        {"product_languages", {"lv", "en"}},
        {"unmapped_payload_paths", Json::array()},
        {"unmapped_frozen_modules", Json::array()},
        {"date", "2026-01-31"},
        {"review_blockers", {{{"id", "b1"}, {"reason", "open"}}, {{"id", "b2"}, {"reason", "x"}}}},
        {"components",
         {component("zeta", "texts/zeta/COPYING"), component("alpha", "texts/alpha/LICENSE")}}};
    // The second component also points at the first one's notice.
    inventory_["components"][1]["notice_paths"].push_back("texts/zeta/COPYING");
    // Only zeta's archive has a URL; the digests "bb" and "aa" are copied as they stand into
    // SHA256SUMS.
    sources_ = {{"product_version", APP_VERSION},
                {"sources",
                 {{{"file", "zeta-1.tar.gz"}, {"sha256", "bb"}, {"url", "https://z"}},
                  {{"file", "alpha-2.tar.gz"}, {"sha256", "aa"}}}}};
  }
  // The notice record holds the size and SHA-256 of the text on disk at the moment of the call, so
  // it matches unless a test changes the file afterwards.
  Json component(const std::string& id, const std::string& path) {
    const std::string bytes = read(licenses_ / path);
    return {{"id", id},
            {"name", "Name " + id},
            {"version", "1.0"},
            {"licence", "MIT"},
            {"purpose", {{"lv", "Nolūks"}, {"en", "Purpose " + id}}},
            {"upstream_url", "https://example.org/" + id},
            {"obligations", "Keep it."},
            {"source_files", {id + "-1.tar.gz", id + "-docs.tar.gz"}},
            {"notice_paths", {path}},
            {"warning", id == "zeta" ? "check" : ""},
            {"notices",
             {{{"path", path}, {"bytes", bytes.size()}, {"sha256", support::sha256_hex(bytes)}}}}};
  }
  // check compares instead of writing; with_rule_files false leaves out the component whose notice
  // comes from the rule files.
  NoticeCounts generate(bool check = false, bool with_rule_files = true) {
    write(root_ / "third_party/components.json", inventory_.dump(2));
    write(root_ / "third_party/third_party_source_manifest.json", sources_.dump(2));
    return generate_third_party_notices(root_, check, with_rule_files);
  }
  // Returns an empty string when generation succeeds; only NoticeInputError is caught.
  std::string refusal(bool check = false) {
    try {
      generate(check);
    } catch (const NoticeInputError& e) {
      return e.what();
    }
    return "";
  }
  fs::path root_, licenses_;
  Json inventory_, sources_;
};

// Two distinct texts give two original notices, although alpha also refers to zeta's text; the
// five generated files are the notices, SHA256SUMS, the source manifest, components.json and
// licenses_manifest.json.
TEST_F(NoticesRepo, WritesFiveStableFilesThatTheCheckCompares) {
  EXPECT_EQ(generate().to_json(),
            R"({"components":2,"original_notices":2,"generated_files":5,"source_archives":2})");
  const std::string notices = read(licenses_ / "THIRD_PARTY_NOTICES.txt");
  // The header carries the version and the inventory date, and it names the Europe/Riga time zone.
  EXPECT_THAT(notices, ::testing::StartsWith(std::string("Tarvelo ") + APP_VERSION +
                                             " \u2014 THIRD-PARTY NOTICES\nUpdated: 2026-01-31 "
                                             "(Europe/Riga)\n"));
  // The findings come first, then each component in inventory order, with its sources joined by ",
  // " and a review note only where a warning is set.
  EXPECT_THAT(notices, HasSubstr("\nREVIEW FINDINGS\nb1: open\nb2: x\n\nName zeta \u2014 1.0\n"
                                 "Licence: MIT\nPurpose: Purpose zeta\nUpstream: "
                                 "https://example.org/zeta\nObligations: Keep it.\nSources: "
                                 "zeta-1.tar.gz, zeta-docs.tar.gz\nNotices: texts/zeta/COPYING\n"
                                 "Review note: check\n\nName alpha"));
  // The full texts are ordered by path, alpha before zeta; each one sits between 72-character
  // rules under its path and digest.
  const std::string rule(72, '=');
  EXPECT_THAT(notices, HasSubstr("\n" + rule + "\ntexts/alpha/LICENSE\nSHA-256: " +
                                 support::sha256_hex("Alpha licence") + "\n" + rule +
                                 "\nAlpha licence\n\n" + rule + "\ntexts/zeta/COPYING\n"));
  // The notices end with a newline and contain no carriage return.
  EXPECT_EQ(notices.back(), '\n');
  EXPECT_EQ(notices.find('\r'), std::string::npos);
  // The lines are sorted by file name, not by manifest order, with two spaces between digest and
  // name.
  EXPECT_EQ(read(licenses_ / "SHA256SUMS"), "aa  alpha-2.tar.gz\nbb  zeta-1.tar.gz\n");
  EXPECT_THAT(read(licenses_ / "third_party_source_manifest.json"),
              HasSubstr("\"url\": \"https://z\""));

  // The catalogue keeps the inventory order and cuts each component down to seven fields.
  const Json catalogue = Json::parse(read(licenses_ / "components.json"));
  EXPECT_EQ(catalogue["schema_version"], 1);
  EXPECT_EQ(catalogue["components"][0].size(), 7u);
  EXPECT_EQ(catalogue["components"][1]["id"], "alpha");
  // The manifest lists the other four generated files and both texts in path order, but not
  // itself.
  const Json manifest = Json::parse(read(licenses_ / "licenses_manifest.json"));
  std::vector<std::string> listed;
  for (const Json& f : manifest["files"]) listed.push_back(f["path"]);
  EXPECT_EQ(listed,
            (std::vector<std::string>{"SHA256SUMS", "THIRD_PARTY_NOTICES.txt", "components.json",
                                      "texts/alpha/LICENSE", "texts/zeta/COPYING",
                                      "third_party_source_manifest.json"}));
  EXPECT_EQ(manifest["review_blockers"].size(), 2u);

  // A second run rewrites every file byte for byte, and the check then passes.
  std::map<std::string, std::string> first;
  for (const auto& entry : fs::directory_iterator(licenses_))
    if (entry.is_regular_file()) first[entry.path().filename()] = read(entry.path());
  generate();
  for (const auto& [name, bytes] : first) EXPECT_EQ(read(licenses_ / name), bytes) << name;
  EXPECT_NO_THROW(generate(true));

  // Review blockers stop only the packaging gate.
  EXPECT_THAT(
      [&] { validate_packaging_inputs(root_); },
      ::testing::ThrowsMessage<NoticeInputError>("Commercial licence review blocked: b1, b2"));
  // With the second argument true, the blockers do not stop the gate, and it reports two
  // components.
  EXPECT_EQ(validate_packaging_inputs(root_, true).components, 2u);

  // A stale file makes the check fail by name and stays untouched.
  write(licenses_ / "SHA256SUMS", "changed\n");
  EXPECT_EQ(refusal(true), "Generated documentation is stale: SHA256SUMS");
  EXPECT_EQ(read(licenses_ / "SHA256SUMS"), "changed\n");
  EXPECT_THROW(validate_packaging_inputs(root_, true), NoticeInputError);
}

// A build without the e-invoice rule files has no copy of their notice: it
// leaves their component out rather than stopping; with them the notice is
// owed as any other.
TEST_F(NoticesRepo, WithoutTheRuleFilesTheirComponentIsLeftOut) {
  // The rules component gets a notice that comes from the rule files, and then the text is
  // removed, so its recorded digest can no longer match.
  write(licenses_ / "texts/rules/LICENSE.txt", "Rules licence");
  Json rules = component("rules", "texts/rules/LICENSE.txt");
  rules["notices"][0]["origin"] = "validation:schematron/en16931/LICENSE.txt";
  inventory_["components"].push_back(rules);
  fs::remove(licenses_ / "texts/rules/LICENSE.txt");

  // Both a normal run and a check with rule files refuse, while runs without them skip the
  // component and count two.
  EXPECT_EQ(refusal(), "Original notice hash mismatch: texts/rules/LICENSE.txt");
  EXPECT_EQ(generate(false, false).components, 2u);
  EXPECT_THAT(read(licenses_ / "THIRD_PARTY_NOTICES.txt"), ::testing::Not(HasSubstr("Name rules")));
  EXPECT_NO_THROW(generate(true, false));
  EXPECT_EQ(refusal(true), "Original notice hash mismatch: texts/rules/LICENSE.txt");
}

// Each case starts from the valid inputs, makes one change and expects its message;
// components.json must still be absent, which shows the refusal comes before any output.
TEST_F(NoticesRepo, RefusesBadInputsBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::function<void(Json&, Json&)> change;
    std::string message;
  };
  // Replaces the path of alpha's first notice record.
  const auto notice_path = [](const std::string& path) {
    return
        [path](Json& inventory, Json&) { inventory["components"][1]["notices"][0]["path"] = path; };
  };
  const std::vector<Case> cases = {
      {"inventory behind the version",
       [this](Json& inventory, Json&) {
         inventory["product_version"] = "0.9.0";
         fs::remove_all(licenses_);  // refused before the notice folder is read
       },
       "Version-pinned documentation mismatch"},
      {"source manifest of another version",
       [](Json&, Json& sources) { sources["product_version"] = "0.9.0"; },
       "Version-pinned documentation mismatch"},
      {"third language", [](Json& i, Json&) { i["product_languages"].push_back("ru"); },
       "Incomplete inventory or unsupported product language"},
      {"unmapped module", [](Json& i, Json&) { i["unmapped_frozen_modules"].push_back("x"); },
       "Incomplete inventory or unsupported product language"},
      {"two components with one id", [](Json& i, Json&) { i["components"][1]["id"] = "zeta"; },
       "Invalid commercial component set"},
      {"no notice paths",
       [](Json& i, Json&) { i["components"][1]["notice_paths"] = Json::array(); },
       "Component has no full notice access: alpha"},
      {"purpose with a third language",
       [](Json& i, Json&) { i["components"][1]["purpose"]["de"] = "Zweck"; },
       "Invalid localized component data: alpha"},
      {"plain http upstream",
       [](Json& i, Json&) { i["components"][0]["upstream_url"] = "http://example.org"; },
       "Invalid localized component data: zeta"},
      {"backslash", notice_path("texts\\alpha\\LICENSE"), "Unsafe notice path"},
      {"drive colon", notice_path("C:/texts/alpha/LICENSE"), "Unsafe notice path"},
      {"parent part", notice_path("texts/../../../etc/passwd"), "Unsafe notice path"},
      {"absolute", notice_path("/etc/passwd"), "Unsafe notice path"},
      {"changed text",
       [this](Json&, Json&) { write(licenses_ / "texts/alpha/LICENSE", "Alpha licence!"); },
       "Original notice hash mismatch: texts/alpha/LICENSE"},
      {"not UTF-8 though the digest matches",
       [this](Json& i, Json&) {
         // The component is rebuilt from the new bytes so that its digest matches, leaving only
         // the UTF-8 check to fail.
         write(licenses_ / "texts/alpha/LICENSE", "Alpha \xff licence");
         i["components"][1] = component("alpha", "texts/alpha/LICENSE");
       },
       "Original notice is not valid UTF-8: texts/alpha/LICENSE"},
      {"reference no component lists",
       [](Json& i, Json&) { i["components"][0]["notice_paths"].push_back("texts/none"); },
       "Unresolved notice reference: texts/none"},
  };
  const Json inventory = inventory_, sources = sources_;
  for (const Case& c : cases) {
    // Calling SetUp again rebuilds the texts and resets both inputs, so one case's change does not
    // reach the next.
    SetUp();
    c.change(inventory_, sources_);
    EXPECT_EQ(refusal(), c.message) << c.name;
    EXPECT_FALSE(fs::exists(licenses_ / "components.json")) << c.name;
  }
}

// Every shared library the executable links comes from a package of the
// shipped inventory (the inventory's ids are the packages' source names).
TEST(ThirdPartyInventory, CoversWhatTheExecutableLinksAndIsCurrent) {
  // The repository root is the parent of the source app folder.
  const fs::path repository = fs::path(TARVELO_SOURCE_APP_DIR).parent_path();
  const Json inventory = Json::parse(read(repository / "third_party/components.json"));
  std::set<std::string> ids;
  for (const Json& c : inventory["components"]) ids.insert(c["id"].get<std::string>());

  // ldd lists the executable's shared libraries. Each absolute .so path is resolved through its
  // symlinks, and dpkg -S names the package that owns it. If that fails for a path under /usr/,
  // the leading "/usr" is dropped and the lookup retried, so "/usr/lib/libx.so.1" is tried as
  // "/lib/libx.so.1".
  const std::string tarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
  testing::ProcessResult linked = testing::run_process({"/usr/bin/ldd", tarvelo});
  ASSERT_EQ(linked.status, 0) << linked.output;
  std::istringstream lines(linked.output);
  int libraries = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"((/\S+\.so[.\d]*))"))) continue;
    std::string path = fs::canonical(m[1].str()).string();
    testing::ProcessResult owner = testing::run_process({"/usr/bin/dpkg", "-S", path});
    if (owner.status != 0 && path.rfind("/usr/", 0) == 0)
      owner = testing::run_process({"/usr/bin/dpkg", "-S", path.substr(4)});
    ASSERT_EQ(owner.status, 0) << path << ": " << owner.output;
    // The package name is the text before the first colon of the dpkg output.
    const std::string package = owner.output.substr(0, owner.output.find(':'));
    // The package's source name must be one of the inventory ids.
    testing::ProcessResult source =
        testing::run_process({"/usr/bin/dpkg-query", "-W", "-f=${source:Package}", package});
    EXPECT_TRUE(ids.count(source.output)) << path << " comes from " << source.output;
    ++libraries;
  }
  // More than three libraries must be found.
  EXPECT_GT(libraries, 3);

  // The build wrote the notice files; the command compares them with the
  // whole inventory, the rule files' notice included.
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  // The built command checks the notice files in its tree against the whole inventory, using a
  // fresh data home, and prints a count equal to the inventory's component count.
  testing::ProcessResult checked =
      testing::run_process({tarvelo, "--manage", "generate_third_party_notices", "--check"},
                           {{"TARVELO_DATA_HOME", testing::fresh_test_dir("notices/home").string()},
                            {"TARVELO_DESKTOP_RUNTIME", "1"},
                            {"LOG_LEVEL", "CRITICAL"}});
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_THAT(checked.output,
              HasSubstr("{\"components\":" + std::to_string(inventory["components"].size()) +
                        ",\"original_notices\":"));
}

// A missing catalogue is reported with its full path under static/licenses. Once the file exists,
// it becomes template data in which the numeric schema_version reads as the string "1" and the
// non-ASCII purpose keeps its characters.
TEST(OpenSourceCatalogue, ReadsTheCatalogueOrSaysWhereItIsMissing) {
  const fs::path base = testing::fresh_test_dir("notices/catalogue");
  EXPECT_THAT([&] { read_component_catalogue(base); },
              ::testing::ThrowsMessage<CatalogueMissing>(
                  "Open-source component catalogue is missing at canonical path: " +
                  (base / "static/licenses/components.json").string()));
  write(base / "static/licenses/components.json",
        R"({"schema_version": 1, "components": [{"id": "a", "purpose": {"lv": "Nolūks"}}]})");
  framework::TemplateData data = read_component_catalogue(base);
  EXPECT_EQ(data["schema_version"].as_string(), "1");
  EXPECT_EQ(data["components"].items().at(0).find("purpose")->find("lv")->as_string(), "Nolūks");
}

}  // namespace
}  // namespace tarvelo::core
