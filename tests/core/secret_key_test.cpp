/*
 * Tests for the secret key. is_safe_secret_key checks length and placeholder text.
 * resolve_secret_key takes an optional explicit value, a flag and a config folder, and otherwise
 * reads or creates secret.key there. A new key file holds the key and a newline, is readable only
 * by its owner, and is reused on later calls. A stored placeholder is replaced by a fresh key.
 */
#include "core/secret_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

TEST(SecretKey, SafetyRule) {
  const std::string fifty(50, 'k');
  // Fifty characters is the shortest length that passes, so 49 fails.
  EXPECT_TRUE(is_safe_secret_key(fifty));
  EXPECT_FALSE(is_safe_secret_key(std::string(49, 'k')));
  // A key beginning with change- or Replace-, or ending with change-for-production, is refused
  // whatever its length.
  EXPECT_FALSE(is_safe_secret_key("change-" + fifty));
  EXPECT_FALSE(is_safe_secret_key("Replace-" + fifty));
  EXPECT_FALSE(is_safe_secret_key(fifty + "change-for-production"));
}

TEST(SecretKey, GeneratedOnceOwnerOnlyAndReused) {
  fs::path config = testing::fresh_test_dir("secret-key") / "config";
  // With no explicit value, a 67-character key is created and written with a trailing newline.
  std::string first = resolve_secret_key(std::nullopt, true, config);
  EXPECT_EQ(first.size(), 67u);
  std::ifstream in(config / "secret.key", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), first + "\n");
  struct stat st {};
  ASSERT_EQ(stat((config / "secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A later call reads the stored key back instead of creating a new one.
  EXPECT_EQ(resolve_secret_key(std::nullopt, true, config), first);
  // A short explicit value is not taken in a commercial run, but is elsewhere.
  EXPECT_EQ(resolve_secret_key(std::string(49, 'x'), true, config), first);
  EXPECT_EQ(resolve_secret_key(" short ", false, config), "short");
}

TEST(SecretKey, PlaceholderFileIsReplaced) {
  fs::path config = testing::fresh_test_dir("secret-key-placeholder");
  write_stored_secret_key(config / "secret.key", "change-me");
  // The stored placeholder fails the safety rule, so a new key is generated and written over it.
  std::string secret = resolve_secret_key(std::nullopt, false, config);
  EXPECT_TRUE(is_safe_secret_key(secret));
  EXPECT_EQ(read_stored_secret_key(config / "secret.key"), secret);
}

}  // namespace
}  // namespace tarvelo::core
