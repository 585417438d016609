/*
 * Drives the player controller through the inputs a running program gets: command records written
 * and then signalled, remote-control messages with numeric answers, direct calls, and answers
 * given through the view. Fades, one-second retries and the half-second tick happen only when
 * D.Advance moves the virtual clock, while the engine plays on its own thread and WaitFor polls
 * for it. Results are checked in the engine state, the view, the desktop lyrics object and the
 * files under the data folder: Vemro.xml, Default.pls, and the lrc and music folders. Network
 * cases are served by a local HTTP server.
 */
#include "HttpTestServer.h"
#include "MainFixtures.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "app/FailureHandoff.h"
#include "app/PlayerController.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QSignalSpy>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <sys/mman.h>
#include <unistd.h>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The controller on the virtual clock, with the real engine on the dummy driver, in a
// home folder of its own.
class PlayerControllerTest : public ::testing::Test, protected test::TControllerHome {
protected:
  // Completed network songs are saved here, and the folder exists after the first Start.
  std::string MusicFolder() const { return DataFolder() + "music/"; }

  // A .wav name gets WAV bytes of the given length, and any other name gets a tagged mp3. With an
  // empty title, the caption falls back to the file name.
  std::string Song(const std::string& Name, double Seconds = 30, const std::string& Title = "",
                   const std::string& Artist = "") {
    return Home.Write("songs/" + Name, Name.ends_with(".wav")
                                           ? test::WavBytes(Seconds)
                                           : test::TaggedMp3Bytes(Seconds, Title, Artist));
  }

  // Appends files without playing, as "vemro /l file" does.
  void AddFiles(const std::vector<std::string>& Files) {
    for (const auto& File : Files) Command(TCommandCode::AddFile, File);
  }

  // These are the two steps of a second start: write the record, then send the record message with
  // lParam 1, which tells the controller to read it.
  void Command(TCommandCode Code, const std::string& Text) {
    Record->Write({Code, Text});
    Main->HandleMessage({kCommandRecordMessage, 1, 1});
  }

  // Returns the controller's answer. The cases below show 50 giving the entry count, 51 the
  // current index, and -1 for anything unknown.
  int32_t Remote(int32_t WParam, int32_t LParam = 0) {
    return Main->HandleMessage({kRemoteControlMessage, WParam, LParam});
  }

  // The engine changes state on its own thread, so the state is polled rather than read once.
  bool WaitState(TEngineState State, std::chrono::milliseconds Timeout = 15s) {
    return D.WaitFor([&] { return Main->Engine().State() == State; }, Timeout);
  }

  // Plays entry Index from the stopped state.
  void PlayEntry(int32_t Index) {
    // An ASSERT failure here returns only from this helper; the calling test goes on.
    Main->PlayRow(Index);
    ASSERT_TRUE(WaitState(TEngineState::Playing));
    ASSERT_EQ(Main->CurrentIndex(), Index);
  }

  // Deletes the row through the pop-up, answered Yes or no; a deleted row fades for 0.4 s.
  void DeleteRow(int32_t Row, bool Yes = true) {
    Main->AskDeleteRow(Row);
    ASSERT_TRUE(View.MessageOpen());
    EXPECT_EQ(View.MessageText().toStdString(), "确定要删除当前选择的歌曲吗？");
    View.answerMessage(Yes);
    // Moving the clock past the fade lets any commands held during it run.
    D.Advance(400);
  }

  // The list file once every save handed to the writer thread is written.
  std::string PlaylistFile() const {
    Main->FlushPlaylist();
    return test::ReadFileBytes(DataFolder() + "Default.pls");
  }
};

TEST_F(PlayerControllerTest, FirstRunSettlesTheDefaultsOntoTheControls) {
  Start();
  EXPECT_EQ(View.PlayModeIndex(), 0);
  EXPECT_EQ(View.Volume(), 65);
  EXPECT_FALSE(View.AutoRun());
  EXPECT_TRUE(View.ShowLyrics());
  EXPECT_TRUE(Desktop.Shown);
  EXPECT_TRUE(View.ListEmpty());
  EXPECT_TRUE(fs::is_directory(DataFolder() + "lrc"));
  EXPECT_TRUE(fs::is_directory(MusicFolder()));
  // With an empty list the current index is still 0, and remote 50 reports no entries.
  EXPECT_EQ(Main->CurrentIndex(), 0);
  EXPECT_EQ(Remote(50), 0);
  // At least three equalizer presets are offered on a first run, and the first one is selected.
  EXPECT_GE(View.PresetNames().size(), 3);
  EXPECT_EQ(View.PresetIndex(), 0);
}

TEST_F(PlayerControllerTest, AFaultWritesTheSettingsAsTheyAreInMemory) {
  Start();
  Main->SetVolume(30);
  Main->SetPlayMode(2);
  // The child process installs the failure handoff with a reporter folder that does not exist,
  // then raises SIGSEGV. It must still exit with code 0, having written the settings from memory
  // although nothing called a save.
  EXPECT_EXIT(
      {
        InstallFailureHandoff(Home.File("no-reporter") + "/");
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(0), "");
  // This read happens in the parent, so the child's write must have reached the disk.
  const std::string Written = test::ReadFileBytes(DataFolder() + "Vemro.xml");
  EXPECT_NE(Written.find("<Volume Value=\"30\"/>"), std::string::npos) << Written;
  EXPECT_NE(Written.find("<PLAY PATTERN=\"2\"/>"), std::string::npos) << Written;
}

TEST_F(PlayerControllerTest, APresetThatDoesNotConvertStopsOnlyThePreset) {
  // The first preset has an id that is not a number and no gains. The second has id 1 and ten
  // gains of 6.
  Home.Write("program/effect.dat",
             "<?xml version=\"1.0\"?><effects><eq name=\"Broken\" id=\"zero\"/>"
             "<eq name=\"Loud\" id=\"1\" q1=\"6\" q2=\"6\" q3=\"6\" q4=\"6\" q5=\"6\" "
             "q6=\"6\" q7=\"6\" q8=\"6\" q9=\"6\" q10=\"6\"/></effects>");
  // The second argument sets the program folder, where effect.dat is read from.
  Start({}, Home.File("program") + "/");
  EXPECT_EQ(View.PresetNames(), (QStringList{"Broken", "Loud"}));
  AddFiles({Song("a.mp3", 30, "Title", "Artist")});
  // Index 1 is Loud. Afterwards the engine's gains stay all default, while playback, the title and
  // the saved EQ ID of 1 all still work.
  Main->ApplyEqualizerPreset(1);
  PlayEntry(0);
  EXPECT_EQ(View.Title().toStdString(), "Title - Artist");
  EXPECT_EQ(Marker(0), 1);
  EXPECT_TRUE(View.Playing());
  EXPECT_EQ(Main->Engine().EqGains(), TEqGains{});
  Main->FormClose();
  EXPECT_NE(test::ReadFileBytes(DataFolder() + "Vemro.xml").find("<EQ ID=\"1\"/>"),
            std::string::npos);
}

TEST_F(PlayerControllerTest, ACommandLineFileIsHandledOnceTheLoopRuns) {
  const std::string File = Song("start.mp3", 30, "Opening", "Band");
  // The controller is built by hand instead of through Start so that a startup file list can be
  // passed. Nothing is handled until the dispatcher runs its pending work.
  Main = std::make_unique<TPlayerController>(D, View, Desktop, *Record, TStartup{{File}, "./"});
  EXPECT_EQ(Remote(50), 0);  // nothing happens before the loop
  D.RunPending();
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Main->Playlist().at(0).Caption, "Opening - Band");
  EXPECT_EQ(View.Title().toStdString(), "Opening - Band");
  EXPECT_TRUE(View.Playing());
  // After startup the record is left at None.
  EXPECT_EQ(Record->Read().Code, TCommandCode::None);
}

TEST_F(PlayerControllerTest, Command1AppendsWithTheTagTitleAndPlaysIt11OnlyAppends) {
  Start();
  // AddFile appends and leaves the engine stopped, whereas PlayFile appends and plays the new
  // entry.
  Command(TCommandCode::AddFile, Song("first.mp3", 30, "First", ""));
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  PlayEntry(0);

  Command(TCommandCode::PlayFile, Song("song.mp3", 30));  // no tag: the file name
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  ASSERT_EQ(Main->Playlist().size(), 2u);
  EXPECT_EQ(Main->Playlist()[1].Caption, "song");
  EXPECT_EQ(Main->CurrentIndex(), 1);
  EXPECT_EQ(Marker(1), 1);
  EXPECT_EQ(Record->Read().Code, TCommandCode::None);

  // A PlayFile without a path adds nothing, so two entries remain, and the list file already names
  // song.mp3.
  Command(TCommandCode::PlayFile, "");  // names no file
  EXPECT_EQ(Remote(50), 2);
  EXPECT_NE(PlaylistFile().find("song.mp3"), std::string::npos);
}

TEST_F(PlayerControllerTest, RecordWithAnotherLParamIsLeftAlone) {
  Start();
  Record->Write({TCommandCode::AddFile, Song("a.mp3")});
  // lParam 0 is not the record form, so the record is neither read nor cleared.
  Main->HandleMessage({kCommandRecordMessage, 1, 0});
  EXPECT_EQ(Remote(50), 0);
  EXPECT_EQ(Record->Read().Code, TCommandCode::AddFile);
  // The unknown code 77, sent in the record form, is read and cleared but adds nothing.
  Record->Write({TCommandCode{77}, "whatever"});
  Main->HandleMessage({kCommandRecordMessage, 1, 1});
  EXPECT_EQ(Remote(50), 0);
  EXPECT_EQ(Record->Read().Code, TCommandCode::None);
}

TEST_F(PlayerControllerTest, WhileAStreamConnectsCommand1AppendsWithoutPlaying) {
  // A server that never answers keeps the engine in the Connecting state.
  test::THttpTestServer Silent([](const test::THttpRequest&) {
    test::THttpResponse R;
    R.NeverAnswer = true;
    return R;
  });
  Start();
  Command(TCommandCode::PlayFile, Silent.BaseUrl() + "/stream.mp3");
  ASSERT_TRUE(WaitState(TEngineState::Connecting, 5s));
  // While the engine connects, PlayFile only appends, and the current index stays 0.
  Command(TCommandCode::PlayFile, Song("later.mp3"));
  EXPECT_EQ(Remote(50), 2);
  EXPECT_EQ(Main->CurrentIndex(), 0);
  Main->PlayRow(0);  // refused as well while connecting
  EXPECT_EQ(Main->CurrentIndex(), 0);
  Main->Engine().Stop();
}

TEST_F(PlayerControllerTest, NetworkListsAreDecodedIntoEntries) {
  Start();
  struct TCase {
    std::string Text;
    std::vector<std::array<std::string, 3>> Entries;  // title, singer, path
  };
  // Each case gives a list text and the entries it must add, in order. As the cases show, the
  // leading 0 of an entry is not part of the path, and | separates the path from the caption. The
  // first two - parts of the caption become title and artist, and text after _ or & is dropped.
  // %xx and + are decoded, and surrounding spaces are trimmed.
  const TCase Cases[] = {
      {"", {}},
      {"x", {{"", "", ""}}},  // one character: nothing is removed
      {"0a.mp3|Song-Band_,", {{"Song", "Band", "a.mp3"}}},
      {"0a.mp3|One-Two-Three|more,0b%20c.mp3|Only+Title_,",
       {{"One", "Two", "a.mp3"}, {"Only Title", "", "b c.mp3"}}},
      {"0a.mp3| Spaced - Out &ignored_,", {{"Spaced", "Out", "a.mp3"}}},
      {",,_,", {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
      {"0%E6%AD%8C.mp3|%E6%AD%8C-%E6%89%8B_,", {{"歌", "手", "歌.mp3"}}},
  };
  for (const auto& Case : Cases) {
    const size_t Before = Main->Playlist().size();
    Command(TCommandCode::AddNetList, Case.Text);
    ASSERT_EQ(Main->Playlist().size() - Before, Case.Entries.size()) << Case.Text;
    const auto List = Main->Playlist();  // a copy: the entries below refer into it
    for (size_t I = 0; I < Case.Entries.size(); ++I) {
      const auto& Entry = List[Before + I];
      EXPECT_EQ(Entry.Title, Case.Entries[I][0]) << Case.Text;
      EXPECT_EQ(Entry.Artist, Case.Entries[I][1]) << Case.Text;
      EXPECT_EQ(Entry.Path, Case.Entries[I][2]) << Case.Text;
    }
  }
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);  // 22 never plays
}

TEST_F(PlayerControllerTest, Command2PlaysTheFirstAddedEntry) {
  Start();
  AddFiles({Song("a.mp3")});
  PlayEntry(0);
  const std::string B = Song("b.mp3"), C = Song("c.mp3");
  // PlayNetList adds both entries, at indices 1 and 2, and plays the first one added, index 1.
  Command(TCommandCode::PlayNetList, "0" + B + "|Bee-Band,0" + C + "|Sea-Band_,");
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Main->CurrentIndex(), 1);
  EXPECT_EQ(View.Title().toStdString(), "Bee - Band");

  Command(TCommandCode::PlayNetList, "");  // nothing added: stops and plays nothing
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  // The index moves to 3, one past the three entries, so no entry is current: remote 51 answers 3
  // and TogglePlay does nothing.
  EXPECT_EQ(Main->CurrentIndex(), 3);
  EXPECT_EQ(Remote(51), 3);
  Main->TogglePlay();  // no entry is current
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
}

TEST_F(PlayerControllerTest, RemoteControlAnswers) {
  Start();
  EXPECT_EQ(Remote(50), 0);
  AddFiles({Song("a.mp3"), Song("b.mp3")});
  struct TCase {
    int32_t WParam, LParam, Result;
  };
  // With two stopped entries, 15 answers 1, 50 the count 2, and 51 the index 0. 50 with a nonzero
  // lParam, 16 with lParam 7, and the unknown codes 17, 0 and -1 all answer -1.
  const TCase Cases[] = {{15, 0, 1},  {50, 0, 2},  {51, 0, 0}, {50, 1, -1},
                         {16, 7, -1}, {17, 0, -1}, {0, 0, -1}, {-1, 0, -1}};
  for (const auto& Case : Cases)
    EXPECT_EQ(Remote(Case.WParam, Case.LParam), Case.Result) << Case.WParam << "," << Case.LParam;
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  // 16 plays, and 20 answers 1 and moves on to index 1, as 51 then shows. 16 sent again pauses.
  EXPECT_EQ(Remote(16), 1);
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Remote(20), 1);
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Remote(51), 1);
  EXPECT_EQ(Remote(16), 1);
  EXPECT_EQ(Main->Engine().State(), TEngineState::Paused);
  EXPECT_FALSE(View.Playing());
  // A message id the controller does not know answers -1.
  EXPECT_EQ(Main->HandleMessage({1234, 0, 0}), -1);
}

TEST_F(PlayerControllerTest, TheEndOfTheLastSongFollowsThePlayMode) {
  struct TCase {
    TPlayMode Mode;
    int32_t NextIndex;  // -1: nothing further plays
  };
  // Each mode starts from an empty data folder, and the 0.3 s WAV at index 1 ends on its own.
  for (const TCase Case : {TCase{TPlayMode::Sequential, -1}, TCase{TPlayMode::RepeatList, 0},
                           TCase{TPlayMode::RepeatOne, 1}}) {
    SCOPED_TRACE(static_cast<int>(Case.Mode));
    Main.reset();
    fs::remove_all(DataFolder());
    Start();
    AddFiles({Song("long.mp3", 30), Song("short.wav", 0.3)});
    Main->SetPlayMode(static_cast<int32_t>(Case.Mode));
    PlayEntry(1);
    ASSERT_TRUE(D.WaitFor([&] { return Main->Engine().State() != TEngineState::Playing; }, 15s));
    // Sequential mode stops at the end of the list, with the engine Ended.
    if (Case.NextIndex < 0) {
      EXPECT_EQ(Main->Engine().State(), TEngineState::Ended);
      // The view hears of the end, though the button keeps its image.
      EXPECT_TRUE(D.WaitFor([&] { return View.EngineState() == TEngineState::Ended; }, 15s));
      EXPECT_TRUE(View.Playing());
      Main->TogglePlay();  // plays the last entry again
      ASSERT_TRUE(WaitState(TEngineState::Playing));
      EXPECT_EQ(Main->CurrentIndex(), 1);
    } else {
      // Repeat-list wraps to index 0, and repeat-one plays index 1 again.
      ASSERT_TRUE(WaitState(TEngineState::Playing));
      EXPECT_EQ(Main->CurrentIndex(), Case.NextIndex);
    }
  }
}

TEST_F(PlayerControllerTest, PreviousOnTheFirstEntryLeavesNoEntryCurrent) {
  Start();
  AddFiles({Song("short.wav", 0.4), Song("b.mp3")});
  PlayEntry(0);
  // Previous from entry 0 leaves the song playing but makes the current index -1.
  Main->PlayPrevious();
  EXPECT_EQ(Main->Engine().State(), TEngineState::Playing);
  EXPECT_EQ(Remote(51), -1);
  Main->TogglePlay();  // can neither pause nor resume
  EXPECT_EQ(Main->Engine().State(), TEngineState::Playing);
  // At the end of the song the first entry is next.
  ASSERT_TRUE(D.WaitFor([&] { return Main->CurrentIndex() == 0; }, 15s));
  ASSERT_TRUE(WaitState(TEngineState::Playing));
}

TEST_F(PlayerControllerTest, NextOnTheLastEntryWrapsInEveryMode) {
  Start();
  AddFiles({Song("a.mp3"), Song("b.mp3")});
  // Modes 0 to 2 all wrap from the last entry to the first on an explicit next.
  for (int32_t Mode = 0; Mode < 3; ++Mode) {
    Main->SetPlayMode(Mode);
    PlayEntry(1);
    Main->PlayNext();
    ASSERT_TRUE(WaitState(TEngineState::Playing));
    EXPECT_EQ(Main->CurrentIndex(), 0);
    Main->Engine().Stop();
  }
}

TEST_F(PlayerControllerTest, FailedOpensAreWalkedOnePerSecond) {
  Start();
  // None of the three paths can be opened, and sequential mode still walks on to the next one.
  AddFiles({"/nonexistent/a.mp3", "/nonexistent/b.mp3", "/nonexistent/c.mp3"});
  Main->SetPlayMode(static_cast<int32_t>(TPlayMode::Sequential));
  Main->TogglePlay();
  // After each failure the index holds for 999 ms and moves on at the 1000th. After index 2 the
  // walk wraps to 0 and then to 1.
  for (int32_t Expected : {1, 2, 0, 1}) {
    ASSERT_TRUE(WaitState(TEngineState::OpenFailed));
    EXPECT_EQ(View.EngineState(), TEngineState::OpenFailed);
    D.Advance(999);
    EXPECT_EQ(Main->CurrentIndex(), Expected == 0 ? 2 : Expected - 1);
    D.Advance(1);
    EXPECT_EQ(Main->CurrentIndex(), Expected);
  }
  // Repeat-one stays on the failing entry.
  ASSERT_TRUE(WaitState(TEngineState::OpenFailed));
  // Repeat-one is switched on while index 1 is failing, and six more seconds leave both the index
  // and the OpenFailed state unchanged.
  Main->SetPlayMode(static_cast<int32_t>(TPlayMode::RepeatOne));
  D.Advance(1000);
  D.Advance(5000);
  EXPECT_EQ(Main->CurrentIndex(), 1);
  EXPECT_EQ(Main->Engine().State(), TEngineState::OpenFailed);
}

TEST_F(PlayerControllerTest, DeletingAroundTheCurrentEntry) {
  Start();
  std::vector<std::string> Files;
  for (char C = 'a'; C <= 'e'; ++C) Files.push_back(Song(std::string(1, C) + ".mp3"));
  AddFiles(Files);
  PlayEntry(3);

  // Answered No, the delete changes nothing, and five entries remain.
  DeleteRow(1, false);
  EXPECT_EQ(Remote(50), 5);
  // Deleting row 1, which lies before the playing row 3, shifts the current index to 2 without
  // stopping playback.
  DeleteRow(1);
  EXPECT_EQ(Main->CurrentIndex(), 2);
  EXPECT_EQ(Main->Engine().State(), TEngineState::Playing);
  ASSERT_EQ(Main->ListModel().Count(), 4);
  EXPECT_EQ(Main->Playlist()[2].Path, Files[3]);
  // The saved list no longer names b.mp3.
  EXPECT_EQ(PlaylistFile().find("b.mp3"), std::string::npos);

  // The playing entry: playback stops, the lyrics go, nothing else starts.
  Main->LyricStore().LoadText("[00:01.00]line");
  DeleteRow(2);
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  EXPECT_EQ(Main->LyricStore().SourceText(), "");
  // The index stays 2, now on e, which took the deleted row's place.
  EXPECT_EQ(Main->CurrentIndex(), 2);
  EXPECT_EQ(Main->Playlist()[2].Path, Files[4]);

  // The last entry while current: the index is left past the end.
  PlayEntry(2);
  DeleteRow(2);
  EXPECT_EQ(Main->CurrentIndex(), 2);
  // Two entries remain and index 2 lies past them, so TogglePlay does nothing, while PlayNext
  // starts again at 0.
  EXPECT_EQ(Remote(50), 2);
  Main->TogglePlay();
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  Main->PlayNext();
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Main->CurrentIndex(), 0);
}

TEST_F(PlayerControllerTest, WhileAnItemFadesTheListWaits) {
  Start();
  AddFiles({Song("a.mp3"), Song("b.mp3"), Song("c.mp3")});
  Main->AskDeleteRow(0);
  View.answerMessage(true);
  EXPECT_EQ(Main->ListModel().Count(), 2);  // the row is gone; it fades out on the window

  Command(TCommandCode::AddFile, Song("d.mp3"));  // waits for the fade
  Main->AskDeleteRow(1);                          // refused
  Main->ClearPlaylist();                          // refused
  Main->PlayRow(1);                               // refused
  EXPECT_FALSE(View.MessageOpen());
  EXPECT_EQ(Main->ListModel().Count(), 2);
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  EXPECT_EQ(Record->Read().Code, TCommandCode::None);  // the record is free for the next start

  // After the fade the held AddFile runs and b, c and d remain. The refused calls are not
  // replayed.
  D.Advance(400);
  ASSERT_EQ(Main->ListModel().Count(), 3);
  EXPECT_EQ(Main->Playlist()[0].Caption, "b");
  EXPECT_EQ(Main->Playlist()[2].Caption, "d");
}

TEST_F(PlayerControllerTest, ClearingStopsAndShowsTheHint) {
  Start();
  AddFiles({Song("a.mp3"), Song("b.mp3")});
  PlayEntry(1);
  Main->ClearPlaylist();
  EXPECT_EQ(View.MessageText().toStdString(), "确定要清空当前歌曲列表？");
  // Answered No, the list is kept. Answered Yes, playback stops and the list empties, yet the
  // current index stays 1.
  View.answerMessage(false);
  EXPECT_EQ(Remote(50), 2);
  Main->ClearPlaylist();
  View.answerMessage(true);
  EXPECT_EQ(Main->Engine().State(), TEngineState::Stopped);
  EXPECT_TRUE(View.ListEmpty());
  EXPECT_EQ(Main->CurrentIndex(), 1);
  // An empty list is saved as an empty PlayerList element.
  EXPECT_NE(PlaylistFile().find("<PlayerList/>"), std::string::npos) << PlaylistFile();
}

TEST_F(PlayerControllerTest, AddingFilesNumbersThemAndStartsOnlyAnEmptyList) {
  Start();
  // The list is empty, so choosing files into it starts its first entry.
  ChooseFiles({Song("one.mp3", 30, "One", "Band"), Song("a b.mp3"), Song("three.wav")});
  EXPECT_NE(View.FileFilter().find("*.mp3"), std::string::npos);
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Main->CurrentIndex(), 0);
  EXPECT_FALSE(View.ListEmpty());
  EXPECT_EQ(Main->Playlist()[1].Caption, "a b");
  PlayEntry(2);
  // A list that is not empty only grows, and the current index stays 2.
  ChooseFiles({Song("four.mp3"), Song("five.mp3")});
  EXPECT_EQ(Main->CurrentIndex(), 2);
  ASSERT_EQ(Main->ListModel().Count(), 5);
  // NumberRole is one-based, so row 4 shows 5.
  EXPECT_EQ(Main->ListModel().data(Main->ListModel().index(4), TPlaylistModel::NumberRole), 5);
  ChooseFiles({});  // cancelled
  EXPECT_EQ(Remote(50), 5);

  const std::string File = PlaylistFile();
  // Each name is searched for from where the previous one was found, so the file must hold them in
  // list order.
  size_t At = 0;
  for (const char* Name : {"one.mp3", "a b.mp3", "three.wav", "four.mp3", "five.mp3"}) {
    At = File.find(Name, At);
    ASSERT_NE(At, std::string::npos) << Name;
  }
  // Local entries are saved with Url 0 and Ltime 0.
  EXPECT_NE(File.find("Url=\"0\" Ltime=\"0\""), std::string::npos) << File;
}

TEST_F(PlayerControllerTest, PeriodicWorkEveryHalfSecondSeekAndVolume) {
  Start();
  AddFiles({Song("a.wav", 5)});
  PlayEntry(0);
  EXPECT_NEAR(View.LengthMs(), 5000, 50);
  ASSERT_TRUE(D.WaitFor([&] { return Main->Engine().GetPosition() > 0; }));
  QSignalSpy Moved(&View, &TMainViewModel::positionChanged);
  QSignalSpy Jumped(&View, &TMainViewModel::seeked);
  // The position tick comes every 500 ms of virtual time: none at 450 ms, one at 500 ms.
  D.Advance(450);
  EXPECT_EQ(Moved.count(), 0);
  D.Advance(50);
  EXPECT_EQ(Moved.count(), 1);
  EXPECT_EQ(Jumped.count(), 0);  // the music moving on is no seek

  // Only an explicit seek fires seeked, with the target in milliseconds.
  Main->SeekTo(3750);
  EXPECT_NEAR(Main->Engine().GetPosition(), 3750, 200);
  ASSERT_EQ(Jumped.count(), 1);
  EXPECT_EQ(Jumped.at(0).at(0).toInt(), 3750);
  // The volume reaches Vemro.xml at FormClose.
  Main->SetVolume(30);
  Main->FormClose();
  EXPECT_NE(test::ReadFileBytes(DataFolder() + "Vemro.xml").find("Value=\"30\""),
            std::string::npos);
}

TEST_F(PlayerControllerTest, ABrokenPlaylistFileKeepsWhatWasReadAndIsMovedAside) {
  // Of the four entries, the third has an Ltime that is not a number. That one is dropped and the
  // other three are kept.
  const std::string Good =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<DefaultList><PlayerList>"
      "<LIST Path=\"/m/a.mp3\" Title=\"A\" Artist=\"\" Url=\"0\" Ltime=\"0\"/>"
      "<LIST Path=\"/m/b.mp3\" Title=\"B\" Artist=\"S\" Url=\"0\" Ltime=\"0\"/>"
      "<LIST Path=\"/m/c.mp3\" Title=\"C\" Artist=\"\" Url=\"0\" Ltime=\"soon\"/>"
      "<LIST Path=\"/m/d.mp3\" Title=\"D\" Artist=\"\" Url=\"0\" Ltime=\"0\"/>"
      "</PlayerList></DefaultList>\n";
  struct TCase {
    std::string Content;
    size_t Kept;
  };
  // Every entry that can be read is kept: those after a bad one, and those before a cut.
  const std::string Cut =
      "<DefaultList><PlayerList><LIST Path=\"/m/a.mp3\" Title=\"A\" Ltime=\"0\"/>"
      "<LIST Path=\"/m/b.mp3\" Title=\"B\" Artist=\"S\" Ltime=\"0\"/><LIST Path=\"/m/";
  // The third case breaks inside its first LIST, so nothing is kept.
  for (const TCase& Case :
       {TCase{Good, 3}, TCase{Cut, 2}, TCase{"<DefaultList><PlayerList><LIST", 0}}) {
    Main.reset();
    fs::remove_all(DataFolder());
    // This is the data folder, the same Documents/vemro under which the music folder lies.
    Home.Write("Documents/vemro/Default.pls", Case.Content);
    Start();
    ASSERT_EQ(Main->Playlist().size(), Case.Kept);
    if (Case.Kept) {
      EXPECT_EQ(Main->Playlist()[1].Caption, "B - S");
    }
    // A broken file is kept byte for byte as Default.pls.bad, and the original name is freed.
    EXPECT_EQ(test::ReadFileBytes(DataFolder() + "Default.pls.bad"), Case.Content);
    EXPECT_FALSE(fs::exists(DataFolder() + "Default.pls"));
    Main->FormClose();
    // The list saved at close is a fresh, well-formed file holding only the kept entries.
    const std::string Fresh = PlaylistFile();
    EXPECT_NE(Fresh.find("<DefaultList"), std::string::npos) << Fresh;
    EXPECT_EQ(Fresh.find("/m/b.mp3") != std::string::npos, Case.Kept > 0) << Fresh;
    EXPECT_EQ(Fresh.find("c.mp3"), std::string::npos);
  }
}

TEST_F(PlayerControllerTest, PlugInsHearOfEverySongStartAndEndInOrder) {
  const std::string Log = Home.File("plugins.log");
  // The plug-in under test writes its notifications to this file.
  setenv("VEMRO_TEST_PLUGIN_LOG", Log.c_str(), 1);
  Start({}, std::string(VEMRO_TEST_PROGRAM_DIR) + "/");
  AddFiles({Song("short.wav", 0.3), Song("b.mp3")});
  PlayEntry(0);
  ASSERT_TRUE(D.WaitFor([&] { return Main->CurrentIndex() == 1; }, 15s));
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  Main->TogglePlay();
  Main->TogglePlay();  // resumed: started once more
  Main.reset();
  unsetenv("VEMRO_TEST_PLUGIN_LOG");
  std::string Heard;
  std::istringstream Lines(test::ReadFileBytes(Log));
  for (std::string Line; std::getline(Lines, Line);)
    if (Line.starts_with("answer5 ")) Heard += Line.substr(8) + " ";
  EXPECT_EQ(Heard, "100 108 109 108 108 101 ");
}

TEST_F(PlayerControllerTest, LyricsBesideTheSongFollowPlayback) {
  Start();
  EXPECT_EQ(Desktop.Lines.front(), "Vemro 不一样的音乐体验");
  const std::string File = Song("sung.wav", 5);
  // An .lrc file with the song's base name, in the same folder, is found locally.
  Home.Write("songs/sung.lrc", "[00:00.00]第一行\r\n[00:30.00]later\r\n");
  AddFiles({File});
  PlayEntry(0);
  // Until lyrics arrive, the last line shows an ellipsis.
  EXPECT_EQ(Desktop.Lines.back(), "...");
  ASSERT_TRUE(D.WaitFor([&] { return !Main->LyricStore().SourceText().empty(); }, 15s));
  // The lookup runs in the background, and the next 500 ms tick shows the line at 00:00.
  D.Advance(500);
  EXPECT_EQ(Desktop.Lines.back(), "第一行");
  EXPECT_TRUE(fs::is_empty(DataFolder() + "lrc"));  // found locally: nothing saved
  Main->PlayNext();  // the only entry again: the lookup starts afresh
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  EXPECT_EQ(Desktop.Lines.back(), "...");
}

// A network song: saved under its caption when every byte arrived, never for an endless
// stream, and only for its own entry.
class NetworkSongTest : public PlayerControllerTest {
protected:
  // Counts the ends of downloads as the engine reports them, after the controller has
  // been told (its handling is then posted to the UI thread).
  void WatchDownloadEnds() {
    // Wraps the controller's download callback so the original runs first. A null Buffer marks the
    // end of a download.
    Main->Engine().OnDownload = [this, Inner = Main->Engine().OnDownload](
                                    const void* Buffer, uint32_t Length, void* User) {
      Inner(Buffer, Length, User);
      if (!Buffer) ++DownloadEnds;
    };
  }
  // Waits for the end of a download and lets the controller handle it.
  bool WaitForDownloadEnd() {
    const bool Ended = D.WaitFor([&] { return DownloadEnds.load() > 0; }, 30s);
    D.RunPending();
    return Ended;
  }

  // A two-second tagged mp3 with empty title and artist, served as the network song.
  std::string FBody = test::TaggedMp3Bytes(2, "", "");
  // Atomic because the engine calls the callback from its own thread.
  std::atomic<int> DownloadEnds{0};
};

TEST_F(NetworkSongTest, ACompleteDownloadIsSavedBesideTakenNames) {
  test::THttpTestServer Server([this](const test::THttpRequest&) {
    test::THttpResponse R;
    R.Body = FBody;
    return R;
  });
  Start();
  // Song - Band.mp3 and its (1) variant are taken, so the download must be saved as (2).
  Home.Write("Documents/vemro/music/Song - Band.mp3", "taken");
  Home.Write("Documents/vemro/music/Song - Band(1).mp3", "taken");
  Command(TCommandCode::AddNetList, "0" + Server.BaseUrl() + "/s.mp3|Song-Band_,");
  PlayEntry(0);
  const std::string Saved = MusicFolder() + "Song - Band(2).mp3";
  // Once the download is complete, the entry's path switches from the URL to the saved file.
  ASSERT_TRUE(D.WaitFor([&] { return Main->Playlist()[0].Path == Saved; }, 15s));
  EXPECT_EQ(test::ReadFileBytes(Saved), FBody);
  // No temporary download file is left in the music folder.
  EXPECT_FALSE(fs::exists(MusicFolder() + "_temp._mp"));
  Main->FormClose();
  EXPECT_NE(PlaylistFile().find("Song - Band(2).mp3"), std::string::npos);
}

TEST_F(NetworkSongTest, AnEndlessStreamWritesNothing) {
  test::THttpTestServer Server([this](const test::THttpRequest&) {
    test::THttpResponse R;
    R.Body = FBody;
    // With no length sent and an endless body, the download can never be known to be complete.
    R.SendContentLength = false;
    R.Endless = true;
    return R;
  });
  Start();
  WatchDownloadEnds();
  Command(TCommandCode::AddNetList, "0" + Server.BaseUrl() + "/radio|Radio-Station_,");
  PlayEntry(0);
  ASSERT_TRUE(WaitState(TEngineState::Playing));
  D.Advance(3000);
  Server.Stop();  // the station goes off the air: the download ends
  ASSERT_TRUE(WaitForDownloadEnd());
  for (const auto& Entry : fs::directory_iterator(MusicFolder()))
    ADD_FAILURE() << "written: " << Entry.path();
  // The entry keeps its URL.
  EXPECT_EQ(Main->Playlist()[0].Path, Server.BaseUrl() + "/radio");
}

TEST_F(NetworkSongTest, ADownloadOfADeletedEntryIsAttachedToNothing) {
  test::THttpTestServer Server([this](const test::THttpRequest&) {
    test::THttpResponse R;
    R.Body = FBody;
    // The body is sent 512 bytes every 50 ms, so the download is still running when the entry is
    // deleted.
    R.ChunkBytes = 512;
    R.ChunkDelayMs = 50;
    return R;
  });
  Start();
  WatchDownloadEnds();
  Command(TCommandCode::AddFile, Song("local.mp3"));
  Command(TCommandCode::AddNetList, "0" + Server.BaseUrl() + "/s.mp3|Song-Band_,");
  PlayEntry(1);
  // Removed from the list while its bytes still arrive; the entry that takes its
  // place must keep its own path.
  DeleteRow(1);
  Command(TCommandCode::AddFile, Song("other.mp3"));
  ASSERT_TRUE(WaitForDownloadEnd());
  EXPECT_EQ(Main->Playlist()[1].Caption, "other");
  // other.mp3 now holds row 1 and must not take the deleted entry's file.
  EXPECT_EQ(Main->Playlist()[1].Path, Home.File("songs/other.mp3"));
  EXPECT_FALSE(fs::exists(MusicFolder() + "Song - Band.mp3"));
  EXPECT_FALSE(fs::exists(MusicFolder() + "_temp._mp"));
}

// Skipping to the next network song while the first still downloads: the first one's
// late blocks and its end must not reach the second one's file.
TEST_F(NetworkSongTest, ASkippedDownloadLeavesTheNextOneIntact) {
  const std::string Second = test::TaggedMp3Bytes(3, "", "");
  test::THttpTestServer Server([&](const test::THttpRequest& Request) {
    test::THttpResponse R;
    // Both arrive in pieces, so that the second is still downloading when it starts.
    const bool First = Request.Path == "/slow.mp3";
    R.Body = First ? FBody : Second;
    R.ChunkBytes = First ? 512 : 2048;
    R.ChunkDelayMs = First ? 50 : 20;
    return R;
  });
  Start();
  Command(TCommandCode::AddNetList, "0" + Server.BaseUrl() + "/slow.mp3|First-Band_,");
  Command(TCommandCode::AddNetList, "0" + Server.BaseUrl() + "/fast.mp3|Second-Band_,");
  PlayEntry(0);
  Main->PlayNext();
  const std::string Saved = MusicFolder() + "Second - Band.mp3";
  ASSERT_TRUE(D.WaitFor([&] { return Main->Playlist()[1].Path == Saved; }, 15s));
  EXPECT_EQ(test::ReadFileBytes(Saved), Second);
  // Waits a full second for late blocks from the first download to arrive.
  D.WaitFor([] { return false; }, 1s);
  EXPECT_FALSE(fs::exists(MusicFolder() + "First - Band.mp3"));
  EXPECT_FALSE(fs::exists(MusicFolder() + "_temp._mp"));
  // The skipped entry keeps its URL.
  EXPECT_EQ(Main->Playlist()[0].Path, Server.BaseUrl() + "/slow.mp3");
}

// Without an update host, the lyrics service's own server decides whether lyrics go
// online: it is asked once at start, in the background.
TEST_F(PlayerControllerTest, WithoutAnUpdateHostTheLyricsServiceIsCheckedAtStart) {
  test::THttpTestServer Server([](const test::THttpRequest&) { return test::THttpResponse{}; });
  test::TScopedEnv Url("VEMRO_LYRICS_URL", Server.BaseUrl());
  // With an empty update host, the controller asks the lyrics service itself.
  test::TScopedEnv NoUpdateHost("VEMRO_UPDATE_HOST", "");
  Start();
  ASSERT_TRUE(D.WaitFor([&] { return !Server.Requests().empty(); }));
  // The check is a HEAD request for /.
  EXPECT_EQ(Server.Requests()[0].Method, "HEAD");
  EXPECT_EQ(Server.Requests()[0].Path, "/");
}

}  // namespace
}  // namespace vemro
