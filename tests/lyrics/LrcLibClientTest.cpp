// The LRCLIB client against a server that answers as LRCLIB does: several versions of
// one song with different lengths, instrumental and plain-only records, phrase matches.
#include "LrcLibFixture.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "lyrics/LyricTasks.h"
#include "lyrics/LyricsOnline.h"

#include <gtest/gtest.h>

namespace vemro {
namespace {

using test::TFixtureSong;
using test::THttpRequest;
using test::THttpTestServer;

// Four versions of one song are told apart only by length: 201, 262, 206 and 199.5 seconds. Song 5
// has no synced text and a set flag, and song 6 has only plain text.
std::vector<TFixtureSong> Catalogue() {
  return {
      {1, "Silver Morning", "The Lanterns", "Paper Sky", 201, "[00:01.00]album"},
      {2, "Silver Morning", "The Lanterns", "Live at the Hall", 262, "[00:01.00]live"},
      {3, "Silver Morning", "The Lanterns", "Radio Hits", 206, "[00:01.00]radio edit"},
      {4, "Silver Morning", "The Lanterns", "Early Demos", 199.5, "[00:01.00]demo"},
      {5, "Interlude", "The Lanterns", "Paper Sky", 60, std::nullopt, "", true},
      {6, "Spoken Word", "The Lanterns", "Paper Sky", 90, std::nullopt, "Just words, never timed"},
      {7, "Harbour Lights", "Mira Vale", "Tides", 180, "[00:01.00]harbour"},
      {8, "Old Letters", "Kite Parade", "Kites", 240, "[00:01.00]letters"},
      {9, "Harbour Lights (Live)", "Mira Vale", "Live at Sea", 185, "[00:01.00]harbour live"},
  };
}

// The server answers from Songs, and Service is pointed at that server's address, so every request
// a search makes can be counted.
class LrcLibClient : public testing::Test {
protected:
  // The ids of the results, best first, and the requests made for them.
  std::vector<int32_t> Search(const std::string& Title, const std::string& Artist,
                              int32_t LengthMs) {
    // The length travels in the same extra form the player builds, through MakeLrcExtra.
    return Search(Title, Artist, MakeLrcExtra(LengthMs, ""));
  }

  std::vector<int32_t> Search(const std::string& Title, const std::string& Artist,
                              const std::string& Extra) {
    // The request count before the search lets Asked hold only the requests this search made.
    const size_t Before = Server.Requests().size();
    TLrcService::TSession Session = Service->Session();
    // Clearing first makes Ids reflect this search alone.
    Session.Clear();
    Session.Search(Title, Artist, Extra);
    std::vector<int32_t> Ids;
    // Results are read in the session's order, which the cases treat as best first.
    for (int32_t K = 0; K < Session.Count(); ++K) Ids.push_back(Session.GetItem(K)->Id);
    const std::vector<THttpRequest> All = Server.Requests();
    Asked.clear();
    for (size_t K = Before; K < All.size(); ++K) Asked.push_back(All[K].Target);
    return Ids;
  }

  std::vector<TFixtureSong> Songs = Catalogue();
  THttpTestServer Server{
      [this](const THttpRequest& R) { return test::AnswerLikeLrcLibStrictly(R, Songs); }};
  std::unique_ptr<TLrcService> Service = test::ServiceAt(Server.BaseUrl());
  std::vector<std::string> Asked;
};

TEST_F(LrcLibClient, FindsTheVersionOfTheSongsLength) {
  struct TCase {
    const char* Name;
    std::string Title, Artist;
    int32_t LengthMs;
    std::vector<int32_t> Ids;
    size_t Requests;
  };
  // Worked case: 203000 ms is 2 s from song 1, 3 s from song 3 and 3.5 s from song 4, so they rank
  // 1, 3, 4. Song 2 at 262 s is beyond 10 s and dropped. The suffixed title costs three requests:
  // get, search, then search with the suffix and feat. removed. A zero length makes no get request
  // and keeps the server's order.
  const TCase Cases[] = {
      {"exact record by length", "Silver Morning", "The Lanterns", 201400, {1}, 1},
      {"exact record, another length", "Silver Morning", "The Lanterns", 261000, {2}, 1},
      {"suffixed title and feat. artist: searched without them, ranked by length",
       "Silver Morning (Remastered 2011)",
       "The Lanterns feat. Someone",
       203000,
       {1, 3, 4},
       3},
      {"nothing within 10 s", "Silver Morning (Live)", "The Lanterns", 330000, {}, 4},
      {"length unknown: every version, the server's order",
       "Silver Morning",
       "The Lanterns",
       0,
       {1, 2, 3, 4},
       1},
      {"untagged: a free query, another recording last", "Harbour Lights", "", 180000, {7, 9}, 1},
      {"untagged with suffix: its own recording first", "Harbour Lights (Live)", "", 0, {9, 7}, 1},
      {"other recordings only, for the search dialog",
       "Harbour Lights (Acoustic)",
       "",
       0,
       {7, 9},
       1},
      {"an instrumental takes the original's",
       "Old Letters (Instrumental)",
       "Kite Parade",
       240000,
       {8},
       3},
      {"unknown song", "Nothing Here", "Nobody", 100000, {}, 4},
  };
  for (const TCase& C : Cases) {
    // Asked reflects the search just made, because Search resets it each call.
    EXPECT_EQ(Search(C.Title, C.Artist, C.LengthMs), C.Ids) << C.Name;
    EXPECT_EQ(Asked.size(), C.Requests) << C.Name;
  }
}

TEST_F(LrcLibClient, ALengthThatIsNoCountOfMillisecondsIsUnknown) {
  // Lengths that are not finite, are negative, or do not fit an int32 millisecond count must act
  // like a missing length: all four versions and a single search request without duration.
  for (const char* Length : {"inf", "-inf", "nan", "-5000", "1e300", "3000000000"}) {
    EXPECT_EQ(Search("Silver Morning", "The Lanterns", std::string("length=") + Length),
              (std::vector<int32_t>{1, 2, 3, 4}))
        << Length;
    EXPECT_EQ(Asked,
              std::vector<std::string>{
                  "/api/search?track_name=Silver%20Morning&artist_name=The%20Lanterns"})
        << Length;
  }
}

TEST_F(LrcLibClient, AsksExactlyThenSearchesWithFallbacks) {
  Search("Old Letters - Remastered 2011", "Kite Parade ft. Guest", 240000);
  // The exact get comes first, with 240000 ms sent as duration=240. Then comes a search with the
  // names as tagged, and last one lowercased with " - Remastered 2011" and " ft. Guest" dropped.
  const std::vector<std::string> Expected = {
      "/api/"
      "get?track_name=Old%20Letters%20-%20Remastered%202011&artist_name=Kite%20Parade%20ft.%"
      "20Guest&duration=240",
      "/api/"
      "search?track_name=Old%20Letters%20-%20Remastered%202011&artist_name=Kite%20Parade%20ft.%"
      "20Guest",
      "/api/search?track_name=old%20letters&artist_name=kite%20parade",
  };
  EXPECT_EQ(Asked, Expected);
}

// The second search changes the artist's case and drops the length, yet makes no request, so the
// remembered answer holds across both.
TEST_F(LrcLibClient, SongsWithoutSyncedLyricsAreRememberedForTheRun) {
  for (const char* Title : {"Interlude", "Spoken Word"}) {
    EXPECT_TRUE(Search(Title, "The Lanterns", Title[0] == 'I' ? 60000 : 90000).empty()) << Title;
    EXPECT_EQ(Asked.size(), 1u) << Title;
    EXPECT_TRUE(Search(Title, "the lanterns", 0).empty()) << Title;
    EXPECT_TRUE(Asked.empty()) << Title << ": asked again";
  }
  // A song that merely was not found is asked for again.
  Search("Nothing Here", "Nobody", 100000);
  // A plain miss is not remembered: the repeat still sends requests.
  Search("Nothing Here", "Nobody", 100000);
  EXPECT_FALSE(Asked.empty());
}

TEST_F(LrcLibClient, LookupHandsTheLengthOnAndDownloadsTheRightVersion) {
  test::TVirtualDispatcher Ui;
  bool Done = false;
  // 262000 ms picks song 2, the live version. The delivered text ends in CRLF although the record
  // has no line end.
  TLyricLookupTask Lookup(Ui, *Service, "/music/a.mp3", "Silver Morning", "The Lanterns",
                          MakeLrcExtra(262000, ""), "", true,
                          [&](TLyricLookupTask&) { Done = true; });
  ASSERT_TRUE(Ui.WaitFor([&] { return Done; }));
  EXPECT_EQ(Lookup.LrcText(), "[00:01.00]live\r\n");
}

// Extra is newline-joined key=value lines. A length of zero or less and an empty album are left
// out. Field lookup matches whole keys, so "lengthy" is not "length".
TEST(LrcExtra, FormRoundTrips) {
  EXPECT_EQ(MakeLrcExtra(225400, "Blue"), "length=225400\nalbum=Blue");
  EXPECT_EQ(MakeLrcExtra(0, ""), "");
  EXPECT_EQ(MakeLrcExtra(-5, "A"), "album=A");
  EXPECT_EQ(LrcExtraField("length=225400\nalbum=Blue", "album"), "Blue");
  EXPECT_EQ(LrcExtraField("length=225400\nalbum=Blue", "length"), "225400");
  EXPECT_EQ(LrcExtraField("lengthy=1\nlength=2", "length"), "2");
  EXPECT_EQ(LrcExtraField("", "length"), "");
}

TEST(LyricsOnline, DecidedByTheSettingTheUpdateCheckOrTheService) {
  // The server answers 404 to everything, yet the "service answers" case expects Online, so any
  // reply counts as reachable.
  THttpTestServer Up([](const THttpRequest&) { return test::THttpResponse{404}; });
  struct TCase {
    const char* Name;
    bool Enabled;
    std::optional<bool> UpdateCheck;  // nullopt: no update host
    bool ServerUp;
    bool Online;
    size_t Requests;
  };
  // When an update check is given, its value decides and the service is not asked. Only without
  // one is the service asked, once. A down service is reached at an unused port, so Up sees no
  // request.
  const TCase Cases[] = {
      {"switched off", false, std::nullopt, true, false, 0},
      {"switched off, update check online", false, true, true, false, 0},
      {"update host: follows the check", true, true, true, true, 0},
      {"update host, check not through", true, false, true, false, 0},
      {"no update host: the service answers", true, std::nullopt, true, true, 1},
      {"no update host: the service is down", true, std::nullopt, false, false, 0},
  };
  for (const TCase& C : Cases) {
    const size_t Before = Up.Requests().size();
    auto Service = test::ServiceAt(C.ServerUp ? Up.BaseUrl()
                                              : "http://127.0.0.1:" +
                                                    std::to_string(THttpTestServer::UnusedPort()));
    test::TVirtualDispatcher Ui;
    std::function<bool()> UpdateCheck;
    // An empty function stands for having no update host.
    if (C.UpdateCheck) UpdateCheck = [Value = *C.UpdateCheck] { return Value; };
    TLyricsOnline Online(Ui, *Service, C.Enabled, UpdateCheck);
    // Online is read only after checking ends, since the decision may need a request.
    ASSERT_TRUE(Ui.WaitFor([&] { return !Online.Checking(); })) << C.Name;
    EXPECT_EQ(Online.Online(), C.Online) << C.Name;
    EXPECT_EQ(Up.Requests().size() - Before, C.Requests) << C.Name;
  }
}

}  // namespace
}  // namespace vemro
