/*
 * Checks ParseCommandLine case by case from inside a temporary folder, so that relative operands
 * resolve against it. Each case gives the arguments and the expected action, verbose flag,
 * operands and problems. The parser's result is compared field by field, and the printed arguments
 * are attached to every failure.
 */
#include "app/CommandLine.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using TAction = TCommandLine::TAction;

// Runs Body in Folder and comes back.
template <class TBody>
auto InFolder(const fs::path& Folder, TBody Body) {
  // The working directory belongs to the whole process, so it is restored after Body returns, and
  // later cases start from where they began.
  const fs::path Before = fs::current_path();
  fs::current_path(Folder);
  auto Result = Body();
  fs::current_path(Before);
  return Result;
}

// The messages in their source language: no translation is loaded here.
TEST(ParseCommandLine, ReadsOptionsAndMakesEveryOperandUsableElsewhere) {
  // The folder holds one file, music/a song.mp3. Song and Album are the absolute paths the parser
  // must produce for that file and for its folder.
  test::TTempDir Dir;
  const std::string Song = Dir.Write("music/a song.mp3", "x");
  const std::string Album = Dir.File("music");
  struct TCase {
    std::vector<std::string> Args;
    TAction Action;
    bool Verbose;
    std::vector<std::string> Operands;
    std::vector<std::string> Problems;
  };
  // As the table shows, relative and dotted paths become absolute, and a file URL with %20 becomes
  // the same local path. http and https URLs pass through unchanged, and a missing file is dropped
  // with a problem while the rest survive. /l is kept only when something follows it, and after --
  // a -v is an operand. Help wins over version and over operands, and an unknown option fails with
  // no operands.
  const TCase Cases[] = {
      {{}, TAction::Run, false, {}, {}},
      {{"music/a song.mp3", "music"}, TAction::Run, false, {Song, Album}, {}},
      {{"./music/../music/a song.mp3"}, TAction::Run, false, {Song}, {}},
      {{"file://" + Dir.File("music/a%20song.mp3")}, TAction::Run, false, {Song}, {}},
      {{"http://radio.example/live?x=1", "https://h/a.mp3"},
       TAction::Run,
       false,
       {"http://radio.example/live?x=1", "https://h/a.mp3"},
       {}},
      {{"gone.mp3", "music"}, TAction::Run, false, {Album}, {"“gone.mp3”：没有这个文件或文件夹"}},
      {{"/l", "music"}, TAction::Run, false, {"/l", Album}, {}},
      {{"/l"}, TAction::Run, false, {}, {}},
      {{"--verbose", "music"}, TAction::Run, true, {Album}, {}},
      {{"-v", "--", "-v"}, TAction::Run, true, {}, {"“-v”：没有这个文件或文件夹"}},
      {{"music", "--help"}, TAction::Help, false, {}, {}},
      {{"-V"}, TAction::Version, false, {}, {}},
      {{"--version", "--help"}, TAction::Help, false, {}, {}},
      {{"--play", "gone.mp3"}, TAction::Fail, false, {}, {"未知选项“--play”"}},
  };
  for (const auto& Case : Cases) {
    // The parse runs inside Dir, so that an operand such as music names the temporary folder.
    const TCommandLine Line = InFolder(Dir.Path(), [&] { return ParseCommandLine(Case.Args); });
    const std::string Shown = ::testing::PrintToString(Case.Args);
    EXPECT_EQ(Line.Action, Case.Action) << Shown;
    EXPECT_EQ(Line.Verbose, Case.Verbose) << Shown;
    EXPECT_EQ(Line.Operands, Case.Operands) << Shown;
    EXPECT_EQ(Line.Problems, Case.Problems) << Shown;
  }
}

}  // namespace
}  // namespace vemro
