#pragma once
// What the controller asks of the main window. The window binds its list to the
// controller's TPlaylistModel and calls the controller's handlers (TogglePlay,
// SetVolume, ...) in return. Questions to the user (the message pop-up, the choosers)
// never wait: the controller asks and goes on in the callback, which the view calls
// exactly once, on the UI thread, possibly after the list has changed.

#include "audio/AudioEngine.h"
#include "lyrics/FollowedLyrics.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemro {

enum class TPlayButtonImage { Play = 0, Pause = 1 };

// The entry that plays, as the windows and the desktop's media controls show it.
struct TNowPlaying {
  uint64_t EntryId = 0;  // names the list entry for as long as it is in the list
  std::string Title;
  std::string Artist;
  std::string Path;
  int32_t LengthMs = 0;
  bool operator==(const TNowPlaying&) const = default;
};

class IMainView {
public:
  using TMessageAnswer = std::function<void(bool Yes)>;
  using TFilesChosen = std::function<void(std::vector<std::string> Files)>;  // empty: cancelled
  using TFolderChosen = std::function<void(std::optional<std::string> Folder)>;

  virtual ~IMainView() = default;

  virtual void SetTitleLine(const std::string& Text) = 0;
  virtual void SetPlayButtonImage(TPlayButtonImage Image) = 0;
  // Every engine state change (TEngineState::Stopped ... TEngineState::OpenFailed).
  virtual void SetEngineState(TEngineState State) = 0;
  virtual void SetNowPlaying(const TNowPlaying& Entry) = 0;
  virtual void SetProgressMax(int32_t LengthMs) = 0;
  // The playing position, every periodic tick; the bar shows it only while it is visible.
  virtual void SetProgressValue(int32_t PositionMs) = 0;
  // The position jumped: a seek, not the music moving on.
  virtual void Seeked(int32_t PositionMs) = 0;
  virtual void SetPlayModeIndex(int32_t Index) = 0;
  virtual void SetEqualizerPresets(const std::vector<std::string>& Names, int32_t Selected) = 0;
  virtual void SetAutoRunChecked(bool Checked) = 0;
  virtual void SetShowLrcChecked(bool Checked) = 0;
  virtual void SetLyricsLockChecked(bool Checked) = 0;
  virtual void SetHideLyricsWhenPausedChecked(bool Checked) = 0;
  // The chosen TSecondLine, as its number.
  virtual void SetLyricsSecondLine(int32_t Look) = 0;
  // The chosen TLyricFill, as its number.
  virtual void SetLyricsFill(int32_t Fill) = 0;
  // The "lyrics for" choices there are, the one in force marked.
  virtual void SetLyricsForChoices(const std::vector<TLyricsForChoice>& Choices) = 0;
  virtual void SetVolumeSlider(int32_t Value) = 0;  // 0..100
  virtual void SetLyricFolderText(const std::string& Text) = 0;
  virtual void SetMusicFolderText(const std::string& Text) = 0;
  // The LRC text loaded for the playing entry ("" while there is none).
  virtual void SetLyricsText(const std::string& LrcText) = 0;
  // The list view, or the hint to add files in its place.
  virtual void SetListVisible(bool Visible) = 0;
  // The modal yes/no pop-up with Text.
  virtual void AskMessage(const std::string& Text, TMessageAnswer Answered) = 0;
  // The open dialog, several files at a time.
  virtual void ChooseFiles(const std::string& Filter, TFilesChosen Chosen) = 0;
  // The folder browser, starting at Start.
  virtual void ChooseFolder(const std::string& Title, const std::string& Start,
                            TFolderChosen Chosen) = 0;
  // The list row at Index has just been removed and fades out over DurationMs; Done
  // follows on the UI thread once it is gone.
  virtual void FadeOutItem(int32_t Index, int32_t DurationMs, std::function<void()> Done) = 0;
};

}  // namespace vemro
