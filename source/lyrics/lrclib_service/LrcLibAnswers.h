#pragma once
// Reading LRCLIB's answers (https://lrclib.net/docs): text from a server, so anything.

#include <cstdint>
#include <string>
#include <vector>

namespace vemro {

struct TLrcLibResult {
  std::string Title, Artist, SS;
  int32_t Id;
};

struct TLrcLibOutcome {
  std::vector<TLrcLibResult> Results;  // best first
  bool NoSyncedLyrics = false;         // the song itself was found, without synced lyrics
};

// The items of a search answer that have synced lyrics: those of the song's Recording
// first (lyrics/SongNames.h), then for an instrumental song the original's, then those of
// other recordings. Within each, with a known song length (LengthSeconds > 0), those
// within 2 s of it come first (in the server's order), then the others up to 10 s off,
// closest first; the rest are dropped.
TLrcLibOutcome RankSearchAnswer(const std::string& Json, double LengthSeconds,
                                const std::string& Recording);
// The one record of an exact get (/api/get with title, artist and duration), when it is
// of the song's Recording.
TLrcLibOutcome ReadExactAnswer(const std::string& Json, const std::string& Recording);
// The synced lyrics of a get answer; empty for anything else.
std::string ParseGetAnswer(const std::string& Json);

}  // namespace vemro
