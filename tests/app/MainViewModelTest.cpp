// The view-model as a window uses it, without a display: what it shows follows the
// controller, its calls reach the handlers, and questions answered late find the list as
// it is by then.

#include "MainFixtures.h"
#include "app/PlayerController.h"
#include "storage/XmlConfig.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Song writes a 30-second tagged mp3 with empty title and artist into songs/ and returns its path.
// Add appends a file the way a second start would. Playing waits for both the engine and the view
// to report playback.
class MainViewModelTest : public ::testing::Test, protected test::TControllerHome {
protected:
  std::string Song(const std::string& Name) {
    return Home.Write("songs/" + Name, test::TaggedMp3Bytes(30, "", ""));
  }
  // The record is written first, then the record message with wParam and lParam both 1 is sent,
  // which is the form under which the controller reads the record.
  void Add(const std::string& File) {
    Record->Write({TCommandCode::AddFile, File});
    Main->HandleMessage({kCommandRecordMessage, 1, 1});
  }
  // The engine changes state on its own thread, so this polls on the dispatcher for up to 15 s
  // until the engine and the view agree.
  bool Playing() {
    return D.WaitFor(
        [&] { return Main->Engine().State() == TEngineState::Playing && View.Playing(); }, 15s);
  }
};

TEST_F(MainViewModelTest, PropertiesFollowTheControllerAndCallsReachIt) {
  Start();
  QSignalSpy Empty(&View, &TMainViewModel::listEmptyChanged);
  EXPECT_TRUE(View.ListEmpty());
  // Adding to an empty list starts playback, and listEmptyChanged fires exactly once.
  View.addPaths({QString::fromStdString(Song("a.mp3"))});
  EXPECT_FALSE(View.ListEmpty());
  EXPECT_EQ(Empty.count(), 1);
  ASSERT_TRUE(Playing());  // the list was empty: the first added plays
  EXPECT_EQ(View.Title().toStdString(), "a");
  EXPECT_EQ(View.NowPlaying().Path, Home.File("songs/a.mp3"));
  // EntryId ties the now-playing item to the model's row id as well as to its path.
  EXPECT_EQ(View.NowPlaying().EntryId, Main->ListModel().IdAt(0));
  View.togglePlay();
  EXPECT_TRUE(
      D.WaitFor([&] { return View.EngineState() == TEngineState::Paused && !View.Playing(); }));

  // 140 lies beyond the range, so it is clamped to 100 in both the view and the stored settings.
  View.setVolume(140);
  EXPECT_EQ(View.Volume(), 100);
  EXPECT_EQ(Main->Settings().Volume, 100);
  // Mode index 2 is repeat-one. saveSettings writes it under Window/PLAY as PATTERN, and a fresh
  // TXmlConfig reads it back, with -1 meaning the value is absent.
  View.setPlayMode(2);
  EXPECT_EQ(Main->PlayMode(), TPlayMode::RepeatOne);
  View.saveSettings();
  const TXmlConfig Saved(DataFolder() + "Vemro.xml", "MainConfig");
  EXPECT_EQ(Saved.ReadInteger("Window/PLAY", "PATTERN", -1), 2);
}

TEST_F(MainViewModelTest, TheLyricsBoxTogglesTheWindowAndTheBarsCloseUnticksIt) {
  Start();
  // Desktop lyrics are on by default. Unticking the box hides the window and also counts as one
  // close of its bar.
  ASSERT_TRUE(View.ShowLyrics());
  ASSERT_TRUE(Desktop.Shown);
  View.toggleDesktopLyrics();
  EXPECT_FALSE(View.ShowLyrics());
  EXPECT_FALSE(Desktop.Shown);
  EXPECT_EQ(Desktop.BarCloses, 1);
  View.toggleDesktopLyrics();
  EXPECT_TRUE(Desktop.Shown);
  // A close from the lyrics window itself also unticks the box, and FormClose then saves SHOW as
  // false.
  Main->DesktopLyricsClosed();
  EXPECT_FALSE(View.ShowLyrics());
  EXPECT_FALSE(Desktop.Shown);
  Main->FormClose();
  const TXmlConfig Saved(DataFolder() + "Vemro.xml", "MainConfig");
  EXPECT_FALSE(Saved.ReadBool("Window/DESKTOPLRC", "SHOW", true));
}

TEST_F(MainViewModelTest, TheLyricsLockSizeSecondLineAndFillAreSetAndSaved) {
  Start();
  EXPECT_FALSE(View.LyricsLocked());
  EXPECT_FALSE(Desktop.Locked);
  // Locking from the controller and toggling from the view act on the same Desktop state.
  Main->LockDesktopLyrics();
  EXPECT_TRUE(View.LyricsLocked());
  EXPECT_TRUE(Desktop.Locked);
  View.toggleLyricsLock();
  EXPECT_FALSE(Desktop.Locked);
  View.toggleLyricsLock();
  // After the unlock and relock the size is 28. StepLyricsSize(+2) takes it to 36, and that value
  // is saved later.
  EXPECT_EQ(Desktop.TextSize, 28);
  Main->StepLyricsSize(+2);
  EXPECT_EQ(Desktop.TextSize, 36);
  View.setLyricsSecondLine(2);
  EXPECT_EQ(Desktop.SecondLine, TSecondLine::Hidden);
  EXPECT_EQ(View.LyricsSecondLine(), 2);
  View.setLyricsSecondLine(7);  // no such choice
  EXPECT_EQ(Desktop.SecondLine, TSecondLine::Hidden);
  EXPECT_EQ(Desktop.Fill, TLyricFill::Auto);
  View.setLyricsFill(3);
  EXPECT_EQ(Desktop.Fill, TLyricFill::Off);
  EXPECT_EQ(View.LyricsFill(), 3);
  // Like 7 for the second line, -1 is no valid choice, so Off stays.
  View.setLyricsFill(-1);
  EXPECT_EQ(Desktop.Fill, TLyricFill::Off);
  Main->FormClose();
  const TXmlConfig Saved(DataFolder() + "Vemro.xml", "MainConfig");
  // Each setting has its own Window element. Fill and second line are stored as words rather than
  // indices.
  EXPECT_TRUE(Saved.ReadBool("Window/LYRICSLOCK", "Value", false));
  EXPECT_EQ(Saved.ReadInteger("Window/LYRICSSIZE", "Value", 0), 36);
  EXPECT_EQ(Saved.ReadString("Window/LYRICSFILL", "Value", ""), "off");
  EXPECT_EQ(Saved.ReadString("Window/LYRICSSECONDLINE", "Value", ""), "hidden");
}

TEST_F(MainViewModelTest, ADraggedPlaceIsRememberedPerLayoutAndTheResetForgetsIt) {
  Start();
  EXPECT_TRUE(Desktop.PlacedFrom.empty());
  // Places are keyed by a layout string, so a move under layout A and a move under layout B record
  // one place each.
  Desktop.Now = {"A 800x600+0+0", 10, 300};
  Main->LyricsMoved();
  Desktop.Now = {"B 1024x768+0+0", 20, 400};
  Main->LyricsMoved();
  View.resetLyricsPlace();  // on layout B
  // After the reset on B, only A's place is left in what the window is placed from.
  EXPECT_EQ(Desktop.PlacedFrom, (std::vector<TLyricsPlace>{{"A 800x600+0+0", 10, 300}}));
  Main->FormClose();
  // The remembered places survive FormClose and a restart, with B still forgotten.
  Start();  // the next run is placed from what was saved
  EXPECT_EQ(Desktop.PlacedFrom, (std::vector<TLyricsPlace>{{"A 800x600+0+0", 10, 300}}));
}

TEST_F(MainViewModelTest, HiddenWhenPausedTheLyricsFollowPlayback) {
  Start();
  ASSERT_TRUE(Desktop.Shown);
  View.toggleHideLyricsWhenPaused();  // nothing plays
  EXPECT_TRUE(View.HideLyricsWhenPaused());
  // With nothing playing, turning the option on hides the lyrics at once.
  EXPECT_FALSE(Desktop.Shown);
  View.addPaths({QString::fromStdString(Song("a.mp3"))});
  ASSERT_TRUE(Playing());
  EXPECT_TRUE(Desktop.Shown);
  View.togglePlay();
  EXPECT_TRUE(
      D.WaitFor([&] { return View.EngineState() == TEngineState::Paused && !Desktop.Shown; }));
  View.toggleHideLyricsWhenPaused();
  EXPECT_TRUE(Desktop.Shown);
  // Closed by the user, the lyrics stay closed whatever plays.
  View.toggleHideLyricsWhenPaused();
  Main->DesktopLyricsClosed();
  View.togglePlay();
  ASSERT_TRUE(Playing());
  EXPECT_FALSE(Desktop.Shown);
  Main->FormClose();
  const TXmlConfig Saved(DataFolder() + "Vemro.xml", "MainConfig");
  // The option was toggled three times, so it ends on and is saved as true.
  EXPECT_TRUE(Saved.ReadBool("Window/LYRICSHIDEPAUSED", "Value", false));
}

TEST_F(MainViewModelTest, ALateAnswerFindsTheListAsItIsThen) {
  Start();
  for (const char* Name : {"a.mp3", "b.mp3", "c.mp3"}) Add(Song(Name));
  // Row 2 is c.mp3. The question stays open until it is answered.
  View.deleteRow(2);
  ASSERT_TRUE(View.MessageOpen());
  View.clearList();  // one question at a time: this one is answered "No" at once
  D.RunPending();
  EXPECT_EQ(Main->ListModel().Count(), 3);
  // d arrives while the question is open. Yes then removes c, the row that was asked about, and
  // after the 400 ms fade the list settles at three.
  Add(Song("d.mp3"));
  View.answerMessage(true);
  EXPECT_FALSE(View.MessageOpen());
  D.Advance(400);
  ASSERT_EQ(Main->ListModel().Count(), 3);
  EXPECT_EQ(Main->Playlist()[2].Path, Home.File("songs/d.mp3"));  // c went, not d

  // The open dialog was asked for while the list was empty; by the time the files are
  // chosen it is not, so nothing starts.
  View.clearList();
  View.answerMessage(true);
  // The dialog is requested on an empty list, but e arrives before the choice. f is therefore only
  // appended, leaving two stopped entries.
  View.addFilesFromDialog();
  Add(Song("e.mp3"));
  View.filesChosen({QString::fromStdString(Song("f.mp3"))});
  EXPECT_EQ(Main->ListModel().Count(), 2);
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
}

TEST_F(MainViewModelTest, WithoutAWindowQuestionsAreAnsweredNo) {
  // This is set before Start, so every question and the file dialog are answered No without
  // anything opening.
  View.SetInteractive(false);
  Start();
  Add(Song("a.mp3"));
  View.deleteRow(0);
  View.addFilesFromDialog();
  D.RunPending();
  EXPECT_FALSE(View.MessageOpen());
  EXPECT_EQ(Main->ListModel().Count(), 1);
}

TEST_F(MainViewModelTest, FolderPickersWriteTheChosenOrTheOldFolder) {
  Start();
  const std::string Chosen = Home.File("mine");
  fs::create_directories(Chosen);
  // folderRequested carries the dialog title as its first argument.
  QSignalSpy Asked(&View, &TMainViewModel::folderRequested);
  View.chooseLyricsFolder();
  ASSERT_EQ(Asked.count(), 1);
  EXPECT_EQ(Asked.at(0).at(0).toString().toStdString(), "选择歌词存放目录");
  View.folderChosen(QString::fromStdString(Chosen));
  EXPECT_EQ(View.LyricFolder().toStdString(), Chosen);
  View.chooseMusicFolder();
  // An empty choice keeps the old music folder, and that old folder is what gets saved.
  View.folderChosen({});  // cancelled
  // Both pickers have already written Vemro.xml without any FormClose, as this read shows.
  const TXmlConfig Saved(DataFolder() + "Vemro.xml", "MainConfig");
  EXPECT_EQ(Saved.ReadString("Window/LRC", "PATH", ""), Chosen);
  EXPECT_EQ(Saved.ReadString("Window/MUSIC", "PATH", ""), View.MusicFolder().toStdString());
}

}  // namespace
}  // namespace vemro
