// The lyrics service over LRCLIB (https://lrclib.net/docs): a search lists the results
// that have synced lyrics, a download fetches one result's synced lyrics. The server
// is VEMRO_LYRICS_URL, else https://lrclib.net. A server that fails, answers nonsense
// or is slower than the short timeouts means no results.

#include "Version.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/lrcdown/LrcLibAnswers.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemro {
namespace {

constexpr long kConnectTimeoutMs = 3000;
constexpr long kTransferTimeoutMs = 6000;
// 4 << 20 bytes, that is 4 MiB, is the most an answer may hold.
constexpr size_t kMaxAnswerBytes = 4 << 20;
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002);

// As curl's write callback, returning fewer bytes than given makes curl abort the transfer with an
// error, so an oversized answer ends as an empty HttpGet result.
size_t Collect(char* Data, size_t Size, size_t Count, void* Answer) {
  auto* Text = static_cast<std::string*>(Answer);
  if (Text->size() + Size * Count > kMaxAnswerBytes) return 0;  // ends the transfer
  Text->append(Data, Size * Count);
  return Size * Count;
}

// The body of a 200 answer, empty for anything else.
std::string HttpGet(const std::string& Url) {
  // The unique_ptr cleans the handle up on every return path.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Curl(curl_easy_init(), curl_easy_cleanup);
  if (!Curl) return {};
  static const std::string Agent = std::string("Vemro/") + kVersionText;
  std::string Answer;
  CURL* C = Curl.get();
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_USERAGENT, Agent.c_str());
  // Keeps curl's timeouts from using signals, which matters when this runs off the main thread.
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, 3L);
  // Redirects, at most 3, may only lead to http or https.
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  // An empty string asks for every encoding curl supports and has curl decode the body.
  curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Answer);
  long Status = 0;
  // A failed transfer or any status but 200 drops whatever body was collected.
  if (curl_easy_perform(C) != CURLE_OK ||
      curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status) != CURLE_OK || Status != 200)
    return {};
  return Answer;
}

std::string Escape(const std::string& Text) {
  std::unique_ptr<char, decltype(&curl_free)> Escaped(
      curl_easy_escape(nullptr, Text.data(), static_cast<int>(Text.size())), curl_free);
  // A failed escape gives an empty string rather than a null pointer.
  return Escaped ? Escaped.get() : "";
}

// Copies Text into the caller's malloc'ed buffer, growing it when Text is longer.
void CopyOut(const std::string& Text, char** Buffer, int32_t Size) {
  size_t Needed = Text.size() + 1;
  // A negative Size counts as no known room, so the buffer is always reallocated. Example: Text
  // "abc" with Size 2 needs 4 bytes, so the buffer grows to 4.
  if (Size < 0 || Needed > static_cast<size_t>(Size)) {
    char* Grown = static_cast<char*>(std::realloc(*Buffer, Needed));
    if (!Grown) {
      // When realloc fails the old buffer is kept, and it is emptied only if it is known to have
      // room.
      if (Size > 0) (*Buffer)[0] = '\0';
      return;
    }
    *Buffer = Grown;
  }
  std::memcpy(*Buffer, Text.c_str(), Needed);
}

class TLrcLibClient final : public ILrcDownload {
public:
  // Trailing slashes are stripped so that the appended "/api/..." paths carry exactly one slash.
  explicit TLrcLibClient(std::string BaseUrl) : FBaseUrl(std::move(BaseUrl)) {
    while (!FBaseUrl.empty() && FBaseUrl.back() == '/') FBaseUrl.pop_back();
  }

  int32_t QueryInterface(const TLrcGuid& Iid, void** Object) override {
    // *Object is nulled before the id check so that a refused query leaves no stale pointer; a
    // successful one adds a reference that the caller must release.
    if (!Object) return kNoInterface;
    *Object = nullptr;
    if (!(Iid == kLrcDownloadIid)) return kNoInterface;
    AddRef();
    *Object = this;
    return 0;
  }
  uint32_t AddRef() override { return ++FReferences; }
  // The count starts at 1 for the reference LRC_CreateObj hands out, and the object deletes itself
  // when it reaches 0.
  uint32_t Release() override {
    uint32_t Left = --FReferences;
    if (Left == 0) delete this;
    return Left;
  }
  void Reserved1() override {}
  // The returned pointer stays valid only until the next Search or Clear.
  const TLrcSearchResult* GetItem(int32_t Index) override {
    if (Index < 0 || Index >= Count()) return nullptr;
    return &FViews[Index];
  }
  void Reserved2() override {}
  int32_t Count() override { return static_cast<int32_t>(FViews.size()); }
  void Clear() override {
    // Views point into FResults' strings, so both go together.
    FViews.clear();
    FResults.clear();
  }
  void Download(int32_t Id, char** Buffer, int32_t Size) override {
    // A null buffer or buffer pointer gets nothing written.
    if (!Buffer || !*Buffer) return;
    try {
      // A negative id makes no request, and a failed request parses as empty, so either case
      // copies out an empty string.
      std::string Text =
          Id < 0 ? std::string() : ParseGetAnswer(HttpGet(FBaseUrl + "/api/get/" + std::to_string(Id)));
      CopyOut(Text, Buffer, Size);
    } catch (...) {
      CopyOut({}, Buffer, Size);
    }
  }
  // The unnamed parameters are ignored.
  void Search(const char* Title, const char* Singer, const char*, int32_t) override {
    // Clearing first means a failed or skipped search never shows earlier results.
    Clear();
    try {
      std::string Track = Title ? Title : "", Artist = Singer ? Singer : "";
      std::string Url = FBaseUrl + "/api/search?";
      // A track name goes with an optional artist name; an artist alone is sent as a free query;
      // with neither, no request is made.
      if (!Track.empty()) {
        Url += "track_name=" + Escape(Track);
        if (!Artist.empty()) Url += "&artist_name=" + Escape(Artist);
      } else if (!Artist.empty()) {
        Url += "q=" + Escape(Artist);  // the server needs a track name or a free query
      } else {
        return;
      }
      // FResults is complete before any view is built, and growing FViews moves only the views,
      // not the strings they point to.
      FResults = ParseSearchAnswer(HttpGet(Url));
      // Views last: the strings they point to no longer move.
      for (const TLrcLibResult& R : FResults)
        FViews.push_back({R.Title.c_str(), R.Singer.c_str(), R.SS.c_str(), R.Id});
    } catch (...) {
      // Drops any views built before the exception.
      Clear();
    }
  }

private:
  // The destructor is private, so the object can only be ended through Release.
  ~TLrcLibClient() = default;

  std::string FBaseUrl;
  std::atomic<uint32_t> FReferences{1};
  std::vector<TLrcLibResult> FResults;
  std::vector<TLrcSearchResult> FViews;
};

}  // namespace
}  // namespace vemro

// The exported C entry point creates a client only for kLrcDownloadIid.
extern "C" __attribute__((visibility("default"))) vemro::ILrcDownload* LRC_CreateObj(
    const vemro::TLrcGuid* Iid) {
  using namespace vemro;
  if (!Iid || !(*Iid == kLrcDownloadIid)) return nullptr;
  static std::once_flag CurlReady;
  // call_once runs curl's global setup exactly once, before any handle is made, even when called
  // from several threads.
  std::call_once(CurlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // An empty VEMRO_LYRICS_URL counts as unset.
  const char* Base = std::getenv("VEMRO_LYRICS_URL");
  try {
    // The catch keeps an allocation failure from crossing the C boundary as an exception.
    return new TLrcLibClient(Base && *Base ? Base : "https://lrclib.net");
  } catch (...) {
    return nullptr;
  }
}
