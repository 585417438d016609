/*
 * Tests three file helpers. WriteFileAtomically replaces a file's content as a whole, keeps its
 * permission bits, and leaves one entry in the folder whether it succeeds or throws.
 * RemoveStaleSaves deletes only regular files whose names start with ".vemro-save-".
 * MoveAsideBroken renames a broken file to ".bad", first moving an earlier ".bad" to ".bad.1".
 */
#include "base/SafeFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemro {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

TEST(SafeFiles, WriteReplacesContentAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  const std::string File = Dir.Write("doc.xml", "old");
  ::chmod(File.c_str(), 0640);
  WriteFileAtomically(File, "new content");
  EXPECT_EQ(ReadFileBytes(File), "new content");
  struct stat St {};
  ::stat(File.c_str(), &St);
  EXPECT_EQ(St.st_mode & 0777, 0640u);  // the old file's permissions are kept
  // Only the target remains in the folder, so any side file the write used is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SafeFiles, NamesOfTheFullLengthSave) {
  TTempDir Dir;
  // A 255-byte name, the usual per-name limit on Linux file systems, must still be writable.
  const std::string File = Dir.File(std::string(255, 'n'));
  WriteFileAtomically(File, "x");
  EXPECT_EQ(ReadFileBytes(File), "x");
}

TEST(SafeFiles, FailedWriteKeepsTheOldAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  // A missing parent folder is reported as std::runtime_error.
  EXPECT_THROW(WriteFileAtomically(Dir.File("missing/doc.xml"), "x"), std::runtime_error);
  // A folder in the way makes the final rename fail, even for root.
  Dir.Write("doc.xml/keep", "old");
  try {
    WriteFileAtomically(Dir.File("doc.xml"), "new");
    ADD_FAILURE() << "no error reported";
  } catch (const std::runtime_error& E) {
    // The error message must name the file it failed on.
    EXPECT_NE(std::string(E.what()).find("doc.xml"), std::string::npos);
  }
  EXPECT_EQ(ReadFileBytes(Dir.File("doc.xml/keep")), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SafeFiles, StaleSavesAreRemovedAndNothingElse) {
  TTempDir Dir;
  Dir.Write(".vemro-save-Ab12Cd", "half a playlist");
  // An empty file with the prefix is removed too: the name alone decides, not the content.
  Dir.Write(".vemro-save-x", "");
  Dir.Write("Default.pls", "kept");
  Dir.Write("vemro-save-notours", "kept");
  // A folder with the prefix survives, as does a file whose name lacks the leading dot.
  Dir.Write(".vemro-save-folder/inside", "kept");
  RemoveStaleSaves(Dir.Path().string());
  std::vector<std::string> Left;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    Left.push_back(Entry.path().filename().string());
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(Left,
            (std::vector<std::string>{".vemro-save-folder", "Default.pls", "vemro-save-notours"}));
  RemoveStaleSaves(Dir.File("missing"));  // nothing to do, no error
}

TEST(SafeFiles, BrokenFilesAreMovedAsideKeepingOneOlder) {
  TTempDir Dir;
  const std::string File = Dir.Write("Vemro.xml", "first broken");
  // The return value is the new name of the moved file.
  EXPECT_EQ(MoveAsideBroken(File), File + ".bad");
  Dir.Write("Vemro.xml", "second broken");
  // The second move shifts the earlier ".bad" to ".bad.1" before taking its place, so two
  // generations are kept.
  MoveAsideBroken(File);
  EXPECT_FALSE(std::filesystem::exists(File));
  EXPECT_EQ(ReadFileBytes(File + ".bad"), "second broken");
  EXPECT_EQ(ReadFileBytes(File + ".bad.1"), "first broken");
  // A file that does not exist gives an empty name and no error.
  EXPECT_EQ(MoveAsideBroken(Dir.File("absent.xml")), "");
}

}  // namespace
}  // namespace vemro
