/*
 * Drives the real vemro program as separate processes through test::TPlayerHome. A first start,
 * launched with Spawn or SpawnCaptured, keeps running as the player, while later starts made with
 * Run or RunCaptured hand their files to it and exit. Tests read what the processes wrote on
 * standard output and error. After Terminate stops the player, they read the Default.pls and
 * Vemro.xml it left in its data folder. The fixture keeps the running player's pid in FPlayer so
 * TearDown can stop one that a failed assertion left behind.
 */
#include "MainFixtures.h"
#include "PlayerProcess.h"
#include "Version.h"
#include "WaitUntil.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

namespace fs = std::filesystem;

class CommandLineEndToEnd : public ::testing::Test {
protected:
  // Runs after a failed ASSERT too; tests that stop the player themselves set FPlayer to 0 first,
  // so it is not terminated twice.
  void TearDown() override {
    if (FPlayer > 0) test::TPlayerHome::Terminate(FPlayer);
  }
  // Returns the path Write gives back, which later checks look for as a Path= entry in the saved
  // playlist.
  std::string Song(const std::string& Name) {
    return Home.Home().Write("songs/" + Name, test::WavBytes(20));
  }

  test::TPlayerHome Home;
  pid_t FPlayer = 0;
};

// Each listed fragment need only occur somewhere in its stream, but a stream with no expected
// fragments must stay fully empty. Unknown options exit with 2, and help wins over a song name
// given with it.
TEST_F(CommandLineEndToEnd, OptionsAnswerWithoutStartingAPlayer) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Language;
    int ExitCode;
    std::vector<std::string> Out, Err;
  };
  const TCase Cases[] = {
      {{"--help"},
       "en",
       0,
       {"Usage: vemro", "--version", "--verbose", "Vemro.xml", "Default.pls", "lrc/", "VEMRO_LANG"},
       {}},
      {{"--help"}, "zh_CN", 0, {"用法：vemro", "--version", "Vemro.xml"}, {}},
      {{"-h", "song.mp3"}, "en", 0, {"Usage: vemro"}, {}},
      {{"--version"}, "en", 0, {std::string("Vemro ") + kVersionText + "\n"}, {}},
      {{"--bogus", "song.mp3"},
       "en",
       2,
       {},
       {"vemro: unknown option '--bogus'\n", "Try 'vemro --help'"}},
      {{"-q"}, "zh_CN", 2, {}, {"vemro: 未知选项“-q”\n"}},
  };
  for (const auto& Case : Cases) {
    const auto Run = Home.RunCaptured(Case.Args, "", {std::string("VEMRO_LANG=") + Case.Language});
    const std::string Shown = ::testing::PrintToString(Case.Args) + " " + Case.Language;
    EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Shown;
    for (const auto& Text : Case.Out)
      EXPECT_NE(Run.Out.find(Text), std::string::npos) << Shown << Run.Out;
    for (const auto& Text : Case.Err)
      EXPECT_NE(Run.Err.find(Text), std::string::npos) << Shown << Run.Err;
    if (Case.Err.empty()) {
      EXPECT_EQ(Run.Err, "") << Shown;
    }
    if (Case.Out.empty()) {
      EXPECT_EQ(Run.Out, "") << Shown;
    }
  }
  // No data folder after all the cases shows that none of these options started a player.
  EXPECT_FALSE(fs::exists(Home.DataFolder())) << "a player started";
}

// Counts non-overlapping matches: each search resumes past the whole match, so Count("aaaa", "aa")
// is 2.
size_t Count(const std::string& Text, const std::string& Part) {
  size_t Found = 0;
  for (size_t At = 0; (At = Text.find(Part, At)) != std::string::npos; At += Part.size()) ++Found;
  return Found;
}

// Through ALSA on a machine without a sound card no device opens: the player says so once,
// in its own words, however many songs try; ALSA's own lines stay off the terminal.
TEST_F(CommandLineEndToEnd, NoAudioDeviceIsToldOnceAndQuietly) {
  // A listed card in /proc/asound/cards holds "]:", and with one present a device might open, so
  // the test is skipped.
  if (test::ReadFileBytes("/proc/asound/cards").find("]:") != std::string::npos)
    GTEST_SKIP() << "this machine has a sound card";
  const auto Player =
      Home.SpawnCaptured({Song("a.wav")}, "", {"VEMRO_AUDIO_DRIVER=alsa", "VEMRO_LANG=en"});
  FPlayer = Player.Pid;
  const std::string Told = "no audio device could be opened";
  ASSERT_TRUE(test::WaitUntil(
      [&] { return test::ReadFileBytes(Player.ErrFile).find(Told) != std::string::npos; },
      std::chrono::seconds(30)))
      << test::ReadFileBytes(Player.ErrFile);
  // A second song reaches the same player so the device is tried again, yet the message must still
  // appear only once.
  EXPECT_EQ(Home.Run({Song("b.wav")}), 0);
  ASSERT_TRUE(Home.WaitAnswer(51, 1));
  // Terminate's result goes into Result, which gathers the exit code and captured error; FPlayer
  // is then cleared so TearDown leaves the stopped player alone.
  const auto Run = Player.Result(test::TPlayerHome::Terminate(FPlayer));
  FPlayer = 0;
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Count(Run.Err, Told), 1u) << Run.Err;
  EXPECT_EQ(Run.Err.find("ALSA lib"), std::string::npos) << Run.Err;
}

TEST_F(CommandLineEndToEnd, EveryFileIsHandedOverInOrderFromAnyFolder) {
  const std::string First = Song("first.wav"), Second = Song("second.wav");
  FPlayer = Home.Spawn({First, Second});
  ASSERT_TRUE(Home.WaitAnswer(50, 2));
  EXPECT_EQ(Home.Query(51), 0);

  Song("a.wav");
  Song("album/b1.wav");
  Song("album/disc 2/b2.wav");
  Home.Home().Write("songs/album/notes.txt", "not music");
  const std::string Spaced = Song("c d.wav");
  // Relative paths are the second start's own; desktops hand over file:// addresses.
  const auto Run = Home.RunCaptured(
      {"a.wav", "album", "missing.wav", "file://" + Home.Home().File("songs/c%20d.wav")},
      Home.Home().File("songs"), {"VEMRO_LANG=en"});
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_NE(Run.Err.find("'missing.wav': no such file or folder"), std::string::npos) << Run.Err;
  EXPECT_NE(Run.Err.find("handed 3 file(s) over"), std::string::npos) << Run.Err;
  // Six entries: the two first songs plus a.wav, both WAVs under album including its disc 2
  // subfolder, and c d.wav; notes.txt is not taken.
  ASSERT_TRUE(Home.WaitAnswer(50, 6));
  EXPECT_EQ(Home.Query(51), 2);  // the first of them plays

  EXPECT_EQ(test::TPlayerHome::Terminate(FPlayer), 0);
  FPlayer = 0;
  const std::string List = test::ReadFileBytes(Home.DataFolder() + "Default.pls");
  size_t At = 0;
  for (const std::string& Path :
       {First, Second, Home.Home().File("songs/a.wav"), Home.Home().File("songs/album/b1.wav"),
        Home.Home().File("songs/album/disc 2/b2.wav"), Spaced}) {
    At = List.find("Path=\"" + Path + "\"", At);
    ASSERT_NE(At, std::string::npos) << Path << " in order in\n" << List;
  }
  EXPECT_EQ(List.find("notes.txt"), std::string::npos);
}

TEST_F(CommandLineEndToEnd, StartsHandingOverAtTheSameTimeLoseNothing) {
  FPlayer = Home.Spawn({});
  ASSERT_TRUE(Home.WaitServed());
  constexpr int kStarts = 8;
  std::vector<std::string> Firsts, Seconds;
  for (int I = 0; I < kStarts; ++I) {
    Firsts.push_back(Song("first" + std::to_string(I) + ".wav"));
    Seconds.push_back(Song("second" + std::to_string(I) + ".wav"));
  }
  std::vector<pid_t> Starts;
  // All eight starts run at once against the one player, so their hand-overs race each other.
  for (int I = 0; I < kStarts; ++I) Starts.push_back(Home.Spawn({"/l", Firsts[I], Seconds[I]}));
  for (pid_t Start : Starts)
    EXPECT_EQ(test::TPlayerHome::WaitExit(Start, std::chrono::seconds(60)), 0);
  ASSERT_TRUE(Home.WaitAnswer(50, 2 * kStarts));

  EXPECT_EQ(test::TPlayerHome::Terminate(FPlayer), 0);
  FPlayer = 0;
  const std::string List = test::ReadFileBytes(Home.DataFolder() + "Default.pls");
  // Each path has its own <LIST entry, and the entry after the one holding First must be the one
  // holding Second, so no other start's file came between them.
  for (int I = 0; I < kStarts; ++I) {
    const size_t First = List.find("Path=\"" + Firsts[I] + "\""),
                 Second = List.find("Path=\"" + Seconds[I] + "\"");
    ASSERT_NE(First, std::string::npos) << Firsts[I];
    ASSERT_NE(Second, std::string::npos) << Seconds[I];
    // Each start's files stand together, in its order.
    EXPECT_EQ(List.find("<LIST ", List.rfind("<LIST ", First) + 1), List.rfind("<LIST ", Second))
        << List;
  }
}

TEST_F(CommandLineEndToEnd, SaysNothingUnlessSomethingIsWrong) {
  // Lets the player start and stop; what it wrote on the standard error.
  const auto ErrorOutput = [this](const std::vector<std::string>& Environment) {
    const auto Player = Home.SpawnCaptured({}, "", Environment);
    FPlayer = Player.Pid;
    EXPECT_TRUE(Home.WaitServed());
    const auto Run = Player.Result(test::TPlayerHome::Terminate(FPlayer));
    FPlayer = 0;
    EXPECT_EQ(Run.ExitCode, 0);
    return Run.Err;
  };
  EXPECT_EQ(ErrorOutput({}), "");

  // Truncated XML makes both the settings and the playlist unreadable; each must be moved aside
  // with a .bad suffix and named in a warning.
  Home.Home().Write("Documents/vemro/Vemro.xml", "<MainConfig><Window>");
  Home.Home().Write("Documents/vemro/Default.pls", "<DefaultList><PlayerList>");
  const std::string Err = ErrorOutput({});
  EXPECT_NE(Err.find("warning: the settings file could not be read; it was moved aside to " +
                     Home.DataFolder() + "Vemro.xml.bad"),
            std::string::npos)
      << Err;
  EXPECT_NE(Err.find("warning: the playlist " + Home.DataFolder() +
                     "Default.pls could not be read whole; it was "
                     "moved aside to " +
                     Home.DataFolder() + "Default.pls.bad"),
            std::string::npos)
      << Err;

  // VEMRO_LOG=debug adds lines that start with "debug: ", so the silence checked above holds only
  // at the default level.
  EXPECT_NE(ErrorOutput({"VEMRO_LOG=debug"}).find("debug: "), std::string::npos);
}

TEST_F(CommandLineEndToEnd, WithoutADisplayItSaysOnceThatItRunsWithoutWindows) {
  const auto Player = Home.SpawnCaptured({}, "", {"QT_QPA_PLATFORM="});
  FPlayer = Player.Pid;
  ASSERT_TRUE(Home.WaitServed());
  const auto Second = Home.RunCaptured({});  // a second start says nothing of it
  EXPECT_EQ(Second.ExitCode, 0);
  EXPECT_EQ(Second.Err, "");
  const auto Run = Player.Result(test::TPlayerHome::Terminate(FPlayer));
  FPlayer = 0;
  EXPECT_EQ(Run.ExitCode, 0);
  const size_t Said = Run.Err.find("no display: running without windows");
  EXPECT_NE(Said, std::string::npos) << Run.Err;
  // Searching again past the first match checks that the message appears once, not repeatedly.
  EXPECT_EQ(Run.Err.find("no display", Said + 1), std::string::npos) << Run.Err;
}

// A Wayland name and the display of the test's own X server are both set; the debug log must show
// the xcb platform chosen and no warning at all.
TEST_F(CommandLineEndToEnd, AWaylandSessionGoesThroughXWaylandWithoutAWord) {
  test::TXServer X;
  const auto Player = Home.SpawnCaptured({}, "",
                                         {"QT_QPA_PLATFORM=", "DISPLAY=" + X.Display(),
                                          "WAYLAND_DISPLAY=wayland-0", "VEMRO_LOG=debug"});
  FPlayer = Player.Pid;
  ASSERT_TRUE(Home.WaitServed());
  const auto Run = Player.Result(test::TPlayerHome::Terminate(FPlayer));
  FPlayer = 0;
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_NE(Run.Err.find("Qt platform: xcb"), std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Err.find("warning"), std::string::npos) << Run.Err;
}

}  // namespace
}  // namespace vemro
