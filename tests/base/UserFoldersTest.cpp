/*
 * Tests DocumentsFolder, which reads XDG_DOCUMENTS_DIR from user-dirs.dirs under XDG_CONFIG_HOME,
 * expands $HOME, ends the result with one slash, and falls back to $HOME/Documents/ when the file
 * is missing or the value is relative. Also tests EnsureFolder, which creates the folder before
 * each slash and reports failure.
 */
#include "base/UserFolders.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

using test::TScopedEnv;
using test::TTempDir;

TEST(DocumentsFolder, FollowsTheUsersFolderSettings) {
  TTempDir Dir;
  const std::string Home = Dir.Path().string();
  const TScopedEnv HomeEnv("HOME", Home);
  const TScopedEnv Config("XDG_CONFIG_HOME", Dir.File("config"));
  // No user-dirs.dirs exists yet, so the default is used.
  EXPECT_EQ(DocumentsFolder(), Home + "/Documents/");

  Dir.Write("config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/\xE6\x96\x87\xE6\xA1\xA3\"\n");
  EXPECT_EQ(DocumentsFolder(), Home + "/\xE6\x96\x87\xE6\xA1\xA3/");
  Dir.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n");
  // An absolute value that already ends in a slash does not get a second one.
  EXPECT_EQ(DocumentsFolder(), "/srv/docs/");
  Dir.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative\"\n");
  EXPECT_EQ(DocumentsFolder(), Home + "/Documents/");
}

TEST(EnsureFolder, CreatesTheFoldersBeforeEachSlash) {
  TTempDir Dir;
  const std::string Base = Dir.Path().string();
  EXPECT_TRUE(EnsureFolder(Base));
  EXPECT_TRUE(EnsureFolder(Base + "/"));

  EXPECT_TRUE(EnsureFolder(Base + "/a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(Base + "/a/b/c"));
  // The part after the last slash counts as a file name and is not created.
  EXPECT_TRUE(EnsureFolder(Base + "/x/y/last"));
  EXPECT_TRUE(std::filesystem::is_directory(Base + "/x/y"));
  EXPECT_FALSE(std::filesystem::exists(Base + "/x/y/last"));

  Dir.Write("file", "x");
  EXPECT_FALSE(EnsureFolder(Base + "/file/sub/"));  // a failure is not reported as success
}

}  // namespace
}  // namespace vemro
