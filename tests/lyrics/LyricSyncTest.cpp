/*
 * Drives TLyricSync against a fake player, a fake desktop line, a real store and a local HTTP
 * server that answers like the lyric service, checking which lyrics are found, shown, saved,
 * shifted and refused. Each fixture gets fresh temporary music, lyrics and data folders. Play sets
 * the player's current track before announcing a song start, WaitForLookup pumps the virtual UI
 * dispatcher until the background lookup ends, and LineAt ticks the sync at a play position and
 * reads the last desktop line. Offset saving runs on dispatcher timers, so Ui.Advance moves time
 * forward. LyricChoices adds restarts: a second sync built over the same choices file.
 */
#include "LrcLibFixture.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "base/TextEncoding.h"
#include "lyrics/LyricSync.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/fsuid.h>
#include <unistd.h>

namespace vemro {
namespace {

using test::TFixtureSong;
using test::THttpRequest;
using test::THttpResponse;
using test::THttpTestServer;

// Every answer is a public field that tests set directly. A new player is playing, offline and 200
// seconds long, so only lyrics on disk are found until a test sets IsOnline.
class TPlayer : public ILyricPlayer {
public:
  std::optional<TLyricTrack> CurrentTrack() const override { return Current; }
  bool IsPlaying() const override { return Playing; }
  int32_t TrackLengthMs() const override { return LengthMs; }
  bool ShowLyrics() const override { return Show; }
  bool Online() const override { return IsOnline; }
  std::string LyricFolder() const override { return Folder; }

  std::optional<TLyricTrack> Current;
  bool Playing = true;
  int32_t LengthMs = 200000;
  bool Show = true;
  bool IsOnline = false;
  std::string Folder;
};

// Records each line sent to the desktop, in order. Last returns an empty string when nothing has
// been shown yet.
class TDesktop : public ILyricLine {
public:
  void ShowLine(const std::string& Line) override { Lines.push_back(Line); }
  std::string Last() const { return Lines.empty() ? "" : Lines.back(); }
  std::vector<std::string> Lines;
};

class LyricSync : public testing::Test {
protected:
  // The player's lyrics folder is a fresh temporary directory, so tests can check that it stays
  // empty or holds exactly the files saved into it.
  LyricSync() { Player.Folder = LyricsDir.Path().string(); }

  // The track is set first because the sync reads it from the player when the song starts.
  // NoEntryStartsNoLookup shows that no lookup runs without a track.
  void Play(const std::string& Name, const std::string& Title, const std::string& Artist) {
    Player.Current = TLyricTrack{Music.File(Name), Title, Artist};
    Sync.LyricSongStarted();
  }
  // Fails the test if the dispatcher's wait ends while the lookup is still running.
  void WaitForLookup() {
    ASSERT_TRUE(Ui.WaitFor([&] { return !Sync.LookupRunning(); }));
  }
  // The tick is a play position in milliseconds. If the tick shows nothing new, the line shown
  // earlier is returned.
  std::string LineAt(int32_t Ms) {
    Sync.LyricTick(Ms);
    return Desktop.Last();
  }
  // Only search requests count, because a lookup also makes get requests. Each comparison adds 0
  // or 1.
  size_t SearchesMade() const {
    size_t Count = 0;
    for (const THttpRequest& R : Server.Requests()) Count += R.Path == "/api/search";
    return Count;
  }

  // The one song the server knows, with id 1 and 200 seconds long. The last field is its synced
  // text, which some tests replace or clear.
  std::vector<TFixtureSong> Songs = {
      {1, "Song", "Band", "", 200, "[00:01.00]online one\n[00:02.00]online two"}};
  // Read each time an answer is built, so raising it before Play keeps a lookup running long
  // enough to switch tracks.
  int AnswerDelayMs = 0;
  THttpTestServer Server{[this](const THttpRequest& R) {
    THttpResponse Answer = test::AnswerLikeLrcLib(R, Songs);
    Answer.DelayMs = AnswerDelayMs;
    return Answer;
  }};
  // Members are built in declaration order: the service needs the server's URL, and Sync, built
  // last, takes references to the dispatcher, service, store, desktop and player.
  std::unique_ptr<TLrcService> Service = test::ServiceAt(Server.BaseUrl());
  test::TVirtualDispatcher Ui;
  test::TTempDir Music, LyricsDir;
  TLyricStore Store;
  TDesktop Desktop;
  TPlayer Player;
  test::TTempDir Data;
  // The choices file lives in its own directory, so it never counts against the lyrics folder's
  // emptiness checks.
  const std::string ChoicesFile = Data.File(kLyricChoicesFile);
  TLyricSync Sync{Ui, *Service, Store, Desktop, Player, ChoicesFile};
};

// A file beside the song is read and is never copied into the lyrics folder. Starting a song
// empties the store and shows the looking-up line at once. At 199500 ms the track has under 1000
// ms left of its 200000, so the slogan replaces the lyrics.
TEST_F(LyricSync, LyricsBesideTheSongAreShownAsItPlays) {
  Music.Write("song.lrc", "[00:01.00]one\r\n[00:02.00]two\r\n");
  Store.LoadText("[00:01.00]previous song");
  Play("song.mp3", "Song", "Band");
  EXPECT_EQ(Store.Lyric().Count(), 0);
  EXPECT_EQ(Desktop.Last(), kLookingUpLine);
  EXPECT_TRUE(Sync.LookupRunning());
  WaitForLookup();
  EXPECT_EQ(LineAt(500), "one");
  EXPECT_EQ(LineAt(2500), "two");
  EXPECT_EQ(LineAt(199500), kLyricSlogan);  // only in the last second
  EXPECT_TRUE(std::filesystem::is_empty(LyricsDir.Path()));
}

// Offline with nothing on disk, no request is sent and the store ends up holding one entry, the
// slogan.
TEST_F(LyricSync, OfflineWithoutLocalLyricsLeavesTheSlogan) {
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  EXPECT_EQ(Desktop.Lines, (std::vector<std::string>{kLookingUpLine}));
  EXPECT_EQ(LineAt(1000), kLyricSlogan);
  EXPECT_EQ(Store.Lyric().Count(), 1);
  EXPECT_TRUE(Server.Requests().empty());
}

// A timed line with no words shows kBlankLine, and so does an empty store.
TEST_F(LyricSync, BlankStoreShowsSpacedDots) {
  Music.Write("song.lrc", "[00:01.00]\r\n[00:02.00]two\r\n");
  Play("song.mp3", "Song", "Band");
  EXPECT_EQ(LineAt(500), kBlankLine);  // while the lookup runs, the store is empty
  WaitForLookup();
  EXPECT_EQ(LineAt(1500), kBlankLine);
  EXPECT_EQ(LineAt(2500), "two");
}

// The download is saved as "title artist.lrc" with CRLF line ends. The next play of the same song
// finds that file without another search.
TEST_F(LyricSync, DownloadedLyricsAreSavedAndFoundNextTime) {
  Player.IsOnline = true;
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  EXPECT_EQ(LineAt(1500), "online one");
  EXPECT_EQ(test::ReadFileBytes(LyricsDir.File("Song Band.lrc")),
            "[00:01.00]online one\r\n[00:02.00]online two\r\n");

  Sync.LyricSongFinished();
  size_t Searches = SearchesMade();
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  EXPECT_EQ(SearchesMade(), Searches);
  EXPECT_EQ(LineAt(2500), "online two");
}

// The 120-letter title plus "/x:y?" must yield one file whose name fits in 255 bytes, ends in
// ".lrc", is still valid UTF-8 and is exactly what LyricFileName gives.
TEST_F(LyricSync, SavedNamesAreSafeAndShort) {
  Player.IsOnline = true;
  std::string LongTitle;
  for (int K = 0; K < 120; ++K) LongTitle += "歌";
  Songs[0].Track = LongTitle;
  Play("song.mp3", LongTitle + "/x:y?", "Band");
  WaitForLookup();
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(LyricsDir.Path()))
    Names.push_back(Entry.path().filename().string());
  ASSERT_EQ(Names.size(), 1u);
  EXPECT_EQ(Names[0], LyricFileName(LongTitle + "/x:y?", "Band"));
  EXPECT_LE(Names[0].size(), 255u);
  EXPECT_EQ(Names[0].substr(Names[0].size() - 4), ".lrc");
  EXPECT_TRUE(IsValidUtf8(Names[0]));
}

// Slashes, colons and question marks are dropped, and a blank joins title and artist. A 300-letter
// title is cut to 100 letters, and the artist is then left out. An empty title and artist give no
// name at all.
TEST(LyricFileName, TitleBlankArtistMadeSafe) {
  EXPECT_EQ(LyricFileName("Song", "Band"), "Song Band.lrc");
  EXPECT_EQ(LyricFileName("x/y: z?", "B"), "xy z B.lrc");
  EXPECT_EQ(LyricFileName("", ""), "");
  std::string Long(300, 'a');
  EXPECT_EQ(LyricFileName(Long, "b"), std::string(100, 'a') + ".lrc");
}

// A search result without synced lyrics must not overwrite an existing file, and nothing found
// leaves only the slogan.
TEST_F(LyricSync, EmptyDownloadNeverReplacesAFile) {
  Player.IsOnline = true;
  Songs[0].Synced = std::nullopt;  // listed by no search
  // The name saved for a title of 120 letters is cut to 100, which the lookup does not
  // take for it.
  const std::string Title(120, 'x');
  const std::string Saved = LyricsDir.Write(LyricFileName(Title, "c"), "[00:01.00]kept");
  Play("song.mp3", Title, "c");
  WaitForLookup();
  EXPECT_GE(SearchesMade(), 1u);
  EXPECT_EQ(test::ReadFileBytes(Saved), "[00:01.00]kept");
  EXPECT_EQ(LineAt(1000), kLyricSlogan);
}

// The download is still shown, but a missing lyrics folder is not created to hold it.
TEST_F(LyricSync, MissingLyricsFolderSavesNothing) {
  Player.IsOnline = true;
  Player.Folder = LyricsDir.File("gone");
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  EXPECT_EQ(LineAt(1500), "online one");
  EXPECT_FALSE(std::filesystem::exists(Player.Folder));
}

TEST_F(LyricSync, LateResultOfAnotherEntryIsDroppedAndTheCurrentOneLookedUp) {
  Player.IsOnline = true;
  AnswerDelayMs = 300;
  Play("first.mp3", "Song", "Band");
  Music.Write("second.lrc", "[00:01.00]second one\r\n");
  Play("second.mp3", "Second", "Group");  // the first lookup is still running
  // Waits for both: the first one's handler starts the second one's lookup.
  WaitForLookup();
  // Only the first song was searched. The second song's lyrics came from the file beside it.
  EXPECT_EQ(SearchesMade(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(LyricsDir.Path()));  // saved under neither name
  EXPECT_EQ(LineAt(1500), "second one");
}

// The first lookup ends after the player has stopped, so no lookup starts for the new track and
// the store stays empty.
TEST_F(LyricSync, LateResultWhileNotPlayingStartsNothing) {
  Player.IsOnline = true;
  AnswerDelayMs = 300;
  Play("first.mp3", "Song", "Band");
  Player.Current = TLyricTrack{Music.File("second.mp3"), "Second", "Group"};
  Player.Playing = false;
  WaitForLookup();
  EXPECT_FALSE(Sync.LookupRunning());
  EXPECT_EQ(Store.Lyric().Count(), 0);
}

// Calling LyricSongStarted again for the same track, as a resume does, empties the store and looks
// the lyrics up again.
TEST_F(LyricSync, ResumeClearsAndLooksUpAgain) {
  Music.Write("song.lrc", "[00:01.00]one\r\n");
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  EXPECT_EQ(LineAt(1500), "one");
  Sync.LyricSongStarted();
  EXPECT_EQ(Store.Lyric().Count(), 0);
  EXPECT_EQ(Desktop.Last(), kLookingUpLine);
  EXPECT_TRUE(Sync.LookupRunning());
  WaitForLookup();
  EXPECT_EQ(LineAt(1500), "one");
}

// With lyrics hidden, a tick sends no line and leaves the store's position at 0.
TEST_F(LyricSync, HiddenLyricsSendNothingAndKeepThePosition) {
  Music.Write("song.lrc", "[00:01.00]one\r\n");
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  Player.Show = false;
  size_t Shown = Desktop.Lines.size();
  Sync.LyricTick(5000);
  EXPECT_EQ(Desktop.Lines.size(), Shown);
  EXPECT_EQ(Store.Position(), 0);
}

// After the song finishes, the store holds only the slogan, and it shows at any position.
TEST_F(LyricSync, FinishedSongLeavesOnlyTheSlogan) {
  Music.Write("song.lrc", "[00:01.00]one\r\n");
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  Sync.LyricSongFinished();
  EXPECT_EQ(Store.Lyric().Count(), 1);
  EXPECT_EQ(LineAt(0), kLyricSlogan);
  EXPECT_EQ(LineAt(300000), kLyricSlogan);
}

// Without a current track, the looking-up line is still shown, but no lookup runs.
TEST_F(LyricSync, NoEntryStartsNoLookup) {
  Player.Current.reset();
  Sync.LyricSongStarted();
  EXPECT_FALSE(Sync.LookupRunning());
  EXPECT_EQ(Desktop.Last(), kLookingUpLine);
}

// Root writes whatever the permissions say; the file system's uid of this thread
// alone is set to nobody's, so that read-only means read-only here too.
class TAsNobody {
public:
  // setfsuid changes only the calling thread's file-system uid, so this thread writes as nobody
  // while permission checks apply. The comma expression makes the call and then sets FWasRoot.
  TAsNobody() {
    if (geteuid() == 0) FWasRoot = (setfsuid(kNobody), true);
  }
  // The uid is put back only if it was switched, so a non-root run changes nothing.
  ~TAsNobody() {
    if (FWasRoot) setfsuid(0);
  }

private:
  static constexpr uid_t kNobody = 65534;
  bool FWasRoot = false;
};

// A shift takes effect at the next tick: with +500, the line stamped at 2000 ms shows at 1600.
// Each press restarts a one-second timer. The press at 900 ms pushes the save to 1900, so after
// 1899 ms the file is unchanged and at 1900 it gains "[offset:1000]" on its first line. Shifting
// by -1500 then gives -500.
TEST_F(LyricSync, OffsetIsSavedIntoTheFileASecondAfterTheLastPress) {
  const std::string File =
      Music.Write("song.lrc", "[ti:Song]\r\n[00:01.00]one\r\n[00:02.00]two\r\n");
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  Sync.ShiftOffset(500);
  EXPECT_EQ(LineAt(1600), "two");  // shown at the next tick
  Ui.Advance(900);
  Sync.ShiftOffset(500);
  Ui.Advance(999);
  EXPECT_EQ(test::ReadFileBytes(File), "[ti:Song]\r\n[00:01.00]one\r\n[00:02.00]two\r\n");
  Ui.Advance(1);
  EXPECT_EQ(test::ReadFileBytes(File),
            "[offset:1000]\r\n[ti:Song]\r\n[00:01.00]one\r\n[00:02.00]two\r\n");
  Sync.ShiftOffset(-1500);
  Ui.Advance(1000);
  EXPECT_EQ(test::ReadFileBytes(File),
            "[offset:-500]\r\n[ti:Song]\r\n[00:01.00]one\r\n[00:02.00]two\r\n");

  Play("song.mp3", "Song", "Band");  // read back
  WaitForLookup();
  EXPECT_EQ(Store.Offset(), -500);
  EXPECT_EQ(LineAt(500), "one");
}

// Only the first offset tag is rewritten, whatever its case. It keeps the spaces before it and the
// rest of its line, and it becomes lowercase "[offset:250]". Later tags stay as they are. Text
// without a tag gets one as its first line. Every line ends in CRLF, so empty text becomes just
// the tag line.
TEST(WithOffsetTag, SetsTheFirstTagOrPutsOneFirst) {
  const std::pair<std::string, std::string> Cases[] = {
      {"[00:01.00]a", "[offset:250]\r\n[00:01.00]a\r\n"},
      {"[ti:x]\n[Offset: -100]\n[00:01.00]a", "[ti:x]\r\n[offset:250]\r\n[00:01.00]a\r\n"},
      {"  [OFFSET:1][00:01.00]a\r\n[offset:2]", "  [offset:250][00:01.00]a\r\n[offset:2]\r\n"},
      {"", "[offset:250]\r\n"},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(WithOffsetTag(Text, 250), Expected) << Text;
}

// A pending shift is written as soon as another song starts, without waiting out its second.
TEST_F(LyricSync, PendingOffsetIsSavedWhenTheSongChanges) {
  const std::string File = Music.Write("song.lrc", "[00:01.00]one\r\n");
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  Sync.ShiftOffset(-500);
  Play("other.mp3", "Other", "Band");
  EXPECT_EQ(test::ReadFileBytes(File), "[offset:-500]\r\n[00:01.00]one\r\n");
  WaitForLookup();
}

// The file and the music folder are made read-only for everyone, while the lyrics folder stays
// writable for the uid nobody. The shift then goes into a copy named by LyricCopyName. The next
// play reads that copy first, so a further 100 ms lands in the copy, giving 800.
TEST_F(LyricSync, ReadOnlyLyricsGetACopyInTheLyricsFolderThatIsFoundFirst) {
  const std::string Text = "[00:01.00]one\r\n[00:02.00]two\r\n";
  const std::string File = Music.Write("song.lrc", Text);
  namespace fs = std::filesystem;
  fs::permissions(File, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(Music.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(LyricsDir.Path(), fs::perms::all);
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  {
    TAsNobody Nobody;
    Sync.ShiftOffset(700);
    Ui.Advance(1000);
  }
  EXPECT_EQ(test::ReadFileBytes(File), Text);
  const std::string Copy = LyricsDir.File(LyricCopyName(Music.File("song.mp3")));
  EXPECT_EQ(test::ReadFileBytes(Copy), "[offset:700]\r\n" + Text);

  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  EXPECT_EQ(Store.Offset(), 700);
  {
    TAsNobody Nobody;
    Sync.ShiftOffset(100);  // now into the copy
    Ui.Advance(1000);
  }
  EXPECT_EQ(test::ReadFileBytes(Copy), "[offset:800]\r\n" + Text);
  // Gives the owner write access to the music folder again, so its temporary directory can be
  // removed.
  fs::permissions(Music.Path(), fs::perms::owner_all);
}

// With no lyrics file behind the store, a shift changes the store's offset only and creates no
// file.
TEST_F(LyricSync, OffsetOfLyricsWithoutAFileChangesOnlyTheStore) {
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  Sync.ShiftOffset(500);
  Ui.Advance(2000);
  EXPECT_EQ(Store.Offset(), 500);
  EXPECT_TRUE(std::filesystem::is_empty(LyricsDir.Path()));
}

// A track length of 201400 ms reaches the service as whole seconds, "201". The first request is a
// get, not a search.
TEST_F(LyricSync, TheLookupHandsTheSongsLengthToTheService) {
  Player.IsOnline = true;
  Player.LengthMs = 201400;
  Play("song.mp3", "Song", "Band");
  WaitForLookup();
  ASSERT_FALSE(Server.Requests().empty());
  const THttpRequest First = Server.Requests()[0];
  EXPECT_EQ(First.Path, "/api/get");
  EXPECT_EQ(First.Param("duration"), "201");
  EXPECT_EQ(LineAt(1500), "online one");
}

// AcceptSearched saves under the chosen entry's name, with unsafe characters dropped ("A/B" and
// "C:D" give "AB CD.lrc"). The store is loaded only while that entry is current. Blank text keeps
// the file and still reports Saved. Without a folder, Saved is false and File is empty, yet the
// lyrics are shown.
TEST_F(LyricSync, SearchedLyricsAreSavedUnderTheirEntryAndLoadedOnlyWhileItIsCurrent) {
  const TLyricTrack Chosen{Music.File("a.mp3"), "A/B", "C:D"};
  Player.Current = TLyricTrack{Music.File("other.mp3"), "Other", ""};
  EXPECT_TRUE(Sync.AcceptSearched(Chosen, "[00:01.00]chosen").Saved);
  EXPECT_EQ(test::ReadFileBytes(LyricsDir.File("AB CD.lrc")), "[00:01.00]chosen\r\n");
  EXPECT_EQ(Store.Lyric().Count(), 0);  // another entry plays

  Player.Current = Chosen;
  EXPECT_TRUE(Sync.AcceptSearched(Chosen, " \r\n").Saved);  // nothing to save: the file stays
  EXPECT_EQ(test::ReadFileBytes(LyricsDir.File("AB CD.lrc")), "[00:01.00]chosen\r\n");
  EXPECT_EQ(Sync.AcceptSearched(Chosen, "[00:01.00]again").File, LyricsDir.File("AB CD.lrc"));
  EXPECT_EQ(LineAt(1500), "again");

  Player.Folder = LyricsDir.File("gone");
  const TSearchedLyrics Lost = Sync.AcceptSearched(Chosen, "[00:01.00]third");
  EXPECT_FALSE(Lost.Saved);
  EXPECT_EQ(Lost.File, "");  // no folder to save in; shown all the same
  EXPECT_EQ(LineAt(1500), "third");
}

// What the user says about a song's lyrics, through the real lookup; a restart is a
// second synchronisation reading the same choices file.
class LyricChoices : public LyricSync {
protected:
  // The song file itself exists, the file beside it has no CRLF, and lookups may go online.
  LyricChoices() {
    Music.Write("song.mp3", "");
    Music.Write("song.lrc", "[00:01.00]beside");
    Player.IsOnline = true;
  }
  // Waits for the given sync's lookup, then ticks it at 1500 ms, past the one-second stamp of
  // every candidate here.
  std::string LineShownBy(TLyricSync& Lyrics) {
    EXPECT_TRUE(Ui.WaitFor([&] { return !Lyrics.LookupRunning(); }));
    Lyrics.LyricTick(1500);
    return Desktop.Last();
  }
  // Shares the fixture's dispatcher, service, store, desktop, player and choices file, and starts
  // the current song at once. The fixture's own Sync is kept alive.
  std::unique_ptr<TLyricSync> Restart() {
    auto Restarted =
        std::make_unique<TLyricSync>(Ui, *Service, Store, Desktop, Player, ChoicesFile);
    Restarted->LyricSongStarted();
    return Restarted;
  }
};

// Each refusal moves on to the next candidate: the file beside the song, then the lyrics folder
// file, then the download with id 1, then the slogan. Refusals survive the restart. The refused
// files are recorded in order of refusal, and the refused downloads by id.
TEST_F(LyricChoices, WrongLyricsGiveTheNextCandidateAndStayRefusedAfterARestart) {
  const std::string Folder = LyricsDir.Write("Song Band.lrc", "[00:01.00]folder");
  Play("song.mp3", "Song", "Band");
  EXPECT_EQ(LineShownBy(Sync), "beside");
  ASSERT_TRUE(Sync.RefuseShownLyrics());
  EXPECT_EQ(Desktop.Last(), kLookingUpLine);
  EXPECT_EQ(LineShownBy(Sync), "folder");

  auto Restarted = Restart();
  EXPECT_EQ(LineShownBy(*Restarted), "folder");
  ASSERT_TRUE(Restarted->RefuseShownLyrics());
  EXPECT_EQ(LineShownBy(*Restarted), "online one");
  // The refused file is not overwritten by the download, nor taken again.
  EXPECT_EQ(test::ReadFileBytes(Folder), "[00:01.00]folder");
  ASSERT_TRUE(Restarted->RefuseShownLyrics());
  EXPECT_EQ(LineShownBy(*Restarted), kLyricSlogan);
  EXPECT_FALSE(Restarted->RefuseShownLyrics());  // nothing shown is nothing to refuse
  const TSongLyricChoice Choice = Restarted->Choices().Of(Music.File("song.mp3"));
  EXPECT_EQ(Choice.RefusedFiles, (std::vector<std::string>{Music.File("song.lrc"), Folder}));
  EXPECT_EQ(Choice.RefusedIds, (std::vector<int32_t>{1}));
}

// Marking no lyrics leaves only the slogan. After a restart, the mark stops every request until
// searched lyrics are accepted.
TEST_F(LyricChoices, NoLyricsSurvivesARestartUntilLyricsAreChosen) {
  Play("song.mp3", "Song", "Band");
  EXPECT_EQ(LineShownBy(Sync), "beside");
  ASSERT_TRUE(Sync.MarkNoLyrics());
  EXPECT_EQ(Store.Lyric().Count(), 1);  // the slogan only

  const size_t Requests = Server.Requests().size();
  auto Restarted = Restart();
  EXPECT_EQ(LineShownBy(*Restarted), kLyricSlogan);
  EXPECT_EQ(Server.Requests().size(), Requests);
  EXPECT_TRUE(Restarted->AcceptSearched(*Player.Current, "[00:01.00]chosen").Saved);
  EXPECT_EQ(LineShownBy(*Restarted), "chosen");
}

// Accepted searched lyrics beat the file beside the song after a restart, and refusing them falls
// back to that file.
TEST_F(LyricChoices, ASearchedDownloadWinsOverTheFileBesideTheSong) {
  Play("song.mp3", "Song", "Band");
  EXPECT_EQ(LineShownBy(Sync), "beside");
  const TSearchedLyrics Chosen = Sync.AcceptSearched(*Player.Current, "[00:01.00]chosen");
  ASSERT_TRUE(Chosen.Saved);
  auto Restarted = Restart();
  EXPECT_EQ(LineShownBy(*Restarted), "chosen");
  // Refusing the choice brings the file beside back.
  ASSERT_TRUE(Restarted->RefuseShownLyrics());
  EXPECT_EQ(LineShownBy(*Restarted), "beside");
}

}  // namespace
}  // namespace vemro
