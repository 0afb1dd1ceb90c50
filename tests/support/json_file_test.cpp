/*
 * Tests the support JSON file helpers. read_json_object turns anything but a JSON object into an
 * empty object, and write_json_file writes ordered, indented JSON through an atomic replace;
 * write_file_atomic also sets the file's permissions. Each test gets a fresh folder named after
 * itself under the build directory. entries() lists that folder in sorted order, so tests can
 * prove that no temporary file was left behind.
 */
#include "support/json_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace tarvelo::support {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class JsonFileTest : public ::testing::Test {
 protected:
  // The folder is removed first, so files from an earlier run cannot show up in entries().
  void SetUp() override {
    dir_ = fs::path(TARVELO_TEST_BUILD_DIR) / "test-homes" / "support" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void put(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A missing file reads as a marker instead of an empty string, so a failed comparison shows that
  // the file was absent.
  std::string get(const fs::path& p) { return read_file_bytes(p).value_or("<missing>"); }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

// A missing file, an array, broken JSON, a bare number, an empty file and a folder all read as an
// empty object. A leading UTF-8 byte-order mark is skipped.
TEST_F(JsonFileTest, AnythingButAnObjectReadsAsEmpty) {
  put(dir_ / "array.json", "[1, 2]");
  put(dir_ / "invalid.json", "{\"a\": ");
  put(dir_ / "number.json", "3");
  put(dir_ / "empty.json", "");
  fs::create_directory(dir_ / "folder.json");
  for (const char* name :
       {"missing.json", "array.json", "invalid.json", "number.json", "empty.json", "folder.json"}) {
    ordered_json j = read_json_object(dir_ / name);
    EXPECT_TRUE(j.is_object() && j.empty()) << name;
  }
  put(dir_ / "bom.json", "\xEF\xBB\xBF{\"build_channel\": \"dev\"}");
  EXPECT_EQ(read_json_object(dir_ / "bom.json")["build_channel"], "dev");
  // The raw reader tells an array apart from a missing file.
  EXPECT_TRUE(read_json_value(dir_ / "array.json")->is_array());
  // read_json_value returns empty only when the file cannot be read as JSON at all.
  EXPECT_FALSE(read_json_value(dir_ / "missing.json"));
}

// Keys keep their insertion order, the indent is two spaces and non-ASCII text stays raw UTF-8
// instead of being escaped. There is no final newline unless one is asked for, and the old content
// is replaced.
TEST_F(JsonFileTest, WriteKeepsOrderAndNonAsciiAndReplacesAtomically) {
  ordered_json j;
  j["zeta"] = "Rēķins";
  j["alpha"] = 1;
  j["list"] = {true, nullptr};
  fs::path target = dir_ / "settings.json";
  put(target, "old content");
  write_json_file(target, j);
  EXPECT_EQ(
      get(target),
      "{\n  \"zeta\": \"Rēķins\",\n  \"alpha\": 1,\n  \"list\": [\n    true,\n    null\n  ]\n}");
  EXPECT_EQ(read_json_object(target), j);
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.json"});  // no leftover temp file

  write_json_file(target, ordered_json::object(), /*trailing_newline=*/true);
  EXPECT_EQ(get(target), "{}\n");
  EXPECT_EQ(dump_json(ordered_json{{"b", 2}, {"a", "ā"}}), "{\n  \"b\": 2,\n  \"a\": \"ā\"\n}");
}

// Under umask 0, owner-only permissions still come out as exactly 0600. With the default
// permissions, umask 077 still yields 0644, so the mode does not depend on the umask.
TEST_F(JsonFileTest, AtomicWriteSetsPermissionsWhateverTheUmask) {
  mode_t old_umask = ::umask(0);  // a lax umask must not widen a private file
  fs::path secret = dir_ / "secret.key";
  write_file_atomic(secret, "s3cret\n", fs::perms::owner_read | fs::perms::owner_write);
  ::umask(old_umask);
  EXPECT_EQ(get(secret), "s3cret\n");
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);

  old_umask = ::umask(077);
  fs::path plain = dir_ / "plain.txt";
  write_file_atomic(plain, "x");
  ::umask(old_umask);
  EXPECT_EQ(fs::status(plain).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(entries(), (std::vector<std::string>{"plain.txt", "secret.key"}));
}

// Writing onto the non-empty folder "busy" fails at the rename, after the data was written. A
// missing parent folder fails as well. The listing afterwards shows that neither failure left a
// temporary file, and that keep.json is unchanged.
TEST_F(JsonFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  fs::path target = dir_ / "keep.json";
  put(target, "{\"a\": 1}");
  // Renaming a file over a non-empty folder fails after the data is written.
  fs::create_directories(dir_ / "busy" / "child");
  EXPECT_THROW(write_file_atomic(dir_ / "busy", "x"), fs::filesystem_error);
  EXPECT_THROW(write_json_file(dir_ / "no-such-folder" / "a.json", ordered_json::object()),
               fs::filesystem_error);
  EXPECT_EQ(get(target), "{\"a\": 1}");
  EXPECT_EQ(entries(), (std::vector<std::string>{"busy", "keep.json"}));
}

}  // namespace
}  // namespace tarvelo::support
