/*
 * Tests for the path guards. safe_relative_path splits a user-supplied relative path into parts or
 * refuses it. safe_path_join resolves such a path under a base folder and refuses any result
 * outside it, including results reached through symbolic links. validate_file_path_within_roots
 * checks an existing path against a list of allowed roots. safe_download_filename turns any string
 * into a usable download name. Refusals are UnsafeFilePathError, and the tests compare their exact
 * messages.
 */
#include "core/path_guards.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

// Returns the refusal message, or an empty string when the path is accepted. subdirs defaults to
// allowing folders.
std::string refusal(std::string_view value, bool subdirs = true) {
  try {
    safe_relative_path(value, subdirs);
    return "";
  } catch (const UnsafeFilePathError& e) {
    return e.what();
  }
}

TEST(PathGuards, SafeRelativePathTable) {
  struct Case {
    const char* value;
    bool subdirs;
    const char* message;  // "" when accepted
  } cases[] = {
      {"/etc/passwd", true, "Absolute file paths are not allowed."},
      {"\\\\server\\share\\x", true, "Absolute file paths are not allowed."},
      {"C:x.pdf", true, "Absolute file paths are not allowed."},
      {"%2f%2fetc", true, "Absolute file paths are not allowed."},
      {"a/../b", true, "File path traversal is not allowed."},
      {"%2e%2e/x", true, "File path traversal is not allowed."},
      {"..\\x", true, "File path traversal is not allowed."},
      {"..%5cx", true, "File path traversal is not allowed."},
      {"./.", true, "File path traversal is not allowed."},
      {"   ", true, "File path is empty."},
      {"a/b", false, "Only file names are allowed."},
      {"a//./b", true, ""},
      {" invoice.pdf ", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.value, c.subdirs), c.message) << c.value;
  // The accepted path comes back as its meaningful parts only: "a//./b" gives {"a", "b"}.
  EXPECT_EQ(safe_relative_path("a//./b"), (std::vector<std::string>{"a", "b"}));
}

TEST(PathGuards, JoinStaysInsideBaseAlsoThroughLinks) {
  fs::path root = testing::fresh_test_dir("path-guards-join");
  fs::path base = root / "base";
  fs::create_directories(base / "sub");
  fs::create_directories(root / "outside");
  // base/escape is a link to a folder outside base, so a plain string check would pass a path
  // through it.
  fs::create_directory_symlink(root / "outside", base / "escape");

  // The result is built on the canonical base, so a base given through links still compares equal.
  EXPECT_EQ(safe_path_join(base, "sub/file.pdf"), fs::canonical(base) / "sub" / "file.pdf");
  try {
    // The link is resolved before the containment check, so this path is refused.
    safe_path_join(base, "escape/secret.txt");
    FAIL() << "a link out of the base was followed";
  } catch (const UnsafeFilePathError& e) {
    EXPECT_STREQ(e.what(), "Resolved file path is outside the allowed directory.");
  }
  EXPECT_THROW(safe_path_join(base, "/etc/passwd"), UnsafeFilePathError);
}

TEST(PathGuards, WithinRoots) {
  fs::path root = testing::fresh_test_dir("path-guards-roots");
  fs::path file = root / "a.pdf";
  { std::ofstream(file) << "x"; }
  auto message = [&](const fs::path& path, std::vector<fs::path> roots) {
    try {
      validate_file_path_within_roots(path, roots);
      return std::string();
    } catch (const UnsafeFilePathError& e) {
      return std::string(e.what());
    }
  };
  // Empty root entries are skipped, and a list made only of them counts as no roots at all.
  EXPECT_EQ(message(file, {"", ""}), "No allowed file roots are configured.");
  EXPECT_EQ(message("/etc/passwd", {root}), "File path is outside the allowed directories.");
  // root-sibling shares root's text as a prefix but is still outside, so containment is checked by
  // path parts, not by string prefix.
  EXPECT_EQ(message(root.string() + "-sibling/a.pdf", {root}),
            "File path is outside the allowed directories.");
  // With the third argument true, an existing file inside a root comes back canonical, and a
  // missing one raises FileNotFoundError instead of a path refusal.
  EXPECT_EQ(validate_file_path_within_roots(file, {"", root}, true), fs::canonical(file));
  EXPECT_THROW(validate_file_path_within_roots(root / "missing.pdf", {root}, true),
               FileNotFoundError);
}

TEST(PathGuards, DownloadFilename) {
  // Only the part after the last backslash is kept, and the CR LF run becomes a single "-".
  EXPECT_EQ(safe_download_filename("a\\b\r\nc.pdf"), "b-c.pdf");
  EXPECT_EQ(safe_download_filename("   "), "download");
  EXPECT_EQ(safe_download_filename(""), "download");
  // The string holds two real NUL bytes, and they collapse into one "-".
  EXPECT_EQ(safe_download_filename(std::string("x\0\0y.pdf", 8)), "x-y.pdf");
  // A name with nothing after its last slash falls back to the second argument.
  EXPECT_EQ(safe_download_filename("dir/", "file.pdf"), "file.pdf");
}

}  // namespace
}  // namespace tarvelo::core
