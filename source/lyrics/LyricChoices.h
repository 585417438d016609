#pragma once
// What the user said about a song's lyrics, kept across runs: lyrics refused as wrong (a
// file, or a result of the lyrics service by its id), "this song has no lyrics", and the
// download the user chose in the search dialog. One small document in the data folder,
// LyricChoices.xml, keyed by the song's file path (a stream's URL):
//
//   <LyricChoices>
//     <Song Path="/music/a.mp3" NoLyrics="1" Chosen="/lrc/Song Band.lrc">
//       <Refused File="/lrc/Song Band (Live).lrc"/>
//       <Refused Id="42"/>
//     </Song>
//   </LyricChoices>
//
// A document that cannot be read is moved aside (LyricChoices.xml.bad) and the player goes
// on without it. Songs whose file is gone are dropped when the document is next saved.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vemro {

inline constexpr const char* kLyricChoicesFile = "LyricChoices.xml";

struct TSongLyricChoice {
  std::vector<std::string> RefusedFiles;
  std::vector<int32_t> RefusedIds;
  bool NoLyrics = false;
  std::string ChosenFile;  // empty: none chosen
  bool operator==(const TSongLyricChoice&) const = default;
};

class TLyricChoices {
public:
  // Reads FileName when it exists; an empty FileName keeps the choices in memory only.
  explicit TLyricChoices(std::string FileName);

  TSongLyricChoice Of(const std::string& Song) const;
  // Each change is saved at once; a failed save is logged and the choice kept for the run.
  void RefuseFile(const std::string& Song, const std::string& File);
  void RefuseId(const std::string& Song, int32_t Id);
  void SetNoLyrics(const std::string& Song, bool NoLyrics);
  // The user's download, saved in File: it wins over every other source, and the song is
  // looked up again (a "no lyrics" mark ends).
  void Choose(const std::string& Song, const std::string& File);

  // Where an unreadable document was moved at the start; empty when none was.
  const std::string& MovedAsideTo() const { return FMovedAsideTo; }
  // Writes the document atomically. Throws std::runtime_error when that fails.
  void Save();

private:
  void Load();
  void Changed();

  std::string FFileName;
  std::string FMovedAsideTo;
  std::map<std::string, TSongLyricChoice> FSongs;
};

}  // namespace vemro
