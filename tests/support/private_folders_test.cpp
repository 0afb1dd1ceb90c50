/*
 * Checks that create_private_directories makes missing folders owner-only, leaves an existing
 * folder's permissions as they were, reports whether it created anything, and throws when the path
 * runs through a regular file.
 */
#include "support/private_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_dirs.h"

namespace tarvelo::support {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolders, NewFoldersAreOwnerOnlyExistingOnesKeepTheirMode) {
  fs::path root = testing::fresh_test_dir("support/private_folders");
  fs::create_directories(root / "shared");
  fs::permissions(root / "shared", fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
  EXPECT_TRUE(create_private_directories(root / "shared/a/b"));
  // The second call finds everything in place and returns false.
  EXPECT_FALSE(create_private_directories(root / "shared/a/b"));
  for (const char* folder : {"shared/a", "shared/a/b"})
    EXPECT_EQ(fs::status(root / folder).permissions() & fs::perms::all, fs::perms::owner_all)
        << folder;
  // The existing folder kept its others_read bit.
  EXPECT_EQ(fs::status(root / "shared").permissions() & fs::perms::others_read,
            fs::perms::others_read);
  std::ofstream(root / "file") << "x";
  EXPECT_THROW(create_private_directories(root / "file/below"), fs::filesystem_error);
}

}  // namespace
}  // namespace tarvelo::support
