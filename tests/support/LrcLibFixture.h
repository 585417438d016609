#pragma once
// A server on 127.0.0.1 that answers like LRCLIB from a list of songs, and the lyrics
// service loaded from the program folder and pointed at it.

#include "HttpTestServer.h"
#include "lyrics/LrcService.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemro::test {

struct TFixtureSong {
  int64_t Id;
  std::string Track, Artist, Album;
  double Duration = 0;
  std::optional<std::string> Synced;  // nullopt: JSON null
  std::string Plain = "plain text";
  bool Instrumental = false;
};

inline nlohmann::json SongJson(const TFixtureSong& S) {
  return {{"id", S.Id},
          {"trackName", S.Track},
          {"artistName", S.Artist},
          {"albumName", S.Album},
          {"duration", S.Duration},
          {"instrumental", S.Instrumental},
          {"plainLyrics", S.Plain},
          {"syncedLyrics", S.Synced ? nlohmann::json(*S.Synced) : nlohmann::json(nullptr)}};
}

// Search answers every song, whatever the query; get answers the song of that id or 404.
inline THttpResponse AnswerLikeLrcLib(const THttpRequest& Request,
                                      const std::vector<TFixtureSong>& Songs) {
  THttpResponse Response;
  Response.ContentType = "application/json";
  if (Request.Path == "/api/search") {
    nlohmann::json List = nlohmann::json::array();
    for (const TFixtureSong& S : Songs) List.push_back(SongJson(S));
    Response.Body = List.dump();
    return Response;
  }
  const std::string Get = "/api/get/";
  if (Request.Path.rfind(Get, 0) == 0)
    for (const TFixtureSong& S : Songs)
      if (Request.Path.substr(Get.size()) == std::to_string(S.Id)) {
        Response.Body = SongJson(S).dump();
        return Response;
      }
  Response.Status = 404;
  Response.Body =
      R"({"code":404,"name":"TrackNotFound","message":"Failed to find specified track"})";
  return Response;
}

inline std::string LowerAscii(std::string S) {
  for (char& C : S) C = (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
  return S;
}

inline bool Contains(const std::string& Text, const std::string& Part) {
  return LowerAscii(Text).find(LowerAscii(Part)) != std::string::npos;
}

// As LRCLIB answers: /api/get with track, artist (album when given) and duration
// finds the one record of equal names within 2 s, else 404; /api/search matches
// track_name and artist_name as phrases inside the record's names, q inside any name.
inline THttpResponse AnswerLikeLrcLibStrictly(const THttpRequest& Request,
                                              const std::vector<TFixtureSong>& Songs) {
  if (Request.Path == "/api/get") {
    const std::string Album = Request.Param("album_name");
    const double Duration = std::atof(Request.Param("duration").c_str());
    for (const TFixtureSong& S : Songs)
      if (LowerAscii(S.Track) == LowerAscii(Request.Param("track_name")) &&
          LowerAscii(S.Artist) == LowerAscii(Request.Param("artist_name")) &&
          (Album.empty() || LowerAscii(Album) == LowerAscii(S.Album)) &&
          std::abs(S.Duration - Duration) <= 2)
        return AnswerLikeLrcLib(
            {"GET", "/api/get/" + std::to_string(S.Id), "/api/get/" + std::to_string(S.Id), "", {}},
            Songs);
    return AnswerLikeLrcLib(Request, {});
  }
  if (Request.Path != "/api/search") return AnswerLikeLrcLib(Request, Songs);
  std::vector<TFixtureSong> Found;
  const std::string Q = Request.Param("q"), Track = Request.Param("track_name"),
                    Artist = Request.Param("artist_name");
  for (const TFixtureSong& S : Songs) {
    const bool ByQuery =
        !Q.empty() && (Contains(S.Track, Q) || Contains(S.Artist, Q) || Contains(S.Album, Q) ||
                       Contains(S.Artist + " " + S.Track, Q));
    const bool ByNames = !Track.empty() && Contains(S.Track, Track) && Contains(S.Artist, Artist);
    if (ByQuery || ByNames) Found.push_back(S);
  }
  return AnswerLikeLrcLib(Request, Found);
}

inline std::string ProgramDir() {
  const char* Dir = std::getenv("VEMRO_PROGRAM_DIR");
  return Dir && *Dir ? Dir : VEMRO_TEST_PROGRAM_DIR;
}

// The service of the program folder, talking to BaseUrl.
inline std::unique_ptr<TLrcService> ServiceAt(const std::string& BaseUrl) {
  setenv("VEMRO_LYRICS_URL", BaseUrl.c_str(), 1);
  return std::make_unique<TLrcService>(ProgramDir());
}

}  // namespace vemro::test
