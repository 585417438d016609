// The lyrics service over LRCLIB (https://lrclib.net/docs): a search lists the results
// that have synced lyrics, a download fetches one result's synced lyrics. The server
// is VEMRO_LYRICS_URL, else https://lrclib.net. A server that fails, answers nonsense
// or is slower than the short timeouts means no results.
//
// A search with the song's length (Extra "length=") first asks /api/get for the exact
// song; else, or when that finds nothing, /api/search by track and artist, then by the
// title without its suffixes ("(Live)", "- Remastered") and the first artist of a
// "feat." list, then by a free query (the only one for a song without an artist).
// With a known length, results within 2 s of it come first and results more than
// 10 s off are dropped: an album track must not get a live version's timing. A song
// that LRCLIB knows as instrumental or with plain lyrics only is remembered for the
// run and not asked for again.

#include "Version.h"
#include "abi/LyricsServiceAbi.h"
#include "base/Numbers.h"
#include "lyrics/SongNames.h"
#include "lyrics/lrclib_service/LrcLibAnswers.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vemro {
namespace {

constexpr long kConnectTimeoutMs = 3000;
constexpr long kTransferTimeoutMs = 6000;
constexpr size_t kMaxAnswerBytes = 4 << 20;
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002);
constexpr const char* kProductAddress = "https://vemro.org";

size_t Collect(char* Data, size_t Size, size_t Count, void* Answer) {
  auto* Text = static_cast<std::string*>(Answer);
  if (Text->size() + Size * Count > kMaxAnswerBytes) return 0;  // ends the transfer
  Text->append(Data, Size * Count);
  return Size * Count;
}

struct TAnswer {
  long Status = 0;  // 0: no HTTP answer at all
  std::string Body;
};

TAnswer HttpAsk(const std::string& Url, bool HeadOnly = false) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Curl(curl_easy_init(), curl_easy_cleanup);
  if (!Curl) return {};
  // LRCLIB asks its clients to name themselves, their version and their address.
  static const std::string Agent =
      std::string("Vemro/") + kVersionText + " (" + kProductAddress + ")";
  std::string Answer;
  CURL* C = Curl.get();
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_USERAGENT, Agent.c_str());
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Answer);
  if (HeadOnly) curl_easy_setopt(C, CURLOPT_NOBODY, 1L);
  long Status = 0;
  if (curl_easy_perform(C) != CURLE_OK ||
      curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status) != CURLE_OK)
    return {};
  return {Status, std::move(Answer)};
}

// The body of a 200 answer, empty for anything else.
std::string HttpGet(const std::string& Url) {
  TAnswer Answer = HttpAsk(Url);
  return Answer.Status == 200 ? std::move(Answer.Body) : std::string();
}

std::string Escape(const std::string& Text) {
  std::unique_ptr<char, decltype(&curl_free)> Escaped(
      curl_easy_escape(nullptr, Text.data(), static_cast<int>(Text.size())), curl_free);
  return Escaped ? Escaped.get() : "";
}

// Copies Text into the caller's malloc'ed buffer, growing it when Text is longer.
void CopyOut(const std::string& Text, char** Buffer, int32_t Size) {
  size_t Needed = Text.size() + 1;
  if (Size < 0 || Needed > static_cast<size_t>(Size)) {
    char* Grown = static_cast<char*>(std::realloc(*Buffer, Needed));
    if (!Grown) {
      if (Size > 0) (*Buffer)[0] = '\0';
      return;
    }
    *Buffer = Grown;
  }
  std::memcpy(*Buffer, Text.c_str(), Needed);
}

class TLrcLibClient final : public ILrcDownload {
public:
  explicit TLrcLibClient(std::string BaseUrl) : FBaseUrl(std::move(BaseUrl)) {
    while (!FBaseUrl.empty() && FBaseUrl.back() == '/') FBaseUrl.pop_back();
  }

  int32_t QueryInterface(const TLrcGuid& Iid, void** Object) override {
    if (!Object) return kNoInterface;
    *Object = nullptr;
    if (!(Iid == kLrcDownloadIid)) return kNoInterface;
    AddRef();
    *Object = this;
    return 0;
  }
  uint32_t AddRef() override { return ++FReferences; }
  uint32_t Release() override {
    uint32_t Left = --FReferences;
    if (Left == 0) delete this;
    return Left;
  }
  void Reserved1() override {}
  const TLrcSearchResult* GetItem(int32_t Index) override {
    if (Index < 0 || Index >= Count()) return nullptr;
    return &FViews[Index];
  }
  void Reserved2() override {}
  int32_t Count() override { return static_cast<int32_t>(FViews.size()); }
  void Clear() override {
    FViews.clear();
    FResults.clear();
  }
  void Download(int32_t Id, char** Buffer, int32_t Size) override {
    if (!Buffer || !*Buffer) return;
    try {
      std::string Text = Id < 0
                             ? std::string()
                             : ParseGetAnswer(HttpGet(FBaseUrl + "/api/get/" + std::to_string(Id)));
      CopyOut(Text, Buffer, Size);
    } catch (...) {
      CopyOut({}, Buffer, Size);
    }
  }
  void Search(const char* Title, const char* Artist, const char* Extra, int32_t) override {
    Clear();
    try {
      const TSong Song{Title ? Title : "", Artist ? Artist : "", Extra ? Extra : ""};
      if (Song.Track.empty() && Song.Artist.empty()) return;
      const std::string Key = FoldName(Song.Track) + "\n" + FoldName(Song.Artist);
      if (FWithoutSynced.count(Key)) return;
      TLrcLibOutcome Outcome = Find(Song);
      if (Outcome.NoSyncedLyrics) FWithoutSynced.insert(Key);
      FResults = std::move(Outcome.Results);
      // Views last: the strings they point to no longer move.
      for (const TLrcLibResult& R : FResults)
        FViews.push_back({R.Title.c_str(), R.Artist.c_str(), R.SS.c_str(), R.Id});
    } catch (...) {
      Clear();
    }
  }

private:
  ~TLrcLibClient() = default;

  struct TSong {
    TSong(std::string T, std::string A, std::string_view Extra)
        : Track(std::move(T)),
          Artist(std::move(A)),
          Album(LrcExtraField(Extra, "album")),
          Recording(RecordingOf(Track)) {
      // Milliseconds; anything but a positive count that fits is unknown.
      const std::string Length = LrcExtraField(Extra, "length");
      if (const auto Ms = ToInteger<int32_t>(std::atof(Length.c_str()), 1))
        LengthSeconds = *Ms / 1000.0;
    }
    std::string Track, Artist, Album;
    std::string Recording;     // the song's: results of another recording are refused
    double LengthSeconds = 0;  // 0: unknown
  };

  TLrcLibOutcome Find(const TSong& Song) {
    if (!Song.Track.empty() && !Song.Artist.empty() && Song.LengthSeconds > 0) {
      TLrcLibOutcome Exact = GetExact(Song);
      if (!Exact.Results.empty() || Exact.NoSyncedLyrics) return Exact;
    }
    std::vector<std::string> Asked;
    for (const std::string& Query : SearchQueries(Song)) {
      if (std::find(Asked.begin(), Asked.end(), Query) != Asked.end()) continue;
      Asked.push_back(Query);
      TLrcLibOutcome Outcome = RankSearchAnswer(HttpGet(FBaseUrl + "/api/search?" + Query),
                                                Song.LengthSeconds, Song.Recording);
      if (!Outcome.Results.empty() || Outcome.NoSyncedLyrics) return Outcome;
    }
    return {};
  }

  // /api/get: the one record of this title, artist, album and duration (within 2 s).
  TLrcLibOutcome GetExact(const TSong& Song) {
    std::string Url = FBaseUrl + "/api/get?track_name=" + Escape(Song.Track) +
                      "&artist_name=" + Escape(Song.Artist);
    if (!Song.Album.empty()) Url += "&album_name=" + Escape(Song.Album);
    Url += "&duration=" + std::to_string(std::lround(Song.LengthSeconds));
    return ReadExactAnswer(HttpGet(Url), Song.Recording);
  }

  static std::vector<std::string> SearchQueries(const TSong& Song) {
    std::vector<std::string> Queries;
    const std::string CoreTrack = CoreTitle(FoldName(Song.Track));
    if (!Song.Track.empty() && !Song.Artist.empty()) {
      Queries.push_back("track_name=" + Escape(Song.Track) + "&artist_name=" + Escape(Song.Artist));
      Queries.push_back("track_name=" + Escape(CoreTrack) +
                        "&artist_name=" + Escape(FirstArtist(FoldName(Song.Artist))));
    }
    const std::string Free = Song.Track.empty()    ? Song.Artist
                             : Song.Artist.empty() ? CoreTrack
                                                   : Song.Artist + " " + CoreTrack;
    Queries.push_back("q=" + Escape(Free));
    return Queries;
  }

  std::string FBaseUrl;
  std::atomic<uint32_t> FReferences{1};
  std::vector<TLrcLibResult> FResults;
  std::vector<TLrcSearchResult> FViews;
  std::set<std::string>
      FWithoutSynced;  // folded "track\nartist" of songs LRCLIB has no synced lyrics for
};

void InitCurlOnce() {
  static std::once_flag CurlReady;
  std::call_once(CurlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string BaseUrl() {
  const char* Base = std::getenv("VEMRO_LYRICS_URL");
  return Base && *Base ? Base : "https://lrclib.net";
}

}  // namespace
}  // namespace vemro

extern "C" __attribute__((visibility("default"))) vemro::ILrcDownload* LRC_CreateObj(
    const vemro::TLrcGuid* Iid) {
  using namespace vemro;
  if (!Iid || !(*Iid == kLrcDownloadIid)) return nullptr;
  InitCurlOnce();
  try {
    return new TLrcLibClient(BaseUrl());
  } catch (...) {
    return nullptr;
  }
}

// Any HTTP answer from the server counts: it is there and the network reaches it.
extern "C" __attribute__((visibility("default"))) int32_t LRC_Reachable() {
  using namespace vemro;
  InitCurlOnce();
  try {
    return HttpAsk(BaseUrl() + "/", true).Status != 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
