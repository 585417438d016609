#pragma once
// What the desktop's media controls show of a song beyond its list entry: its album and
// its embedded cover, copied out of the file for them to read.

#include <string>

namespace vemro {

struct TTrackDetails {
  std::string Album;
  std::string ArtUrl;  // file:// URL of the cover in the cover folder; "" without one
  bool operator==(const TTrackDetails&) const = default;
};

// Reads the album and the cover of the song at SongPath. The cover goes into
// CoverFolder under a name made from its bytes, and every other cover there is
// removed: the folder holds the latest song's cover only, never a growing pile. Reads
// and writes files, so it belongs on a worker thread; calls must not overlap.
TTrackDetails ReadTrackDetails(const std::string& SongPath, const std::string& CoverFolder);

}  // namespace vemro
