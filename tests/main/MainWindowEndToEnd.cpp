// The real player with its window on a private X server, driven with xdotool as a user
// drives it: the window maps where and as it should, its buttons work, the pop-up and
// the settings write what they should, it can be dragged, and its transparent parts let
// clicks through to the window below.

#include "MainFixtures.h"
#include "PlayerProcess.h"
#include "TrayHost.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Where the panels stand in the window.
const QPoint kPlayer(314, 515);
const QPoint kList(314, 92);

bool Eventually(const std::function<bool()>& Done) { return test::WaitUntil(Done, 20s); }

class MainWindowEndToEnd : public ::testing::Test {
protected:
  void TearDown() override {
    if (FPlayer > 0) test::TPlayerHome::Terminate(FPlayer);
  }
  void StartPlayer() {
    FPlayer = Home.Spawn({}, "",
                         {X.Environment(), "QT_QPA_PLATFORM=xcb", "VEMRO_AUDIO_DRIVER=disk",
                          "SDL_DISKAUDIOFILE=" + SoundFile()});
    ASSERT_TRUE(Home.WaitServed());
    const auto Found = X.WaitWindowNamed("Vemro4");
    ASSERT_TRUE(Found) << "the window never mapped";
    Window = *Found;
    Origin = X.WindowGeometry(Window).topLeft();
  }
  void AddSongs(int Count) {
    for (int I = 0; I < Count; ++I) {
      const std::string Song =
          Home.Home().Write("songs/song" + std::to_string(I) + ".wav", test::WavBytes(30));
      ASSERT_EQ(Home.Run({"/l", Song}), 0);
      ASSERT_TRUE(Home.WaitAnswer(50, I + 1));
    }
  }
  std::string SoundFile() const { return Home.Home().File("sound.raw"); }
  // The output runs from the start, silent until a song plays.
  bool SoundReached() const {
    const std::string Samples = test::ReadFileBytes(SoundFile());
    return Samples.find_first_not_of('\0') != std::string::npos;
  }
  // A point of the window, on the screen.
  QPoint At(QPoint InWindow) const { return Origin + InWindow; }

  test::TXServer X{kScreenWidth, kScreenHeight};
  test::TPlayerHome Home;
  pid_t FPlayer = 0;
  std::string Window;
  QPoint Origin;
};

TEST_F(MainWindowEndToEnd, TheWindowMapsCentredWithItsCaptionAndClass) {
  StartPlayer();
  const QRect Shown = X.WindowGeometry(Window);
  EXPECT_EQ(Shown.size(), QSize(1008, 768));
  EXPECT_EQ(Shown.topLeft(), QPoint((kScreenWidth - 1008) / 2, (kScreenHeight - 768) / 2));
  EXPECT_EQ(X.Output("xprop -id " + Window + " WM_CLASS"),
            "WM_CLASS(STRING) = \"vemro\", \"vemro\"\n");
  EXPECT_EQ(X.Output("xdotool getwindowname " + Window), "Vemro4\n");
}

TEST_F(MainWindowEndToEnd, ClickingPlayPlaysThroughTheSoundOutput) {
  StartPlayer();
  AddSongs(1);
  X.Click(At(kPlayer + QPoint(17 + 32, 19 + 32)));
  EXPECT_TRUE(Eventually([&] { return SoundReached(); })) << "no sound reached the output";
}

TEST_F(MainWindowEndToEnd, SpacePlays) {
  StartPlayer();
  AddSongs(1);
  X.Output("xdotool windowfocus --sync " + Window +
           " key space");  // a window manager focuses it on a click
  EXPECT_TRUE(Eventually([&] { return SoundReached(); })) << "no sound reached the output";
}

TEST_F(MainWindowEndToEnd, DeletingThroughThePopUpsYesRemovesTheRowAndSavesTheList) {
  StartPlayer();
  AddSongs(2);
  const QPoint FirstRow = At(kList + QPoint(200, 50 + 12));
  X.MoveMouse(FirstRow);
  X.Click(At(kList + QPoint(380 - 15, 50 + 14)));   // the row's delete button
  X.Click(At(kList + QPoint(177 + 40, 131 + 11)));  // "Yes"
  ASSERT_TRUE(Home.WaitAnswer(50, 1));
  // The list is saved once the row has faded out.
  const std::string Saved = Home.DataFolder() + "Default.pls";
  EXPECT_TRUE(Eventually(
      [&] { return test::ReadFileBytes(Saved).find("song0.wav") == std::string::npos; }));
  EXPECT_NE(test::ReadFileBytes(Saved).find("song1.wav"), std::string::npos);
}

TEST_F(MainWindowEndToEnd, TheSettingsFlipAChangedPlayModeAndSaveWriteTheConfiguration) {
  StartPlayer();
  const size_t Windows = 2;  // the main window and the desktop lyrics
  ASSERT_TRUE(X.WaitWindowCount("vemro", Windows));
  X.Click(At(kPlayer + QPoint(344 + 15, 55 + 15)));  // settingsButton
  // playModeBox opens its list once the settings stand: a window of its own.
  ASSERT_TRUE(Eventually([&] {
    X.Click(At(kPlayer + QPoint(2 + 81 + 30, 10 + 10)));
    return X.WaitWindowCount("vemro", Windows + 1, 300ms);
  }));
  X.Output("xdotool key Down Down Down Return");  // "单曲循环"
  ASSERT_TRUE(X.WaitWindowCount("vemro", Windows));
  fs::remove(Home.DataFolder() + "Vemro.xml");
  X.Click(At(kPlayer + QPoint(2 + 246 + 26, 83 + 11)));  // "保存"
  ASSERT_TRUE(Eventually([&] { return fs::exists(Home.DataFolder() + "Vemro.xml"); }));
  const std::string Config = test::ReadFileBytes(Home.DataFolder() + "Vemro.xml");
  EXPECT_NE(Config.find("<PLAY PATTERN=\"2\"/>"), std::string::npos) << Config;
}

TEST_F(MainWindowEndToEnd, DraggingAFreePartOfAPanelMovesTheWindow) {
  StartPlayer();
  const QPoint From = At(kPlayer + QPoint(260, 75));
  X.Output(
      "xdotool mousemove " + std::to_string(From.x()) + " " + std::to_string(From.y()) +
      // paced as a hand moves, each step its own motion event
      " mousedown 1 sleep 0.1 mousemove_relative 10 10 sleep 0.1 mousemove_relative 30 20 sleep 0.1"
      " mousemove_relative 10 10 sleep 0.1 mouseup 1");
  EXPECT_TRUE(Eventually([&] {
    return X.WindowGeometry(Window).topLeft() == Origin + QPoint(50, 40);
  })) << X.WindowGeometry(Window).x()
      << "," << X.WindowGeometry(Window).y();
}

TEST_F(MainWindowEndToEnd, AClickOnATransparentPartReachesTheWindowBelow) {
  // A window below the player's, inside its bounds but away from its panels.
  const std::string Events = Home.Home().File("xev.txt");
  const pid_t Below =
      X.Start("stdbuf -oL xev -name below -geometry 120x120+160+160 -event button", Events);
  ASSERT_TRUE(X.WaitWindowNamed("below"));
  StartPlayer();
  ASSERT_TRUE(QRect(Origin, QSize(1008, 768)).contains(QPoint(200, 200)));
  X.Click(QPoint(200, 200));
  EXPECT_TRUE(Eventually(
      [&] { return test::ReadFileBytes(Events).find("ButtonPress") != std::string::npos; }));
  kill(Below, SIGTERM);
  waitpid(Below, nullptr, 0);
}

TEST_F(MainWindowEndToEnd, TheTrayIconComesWhenATrayHostStartsLater) {
  StartPlayer();
  test::TTrayHost Host(X.Display());
  ASSERT_TRUE(Host.Running());
  EXPECT_TRUE(Host.WaitDockRequest(20s)) << "the icon never asked the tray host to dock it";
}

}  // namespace
}  // namespace vemro
