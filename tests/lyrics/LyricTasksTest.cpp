/*
 * Tests the background lyric tasks against a local HTTP server that answers like the lyric
 * service. DownloadLrc picks among scored search results. TLyricLookupTask finds lyrics beside the
 * track, in the lyrics folder or online. TLyricSearchTask adds result rows through the UI thread,
 * and TLyricDownloadTask fetches one result by id. The LyricTasks fixture owns the server,
 * service, virtual dispatcher and two temporary folders. Each task's done handler bumps Done, and
 * WaitDone pumps the dispatcher until Done reaches a count, so handlers run only while a test
 * waits. Several tests drop a task early to show that its handler then never runs.
 */
#include "LrcLibFixture.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "lyrics/LyricTasks.h"
#include "lyrics/SongNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vemro {
namespace {

using test::TFixtureSong;
using test::THttpRequest;
using test::THttpTestServer;

// Search results whose title + singer score 50, 30, 70, 70, 90 against "abcdefghij".
std::vector<TFixtureSong> ScoredSongs() {
  // Each entry is one second long, with empty singer and album. Entries 3 and 4 tie at 70.
  return {{1, "abcde#####", "", "", 1, "[00:01.00]fifty"},
          {2, "abc#######", "", "", 1, "[00:01.00]thirty"},
          {3, "abcdefg###", "", "", 1, "[00:01.00]seventy"},
          {4, "abcdefg#!#", "", "", 1, "[00:01.00]seventy too"},
          {5, "abcdefghi#", "", "", 1, "[00:01.00]ninety"}};
}

// Every request path except searches, in the order the server received them, which gives the ids
// tried by gets.
std::vector<std::string> GetPaths(const THttpTestServer& Server) {
  std::vector<std::string> Paths;
  for (const THttpRequest& R : Server.Requests())
    if (R.Path != "/api/search") Paths.push_back(R.Path);
  return Paths;
}

TEST(DownloadLrc, TriesResultsThatRaisedTheBestScoreBestFirst) {
  // The get answers of 5 and 3 have only blanks: 1 is the one taken.
  std::vector<TFixtureSong> Songs = ScoredSongs();
  // Searches list all five songs, while gets answer from this copy: song 5 has only blanks and
  // song 3 has no synced text.
  std::vector<TFixtureSong> Answers = Songs;
  Answers[4].Synced = " \r\n ";
  Answers[2].Synced = std::nullopt;
  THttpTestServer Server([&](const THttpRequest& R) {
    return test::AnswerLikeLrcLib(R, R.Path == "/api/search" ? Songs : Answers);
  });
  auto Service = test::ServiceAt(Server.BaseUrl());
  TLrcService::TSession Session = Service->Session();
  // The uppercase query scores the same as the lowercase one in ScoredSongs, which is how result 1
  // reaches 50.
  const TDownloadedLrc Found = DownloadLrc(Session, "ABCDEFGHIJ", "", "");
  EXPECT_EQ(Found.Text, "[00:01.00]fifty\r\n");
  EXPECT_EQ(Found.Id, 1);
  // Walking the list, 1 sets the best at 50, 2 at 30 does not raise it, 3 raises it to 70, 4 only
  // ties and 5 raises it to 90. So only 5, 3 and 1 are tried, best first, and 1 is the first with
  // real lyrics.
  EXPECT_EQ(GetPaths(Server), (std::vector<std::string>{"/api/get/5", "/api/get/3", "/api/get/1"}));
}

TEST(DownloadLrc, NothingFound) {
  std::vector<TFixtureSong> Songs = ScoredSongs();
  for (TFixtureSong& S : Songs) S.Synced = "[00:01.00]x";
  THttpTestServer Server([&](const THttpRequest& R) {
    test::THttpResponse Answer = test::AnswerLikeLrcLib(R, Songs);
    if (R.Path != "/api/search") Answer.Status = 404;
    return Answer;
  });
  auto Service = test::ServiceAt(Server.BaseUrl());
  TLrcService::TSession Session = Service->Session();
  // Empty text with no get: a score of 0 never raises the best.
  EXPECT_EQ(DownloadLrc(Session, "qqqq", "", "").Text, "");  // every result scores 0
  EXPECT_TRUE(GetPaths(Server).empty());
  EXPECT_EQ(DownloadLrc(Session, "abcdefghij", "", "").Id, -1);  // every get fails
  // The three gets are for 5, 3 and 1; a failed get moves on to the next and, at the end, gives id
  // -1.
  EXPECT_EQ(GetPaths(Server).size(), 3u);
}

TEST(DownloadLrc, TakesTheSongsRecordingAndSkipsRefusedResults) {
  const std::vector<TFixtureSong> Songs = {
      {1, "Hello (Live)", "Adele", "", 1, "[00:01.00]live"},
      {2, "Hello", "Adele", "", 1, "[00:01.00]studio"},
      {3, "Hello (Instrumental)", "Adele", "", 1, "[00:01.00]instrumental"},
      {4, "Hello", "Adele", "", 1, "[00:01.00]studio too"}};
  THttpTestServer Server([&](const THttpRequest& R) { return test::AnswerLikeLrcLib(R, Songs); });
  auto Service = test::ServiceAt(Server.BaseUrl());
  TLrcService::TSession Session = Service->Session();
  struct TCase {
    const char* Title;
    std::vector<int32_t> Refused;
    int32_t Id;
  };
  // Each case gives a title, the refused ids and the expected id. A plain title takes the earliest
  // plain result and falls back only to another plain one. A tagged title takes only its tag,
  // except that instrumental may fall back to the plain recording. An unmatched tag finds nothing.
  const TCase Cases[] = {
      {"Hello", {}, 2},
      {"Hello", {2}, 4},
      {"Hello", {2, 4}, -1},
      {"Hello (Live)", {}, 1},
      {"Hello (Live)", {1}, -1},
      {"Hello (Instrumental)", {}, 3},
      {"Hello (Instrumental)", {3}, 2},  // the original's words, same timing
      {"Hello (Acoustic)", {}, -1},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(DownloadLrc(Session, C.Title, "Adele", "", RecordingOf(C.Title), C.Refused).Id, C.Id)
        << C.Title << " " << C.Refused.size();
}

class LyricTasks : public testing::Test {
protected:
  // Each lookup asks for title "Song" by "Band" with no album, and its handler only counts.
  std::unique_ptr<TLyricLookupTask> Lookup(const std::string& Track, bool AllowDownload) {
    return std::make_unique<TLyricLookupTask>(Ui, *Service, Track, "Song", "Band", "",
                                              LyricsDir.Path().string(), AllowDownload,
                                              [this](TLyricLookupTask&) { ++Done; });
  }
  void WaitDone(int Count = 1) {
    ASSERT_TRUE(Ui.WaitFor([&] { return Done == Count; }));
  }

  std::vector<TFixtureSong> Songs = {{42, "Song", "Band", "Album", 200, "[00:01.00]online"}};
  THttpTestServer Server{
      [this](const THttpRequest& R) { return test::AnswerLikeLrcLib(R, Songs); }};
  std::unique_ptr<TLrcService> Service = test::ServiceAt(Server.BaseUrl());
  test::TVirtualDispatcher Ui;
  test::TTempDir Music, LyricsDir;
  int Done = 0;
};

// Line ends become CRLF with a closing CRLF, and the lyrics folder is never searched, locally or
// online.
TEST_F(LyricTasks, FileBesideTheTrackWinsOverTheLyricsFolder) {
  Music.Write("song.mp3", "");
  Music.Write("song.lrc", "[00:01.00]beside\n[00:02.00]two");
  LyricsDir.Write("Song Band.lrc", "[00:01.00]folder");
  auto Thread = Lookup(Music.File("song.mp3"), true);
  WaitDone();
  EXPECT_EQ(Thread->LrcText(), "[00:01.00]beside\r\n[00:02.00]two\r\n");
  EXPECT_FALSE(Thread->Downloaded());
  EXPECT_TRUE(Server.Requests().empty());
}

// The name differs from "Song Band.lrc" only in case and is still found. The leading byte order
// mark is dropped.
TEST_F(LyricTasks, LyricsFolderFileIsDecoded) {
  LyricsDir.Write("song band.lrc", "\xef\xbb\xbf[00:01.00]\xe6\x99\xb4");  // BOM
  auto Thread = Lookup(Music.File("song.mp3"), true);
  WaitDone();
  EXPECT_EQ(Thread->LrcText(), "[00:01.00]\xe6\x99\xb4\r\n");
  EXPECT_FALSE(Thread->Downloaded());
}

TEST_F(LyricTasks, GbkFileIsDecoded) {
  Music.Write("song.lrc", "[00:01.00]\xc7\xe7\xcc\xec");  // 晴天 in GBK
  auto Thread = Lookup(Music.File("song.mp3"), false);
  WaitDone();
  EXPECT_EQ(Thread->LrcText(), "[00:01.00]晴天\r\n");
}

// Without permission to download, nothing is found and no request is sent. With it, the server's
// lyrics arrive, marked as downloaded.
TEST_F(LyricTasks, DownloadsOnlyWhenAllowed) {
  auto Offline = Lookup(Music.File("song.mp3"), false);
  WaitDone();
  EXPECT_EQ(Offline->LrcText(), "");
  EXPECT_FALSE(Offline->Downloaded());
  EXPECT_TRUE(Server.Requests().empty());

  auto Online = Lookup(Music.File("song.mp3"), true);
  WaitDone(2);
  EXPECT_EQ(Online->LrcText(), "[00:01.00]online\r\n");
  EXPECT_TRUE(Online->Downloaded());
}

// The handler may destroy its own task. The wait ends only once it has done so, after running on
// the UI thread with a download.
TEST_F(LyricTasks, HandlerRunsOnTheUiThreadAndMayDropTheThread) {
  std::unique_ptr<TLyricLookupTask> Thread;
  bool OnUi = false;
  Thread = std::make_unique<TLyricLookupTask>(Ui, *Service, Music.File("x.mp3"), "Song", "Band", "",
                                              "", true, [&](TLyricLookupTask& T) {
                                                OnUi = Ui.IsUiThread() && T.Downloaded();
                                                Thread.reset();
                                              });
  ASSERT_TRUE(Ui.WaitFor([&] { return !Thread; }));
  EXPECT_TRUE(OnUi);
}

// The server never answers, so the task is still running when it is destroyed, and pumping
// afterwards calls no handler.
TEST_F(LyricTasks, DestroyingARunningThreadCancelsItsHandler) {
  Songs[0].Synced = "[00:01.00]late";
  test::THttpTestServer Slow([](const THttpRequest&) {
    test::THttpResponse R;
    R.NeverAnswer = true;
    return R;
  });
  auto SlowService = test::ServiceAt(Slow.BaseUrl());
  auto Thread =
      std::make_unique<TLyricLookupTask>(Ui, *SlowService, Music.File("x.mp3"), "a", "b", "", "",
                                         true, [&](TLyricLookupTask&) { ++Done; });
  Thread.reset();
  Ui.RunPending();
  EXPECT_EQ(Done, 0);
}

class TRows : public ILrcRowSink {
public:
  // A row reads "number title|artist|SS|id". OnRow runs after the row is recorded, so a test can
  // act in the middle of a search.
  void AddRow(int32_t Number, const TLrcResult& Result) override {
    Rows.push_back(std::to_string(Number) + " " + Result.Title + "|" + Result.Artist + "|" +
                   Result.SS + "|" + std::to_string(Result.Id));
    if (OnRow) OnRow();
  }
  std::vector<std::string> Rows;
  std::function<void()> OnRow;
};

TEST_F(LyricTasks, SearchAddsOneRowPerResult) {
  Songs.push_back({43, "Song 2", "Other", "", 61, "[00:01.00]b"});
  TRows Sink;
  TLyricSearchTask Search(Ui, *Service, &Sink, "Song", "Band", "",
                          [&](TLyricSearchTask&) { ++Done; });
  WaitDone();
  EXPECT_EQ(Sink.Rows,
            (std::vector<std::string>{"1 Song|Band|Album 3:20|42", "2 Song 2|Other|1:01|43"}));
  EXPECT_EQ(Search.RowsAdded(), 2);
}

TEST_F(LyricTasks, StoppedSearchKeepsRowsAddedSoFar) {
  for (int K = 0; K < 20; ++K) Songs.push_back({100 + K, "S", "B", "", 1, "[00:01.00]x"});
  TRows Sink;
  std::unique_ptr<TLyricSearchTask> Search;
  Sink.OnRow = [&] {
    // Stopping during the third row ends the search after it, but the rows already added are kept.
    if (Sink.Rows.size() == 3) Search->Stop();
  };
  Search = std::make_unique<TLyricSearchTask>(Ui, *Service, &Sink, "S", "B", "",
                                              [&](TLyricSearchTask&) { ++Done; });
  WaitDone();
  EXPECT_EQ(Sink.Rows.size(), 3u);
  EXPECT_EQ(Search->RowsAdded(), 3);
}

TEST_F(LyricTasks, UiThreadCanDropASearchWaitingToAddARow) {
  for (int K = 0; K < 5; ++K) Songs.push_back({100 + K, "S", "B", "", 1, "[00:01.00]x"});
  TRows Sink;
  auto Search = std::make_unique<TLyricSearchTask>(Ui, *Service, &Sink, "S", "B", "",
                                                   [&](TLyricSearchTask&) { ++Done; });
  // Without pumping, the worker soon waits for the UI thread to add its first row;
  // dropping the search then must not hang (nor, if it has not got there yet, add rows).
  for (int K = 0; K < 1000 && Server.Requests().empty(); ++K)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The extra wait after the first request lets the worker reach its wait on the UI thread before
  // the search is dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Search.reset();
  Ui.RunPending();
  EXPECT_TRUE(Sink.Rows.empty());
  EXPECT_EQ(Done, 0);
}

TEST_F(LyricTasks, DownloadOfARowSurvivesAnotherSearch) {
  Songs.push_back({43, "Other", "Band", "", 1, "[00:01.00]other"});
  TRows Sink;
  TLyricSearchTask Search(Ui, *Service, &Sink, "Song", "Band", "",
                          [&](TLyricSearchTask&) { ++Done; });
  WaitDone();
  // A track lookup searches in between; the row's id still names its own result.
  auto Lookup = this->Lookup(Music.File("z.mp3"), true);
  WaitDone(2);
  TLyricDownloadTask Download(Ui, *Service, 43, [&](TLyricDownloadTask&) { ++Done; });
  WaitDone(3);
  // A download by id keeps the text as the server sent it, without the CRLF ends a lookup adds.
  EXPECT_EQ(Download.LrcText(), "[00:01.00]other");
}

}  // namespace
}  // namespace vemro
