#pragma once
// Ties the lyrics to the music, for the main window: when a song starts the store is
// emptied, "..." shown and a lookup started; the lookup's text is loaded (and, when it
// came from the lyrics service, saved into the lyrics folder); every periodic tick
// moves the store to the playing position and shows its line; when a song ends only
// the slogan is left. UI thread only.
//
// The main window owns one of these beside the lyric store and the lyrics service,
// declared after both so that it goes first: a lookup still running then ends before
// the service does.
//
// A lookup stays tied to the entry it was started for: a result arriving while another
// entry is current is neither loaded nor saved, and a lookup for the current entry is
// started instead if it is playing.
//
// An offset set with the control bar sticks: a second after the last change it is
// written into the LRC file the lyrics came from as "[offset:N]". Where that file
// cannot be written (a read-only music folder), the lyrics go into a copy in the
// lyrics folder (LyricCopyName), which the next lookup takes first.
//
// What the user says about a song's lyrics is kept (LyricChoices): lyrics refused as wrong
// are skipped by every later lookup of the song, a song without lyrics is not looked up,
// and a download chosen in the search dialog is the song's lyrics from then on.

#include "base/Dispatcher.h"
#include "lyrics/LrcService.h"
#include "lyrics/LyricFill.h"
#include "lyrics/LyricStore.h"
#include "lyrics/LyricTasks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vemro {

// The playlist entry a lookup is made for. Two entries with the same path, title and
// singer have the same lyrics, so they count as one.
struct TLyricTrack {
  std::string Path;
  std::string Title;
  std::string Artist;
  bool operator==(const TLyricTrack&) const = default;
};

// What the synchronisation asks of the player, on the UI thread.
class ILyricPlayer {
public:
  // The entry at CurrentIndex, nullopt when there is none.
  virtual std::optional<TLyricTrack> CurrentTrack() const = 0;
  // The engine is in TEngineState::Playing.
  virtual bool IsPlaying() const = 0;
  // The engine's GetLength: the playing stream's length in milliseconds.
  virtual int32_t TrackLengthMs() const = 0;
  // The show-lyrics check box.
  virtual bool ShowLyrics() const = 0;
  // Whether the lyrics service may be used (TLyricsOnline decides it).
  virtual bool Online() const = 0;
  // LyricFolder as configured.
  virtual std::string LyricFolder() const = 0;
  // LRC text that comes with the track (a player that publishes its lyrics); taken
  // before any lookup. Empty when there is none.
  virtual std::string PublishedLyrics() const { return {}; }

protected:
  ~ILyricPlayer() = default;
};

// The desktop lyrics window's line.
class ILyricLine {
public:
  virtual void ShowLine(const std::string& Line) = 0;
  // Where the song stands within the line shown: its timing, the playing position and
  // whether the song plays. Comes after ShowLine at every tick; a new line starts without.
  virtual void ShowTiming(const TLineTiming& Timing, int32_t PositionMs, bool Playing) {
    (void)Timing, (void)PositionMs, (void)Playing;
  }

protected:
  ~ILyricLine() = default;
};

// The file name under which downloaded lyrics of Title and Artist are saved in the
// lyrics folder: title, blank, singer, made safe, at most 100 characters, + ".lrc". A
// later lookup for the same title and singer finds it again. Empty when nothing is left.
std::string LyricFileName(const std::string& Title, const std::string& Artist);

// Text with its "[offset:]" tag set to OffsetMs: the first such tag gets the value, or
// a tag line is put first. Lines end with CR LF.
std::string WithOffsetTag(const std::string& Text, int32_t OffsetMs);

inline constexpr const char* kLookingUpLine = "...";
inline constexpr const char* kBlankLine = ". . .";

// What became of lyrics from the search dialog: File is the lyrics folder's file for
// them, "" when there is no folder (or no name) to save them in.
struct TSearchedLyrics {
  bool Saved = false;
  std::string File;
};

class TLyricSync {
public:
  // ChoicesFile: the document of the user's lyric choices; empty keeps them for the run.
  TLyricSync(IDispatcher& Dispatcher, TLrcService& Service, TLyricStore& Store, ILyricLine& Desktop,
             ILyricPlayer& Player, const std::string& ChoicesFile = "");

  // Reaction point "song started": every TEngineState::Playing, a new song or a resumed one.
  void LyricSongStarted();
  // Reaction point "song finished": the end of a song or a failed open.
  void LyricSongFinished();
  // Reaction point "periodic", every 500 ms while the engine is not stopped.
  void LyricTick(int32_t PositionMs);
  bool LookupRunning() const { return FLookup != nullptr; }
  // Lyrics downloaded in the search dialog for Track: saved into the lyrics folder under
  // its title and singer, and loaded when Track is still current. An empty text changes
  // nothing (and counts as saved).
  TSearchedLyrics AcceptSearched(const TLyricTrack& Track, const std::string& Text);
  // The control bar's timing shift: the store's offset changes by DeltaMs at once
  // (shown at the next tick) and is saved one second after the last change.
  void ShiftOffset(int32_t DeltaMs);
  // Writes a pending offset now (also done when the song changes and at the end).
  void SaveOffset();
  // "Wrong lyrics": the lyrics shown for the current entry (their file, or the service's
  // result they were downloaded from) are refused for it from now on; the window clears
  // and the lookup runs again without them. False when no lyrics of the entry are shown.
  bool RefuseShownLyrics();
  // "No lyrics for this song": the current entry is not looked up again until lyrics are
  // chosen for it in the search dialog; what was shown is cleared. False without an entry.
  bool MarkNoLyrics();
  const TLyricChoices& Choices() const { return FChoices; }
  ~TLyricSync();

private:
  void StartLookup(const TLyricTrack& Track);
  // The store shows Text, which came from File ("" when no file holds it).
  void LoadLyrics(const TLyricTrack& Track, const std::string& Text, const std::string& File,
                  int32_t Id = -1);
  // The completion of the lookup.
  void LyricLookupDone(TLyricLookupTask& Lookup);
  // The file of Track in the lyrics folder; "" when there is no folder or no name.
  std::string FolderFileOf(const TLyricTrack& Track) const;
  // Saves downloaded lyrics there; the path it was saved under, empty when it was not.
  std::string SaveDownloaded(const TLyricTrack& Track, const std::string& Text);
  // The store's lyrics now come from File (empty: from nowhere a file holds).
  void LyricsLoadedFrom(const TLyricTrack& Track, const std::string& File, int32_t Id = -1);
  // Empties the store and shows "..." for a lookup to come, else ". . ." and the slogan.
  void ClearLyrics(bool LookingUp);

  IDispatcher& FDispatcher;
  TLrcService& FService;
  TLyricStore& FStore;
  ILyricLine& FDesktop;
  ILyricPlayer& FPlayer;
  // Where the store's lyrics came from, for the offset to be saved there.
  TLyricTrack FLyricsTrack;
  std::string FLyricsFile;
  int32_t FLyricsId = -1;   // the service's result they were downloaded from
  std::string FLoadedText;  // the text loaded from it: the store still shows it
  TLyricChoices FChoices;
  std::unique_ptr<ITimer> FOffsetSave;
  std::unique_ptr<TLyricLookupTask> FLookup;  // last: a running lookup ends first
};

}  // namespace vemro
