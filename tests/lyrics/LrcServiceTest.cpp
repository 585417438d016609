/*
 * Tests the lyric download service against a local HTTP server built by test::AnswerLikeLrcLib,
 * which answers from a list of fixture songs and records each request it receives. SearchAll opens
 * a session, clears it, runs one search and copies every item out by index, so most tests can read
 * results as a plain vector. Failing servers are a parameterised suite in which each kind of
 * answer must yield no results and an empty download within a time limit. The last tests load the
 * shared library with dlopen to check its object factory and reference counting. They also check
 * that a folder without a usable library leaves the service unavailable.
 */
#include "LrcLibFixture.h"
#include "TempDir.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <dlfcn.h>
#include <chrono>
#include <filesystem>

namespace vemro {
namespace {

using test::TFixtureSong;
using test::THttpRequest;
using test::THttpResponse;
using test::THttpTestServer;

std::vector<TLrcResult> SearchAll(TLrcService& Service, const std::string& Title,
                                  const std::string& Artist) {
  // Clear first so that the count covers only this one search.
  TLrcService::TSession Session = Service.Session();
  Session.Clear();
  Session.Search(Title, Artist, "");
  std::vector<TLrcResult> Results;
  for (int32_t K = 0; K < Session.Count(); ++K) Results.push_back(*Session.GetItem(K));
  // Indexes just outside 0..Count()-1, on either side, must give an empty result rather than an
  // item.
  EXPECT_FALSE(Session.GetItem(Session.Count()));
  EXPECT_FALSE(Session.GetItem(-1));
  return Results;
}

TEST(LrcService, SearchListsResultsWithSyncedLyrics) {
  const std::vector<TFixtureSong> Songs = {
      {11, "晴天", "周杰伦", "叶惠美", 269.4, "[00:01.00]故事的小黄花"},
      {12, "Plain only", "Band", "Album", 200, std::nullopt},
      {13, "Blank synced", "Band", "", 100, "  \n"},
      {14, "No album", "Band", "", 59.6, "[00:01.00]x"},
  };
  THttpTestServer Server([&](const THttpRequest& R) { return test::AnswerLikeLrcLib(R, Songs); });
  auto Service = test::ServiceAt(Server.BaseUrl());
  ASSERT_TRUE(Service->Available());

  // The title holds '&' and spaces, which must reach the server as the same text, as checked
  // below. Songs 12 and 13 have no synced lyrics or only blank ones, so the test expects only 11
  // and 14.
  std::vector<TLrcResult> Results = SearchAll(*Service, "晴天 & more", "周杰伦");
  ASSERT_EQ(Results.size(), 2u);
  EXPECT_EQ(Results[0].Title, "晴天");
  EXPECT_EQ(Results[0].Artist, "周杰伦");
  // SS joins the album and the duration as m:ss, so 269.4 s becomes 269 s, which is 4:29.
  EXPECT_EQ(Results[0].SS, "叶惠美 4:29");
  EXPECT_EQ(Results[0].Id, 11);
  // Song 14 has no album, so only its time shows, and 59.6 s rounds to 60 s, which is 1:00.
  EXPECT_EQ(Results[1].SS, "1:00");

  // A successful search makes exactly one request.
  ASSERT_EQ(Server.Requests().size(), 1u);
  const THttpRequest Request = Server.Requests()[0];
  EXPECT_EQ(Request.Path, "/api/search");
  EXPECT_EQ(Request.Param("track_name"), "晴天 & more");
  EXPECT_EQ(Request.Param("artist_name"), "周杰伦");
  EXPECT_EQ(Request.Headers.at("user-agent"),
            std::string("Vemro/") + kVersionText + " (https://vemro.org)");
}

TEST(LrcService, ClearForgetsResults) {
  const std::vector<TFixtureSong> Songs = {{1, "a", "b", "c", 1, "[00:01.00]x"}};
  THttpTestServer Server([&](const THttpRequest& R) { return test::AnswerLikeLrcLib(R, Songs); });
  auto Service = test::ServiceAt(Server.BaseUrl());
  TLrcService::TSession Session = Service->Session();
  Session.Search("a", "b", "");
  EXPECT_EQ(Session.Count(), 1);
  Session.Clear();
  EXPECT_EQ(Session.Count(), 0);
  EXPECT_FALSE(Session.GetItem(0));
}

// Download(1049) goes through a fresh session, so a download by id needs no search in the same
// session.
TEST(LrcService, FiftyResultsAreAllListed) {
  std::vector<TFixtureSong> Songs;
  for (int K = 0; K < 50; ++K)
    Songs.push_back({1000 + K, "Song " + std::to_string(K), "Band", "Album", 180,
                     "[00:01.00]line " + std::to_string(K)});
  THttpTestServer Server([&](const THttpRequest& R) { return test::AnswerLikeLrcLib(R, Songs); });
  auto Service = test::ServiceAt(Server.BaseUrl());
  std::vector<TLrcResult> Results = SearchAll(*Service, "Song", "Band");
  ASSERT_EQ(Results.size(), 50u);
  EXPECT_EQ(Results[49].Title, "Song 49");
  EXPECT_EQ(Results[49].Id, 1049);
  EXPECT_EQ(Service->Session().Download(1049), "[00:01.00]line 49");
}

TEST(LrcService, LongLyricsAreNotCutAtTheBuffer) {
  std::string Long;
  // Repeats lines until the text passes 50000 bytes, so the body must be joined whole from many
  // reads.
  for (int K = 0; Long.size() < 50000; ++K)
    Long += "[00:" + std::to_string(K % 60) + ".00]歌词行\n";
  const std::vector<TFixtureSong> Songs = {{7, "t", "s", "a", 1, Long}};
  THttpTestServer Server([&](const THttpRequest& R) { return test::AnswerLikeLrcLib(R, Songs); });
  auto Service = test::ServiceAt(Server.BaseUrl());
  EXPECT_EQ(Service->Session().Download(7), Long);
  // A download by id asks for /api/get/<id>.
  EXPECT_EQ(Server.Requests().back().Path, "/api/get/7");
}

// One failing server behaviour: Name labels the test instance, and Answer builds the response to
// every request.
struct TFailure {
  const char* Name;
  std::function<THttpResponse()> Answer;
};

class LrcServiceFailures : public testing::TestWithParam<TFailure> {};

TEST_P(LrcServiceFailures, MeanNoResults) {
  THttpTestServer Server([&](const THttpRequest&) { return GetParam().Answer(); });
  auto Service = test::ServiceAt(Server.BaseUrl());
  // The timing bounds the cases where no full answer ever comes, such as NeverAnswers and CutOff.
  auto Started = std::chrono::steady_clock::now();
  EXPECT_TRUE(SearchAll(*Service, "t", "s").empty());
  EXPECT_EQ(Service->Session().Download(7), "");
  // Far beyond the service's timeouts, but short of a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(40));
}

// Marks the body as JSON so that each failure comes from the status or the body, not the content
// type.
THttpResponse Json(std::string Body) {
  THttpResponse R;
  R.ContentType = "application/json";
  R.Body = std::move(Body);
  return R;
}

// The cases are error statuses, truncated JSON, valid JSON with wrong field types, an HTML body, a
// body cut short, and no answer at all.
INSTANTIATE_TEST_SUITE_P(
    Server, LrcServiceFailures,
    testing::Values(
        TFailure{"NotFound",
                 [] {
                   THttpResponse R = Json("{}");
                   R.Status = 404;
                   return R;
                 }},
        TFailure{"ServerError",
                 [] {
                   THttpResponse R = Json("[]");
                   R.Status = 500;
                   return R;
                 }},
        TFailure{"BrokenJson", [] { return Json(R"([{"id": 1, "trackName": "t", "syncedLy)"); }},
        TFailure{"WrongShape", [] { return Json(R"({"id": "x", "syncedLyrics": 5})"); }},
        TFailure{"NotJson", [] { return Json("<html>busy</html>"); }},
        TFailure{"CutOff",
                 [] {
                   THttpResponse R =
                       Json(R"([{"id":1,"trackName":"t","syncedLyrics":"[00:01.00]x"}])");
                   // Sends only the first 10 bytes of the body, which ends it in the middle of the
                   // JSON.
                   R.CutAfterBytes = 10;
                   return R;
                 }},
        TFailure{"NeverAnswers",
                 [] {
                   THttpResponse R;
                   // The server keeps the connection open without replying, so only a timeout can
                   // end the request.
                   R.NeverAnswer = true;
                   return R;
                 }}),
    [](const auto& Info) { return Info.param.Name; });

TEST(LrcService, ServerThatIsDownMeansNoResults) {
  auto Service =
      test::ServiceAt("http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()));
  EXPECT_TRUE(SearchAll(*Service, "t", "s").empty());
  EXPECT_EQ(Service->Session().Download(1), "");
}

TEST(LrcService, SlowButTimelyServerIsWaitedFor) {
  const std::vector<TFixtureSong> Songs = {{3, "t", "s", "a", 1, "[00:01.00]x"}};
  THttpTestServer Server([&](const THttpRequest& R) {
    THttpResponse Response = test::AnswerLikeLrcLib(R, Songs);
    // The server waits 800 ms and then sends 16-byte chunks 20 ms apart. The service must keep
    // reading a reply that is slow but still progressing.
    Response.DelayMs = 800;
    Response.ChunkBytes = 16;
    Response.ChunkDelayMs = 20;
    return Response;
  });
  auto Service = test::ServiceAt(Server.BaseUrl());
  EXPECT_EQ(SearchAll(*Service, "t", "s").size(), 1u);
}

TEST(LrcService, LibraryHandsOutCountedObjectsForItsInterfaceOnly) {
  void* Library =
      dlopen((test::ProgramDir() + "/" + kLrcDownloadLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Library, nullptr) << dlerror();
  auto Create = reinterpret_cast<TLrcCreateObj>(dlsym(Library, kLrcCreateObjName));
  ASSERT_NE(Create, nullptr);
  TLrcGuid Other = kLrcDownloadIid;
  // Flipping a single bit gives an interface id one bit away from the real one, and Create must
  // reject it just as it rejects null.
  Other.Data4[7] ^= 1;
  EXPECT_EQ(Create(&Other), nullptr);
  EXPECT_EQ(Create(nullptr), nullptr);

  ILrcDownload* Object = Create(&kLrcDownloadIid);
  ASSERT_NE(Object, nullptr);
  void* Same = nullptr;
  EXPECT_EQ(Object->QueryInterface(kLrcDownloadIid, &Same), 0);
  EXPECT_EQ(Same, Object);
  EXPECT_NE(Object->QueryInterface(Other, &Same), 0);
  EXPECT_EQ(Same, nullptr);
  // Create hands out one reference and the successful query adds another, so AddRef reports 3. The
  // failed query must add none, or the last Release would not reach 0.
  EXPECT_EQ(Object->AddRef(), 3u);
  EXPECT_EQ(Object->Release(), 2u);
  // A fresh object holds no results.
  EXPECT_EQ(Object->Count(), 0);
  EXPECT_EQ(Object->GetItem(0), nullptr);
  EXPECT_EQ(Object->Release(), 1u);
  EXPECT_EQ(Object->Release(), 0u);
  dlclose(Library);
}

TEST(LrcService, WithoutTheLibraryThereAreNoResults) {
  test::TTempDir EmptyFolder;
  // An empty folder has no library to load.
  TLrcService Service(EmptyFolder.Path().string());
  EXPECT_FALSE(Service.Available());
  EXPECT_TRUE(SearchAll(Service, "t", "s").empty());
  EXPECT_EQ(Service.Session().Download(1), "");
}

TEST(LrcService, LibraryWithoutTheEntryIsIgnored) {
  test::TTempDir Folder;
  // A real shared object that lacks LRC_CreateObj, under the service's name.
  Dl_info Curl{};
  // dladdr names the file libcurl was loaded from, which gives a real shared object to copy.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&curl_version), &Curl), 0);
  std::filesystem::copy_file(Curl.dli_fname, Folder.File("liblrcdown.so"));
  TLrcService Service(Folder.Path().string());
  // The copied file is a genuine shared object without the entry point, and the service must still
  // report itself unavailable.
  EXPECT_FALSE(Service.Available());
}

}  // namespace
}  // namespace vemro
