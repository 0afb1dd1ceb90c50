// The layer rule: the real tree of src/ keeps to src/LAYERS, and the check
// finds each kind of breach in a small fixture tree.
#include "layers/layer_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_dirs.h"

namespace fs = std::filesystem;
using tarvelo::layers::check_tree;
using tarvelo::layers::files_reached;
using tarvelo::layers::read_layers;

namespace {

// Each breach is reported as its own failure, so a broken tree lists every offending include
// rather than one vector diff.
TEST(Layers, SourceTreeKeepsToTheOrderOfSrcLayers) {
  const fs::path src = fs::path(TARVELO_TEST_SOURCE_DIR) / "src";
  const auto breaches = check_tree(src, read_layers(src / "LAYERS"));
  for (const std::string& breach : breaches) ADD_FAILURE() << breach;
}

// A record's header is read by reports, backups and PDF code: it reaches
// neither the forms nor the request, so a change to them rebuilds only the
// pages and the framework.
TEST(Layers, RecordHeadersReachNoFormsNorRequest) {
  const fs::path src = fs::path(TARVELO_TEST_SOURCE_DIR) / "src";
  for (const char* header :
       {"framework/model.h", "invoices/invoice.h", "invoices/invoice_line.h", "clients/client.h",
        "companies/company_profile.h", "delivery_notes/delivery_note.h",
        "invoices/codes/invoice_choices.h"}) {
    const auto reached = files_reached(src, header);
    EXPECT_FALSE(reached.contains("framework/request.h")) << header;
    EXPECT_FALSE(reached.contains("framework/forms.h")) << header;
  }
}

// A fixture tree: LAYERS and files (path -> content) under <dir>/src.
void write_tree(const fs::path& src, const std::map<std::string, std::string>& files) {
  for (const auto& [path, content] : files) {
    // Nested fixture paths such as "low/deep/d.h" need their folders made first.
    fs::create_directories((src / path).parent_path());
    // The temporary ofstream closes at the end of the statement, so each file is complete before
    // check_tree reads it.
    std::ofstream(src / path) << content;
  }
}

// Gives low 0, mid and side 1, mid/part 2, top 3 and "." 4. The blank line adds no level, so
// mid/part sits one level above its parent mid.
constexpr const char* kLayers =
    "# fixture\n"
    "low\n"
    "\n"
    "mid side\n"
    "mid/part\n"
    "top\n"
    ".\n";

// breaches holds the expected messages in check_tree's order: files by path, then includes by
// line.
struct Case {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> breaches;
};

TEST(Layers, CheckFindsEachBreachWithItsFileAndLine) {
  const std::vector<Case> cases = {
      {"down, same folder, a nested folder of its parent, system and outside headers",
       {{"low/a.h", "#pragma once\n"},
        {"low/deep/d.h", "#include \"low/a.h\"\n"},
        {"low/a.cpp", "#include \"low/a.h\"\n#include \"a.h\"\n#include \"deep/d.h\"\n"},
        {"mid/b.cpp",
         "#include <mid/part/p.h>\n#include \"gtest/gtest.h\"\n#include \"low/a.h\"\n"},
        {"mid/part/p.h", "#include \"mid/b.h\"\n"},
        {"mid/b.h", "#include \"low/deep/d.h\"\n"},
        {"main.cpp", "#include \"mid/part/p.h\"\n"}},
       {}},
      {"upward",
       {{"low/a.cpp", "// the low part\n#include \"top/t.h\"\n"}, {"top/t.h", ""}},
       {"src/low/a.cpp:2: includes \"top/t.h\" (top) from low, which is above it in src/LAYERS"}},
      {"a peer",
       {{"mid/b.cpp", "  #  include \"side/s.h\"\n"}, {"side/s.h", ""}},
       {"src/mid/b.cpp:1: includes \"side/s.h\" (side) from mid, which is beside it in "
        "src/LAYERS"}},
      {"a part above its parent, and src/ itself at the top",
       {{"mid/b.h", ""},
        {"mid/part/p.h", ""},
        {"mid/b.cpp", "#include \"mid/b.h\"\n#include \"mid/part/p.h\"\n"},
        {"top/t.cpp", "#include \"main.h\"\n"},
        {"main.h", ""}},
       {"src/mid/b.cpp:2: includes \"mid/part/p.h\" (mid/part) from mid, which is above it in "
        "src/LAYERS",
        "src/top/t.cpp:1: includes \"main.h\" (.) from top, which is above it in src/LAYERS"}},
      {"a folder that LAYERS does not list",
       {{"extra/e.cpp", "#include \"low/a.h\"\n"}, {"extra/e.txt", ""}, {"low/a.h", ""}},
       {"src/extra/e.cpp: in no folder that src/LAYERS lists"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case gets a directory of its own, named by its index.
    const fs::path src = tarvelo::testing::fresh_test_dir("case" + std::to_string(i)) / "src";
    auto files = c.files;
    // Every case uses the same LAYERS, and because it is neither .h nor .cpp it is never checked
    // as source.
    files["LAYERS"] = kLayers;
    write_tree(src, files);
    EXPECT_EQ(check_tree(src, read_layers(src / "LAYERS")), c.breaches);
  }
}

TEST(Layers, FolderListedTwiceIsRefused) {
  const fs::path dir = tarvelo::testing::fresh_test_dir("twice");
  // low is read on the first level and again on the next line, so read_layers throws.
  write_tree(dir, {{"LAYERS", "low\nmid low\n"}});
  EXPECT_THROW(read_layers(dir / "LAYERS"), std::runtime_error);
}

}  // namespace
