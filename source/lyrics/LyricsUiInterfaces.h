#pragma once
// Where the player and the desktop lyrics meet. The player drives the lyrics window (and
// its control bar) through IDesktopLyrics; the window, the bar and the lyrics search
// dialog ask the player through ILyricsHost. UI thread only, both ways.

#include "lyrics/LyricSync.h"
#include "lyrics/LyricsPlace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemro {

class TLrcService;

// How the desktop lyrics show the further lines of a time (a translation): like the first,
// smaller (three quarters) in a softer colour, or not at all.
enum class TSecondLine { Same, Smaller, Hidden };

class IDesktopLyrics : public ILyricLine {
public:
  virtual bool LyricsShown() const = 0;
  // Shows or hides the lyrics window; hiding it hides its control bar too.
  virtual void SetLyricsShown(bool Shown) = 0;
  virtual void CloseControlBar() = 0;
  // Locked, the window takes no input at all and its control bar never comes up.
  virtual void SetLocked(bool Locked) = 0;
  // The text size in pixels; the window grows or shrinks with it, keeping its bottom edge.
  virtual void SetTextSize(int32_t Pixels) = 0;
  virtual void SetSecondLine(TSecondLine Look) = 0;
  virtual void SetFill(TLyricFill Fill) = 0;
  // Where the window is now, on the screen layout connected now.
  virtual TLyricsPlace Place() const = 0;
  // Puts the window where Remembered says for the screens connected now (ChooseLyricsBox).
  virtual void PlaceFrom(const std::vector<TLyricsPlace>& Remembered) = 0;

protected:
  ~IDesktopLyrics() = default;
};

class ILyricsHost {
public:
  // The entry at CurrentIndex, nullopt when there is none.
  virtual std::optional<TLyricTrack> CurrentLyricTrack() const = 0;
  virtual std::string LyricFolder() const = 0;
  // The online lyrics service; null when it could not be loaded.
  virtual TLrcService* LyricsService() = 0;
  // The control bar's "0.5 s earlier / later": moves the lyric store's offset.
  virtual void ShiftLyricOffset(int32_t DeltaMs) = 0;
  // A text downloaded in the search dialog for Track: saved in the lyrics folder under
  // Track's title and singer, and loaded when Track is still the current entry. An empty
  // text changes nothing. Returns "" on success, else one line saying what failed.
  virtual std::string AcceptSearchedLyrics(const TLyricTrack& Track, const std::string& Text) = 0;
  // "Wrong lyrics" (control bar, tray menu): the lyrics shown for the current entry are
  // never shown for it again; the next candidate is looked up.
  virtual void RefuseShownLyrics() = 0;
  // "No lyrics for this song": the current entry is not looked up until lyrics are chosen
  // for it in the search dialog.
  virtual void MarkNoLyrics() = 0;
  // The control bar's "关闭歌词": the show-lyrics box is unticked without its handler.
  virtual void DesktopLyricsClosed() = 0;
  // The control bar's lock: the desktop lyrics locked and the setting saved with the rest.
  virtual void LockDesktopLyrics() = 0;
  // The control bar's "A-" / "A+": the text size Steps steps larger (or smaller), saved.
  virtual void StepLyricsSize(int32_t Steps) = 0;
  // The user dragged the lyrics window: its place is remembered for this screen layout.
  virtual void LyricsMoved() = 0;
  // The screens changed under the lyrics window and its place is not theirs: it goes where a
  // start on these screens would put it.
  virtual void LyricsPlaceLost() = 0;

protected:
  ~ILyricsHost() = default;
};

}  // namespace vemro
