#pragma once
// The player's settings: the keys of the main configuration file DataFolder + "Vemro.xml"
// (root "MainConfig", every key on an element below "Window"), read once at start and
// written by the settings save and the two folder pickers.

#include "lyrics/LyricsPlace.h"
#include "lyrics/LyricsUiInterfaces.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemro {

enum class TPlayMode : int32_t { Sequential = 0, RepeatList = 1, RepeatOne = 2 };

// What the player holds of its configuration. Defaults are those of a first run, except the
// folders, which ReadSettings fills in.
struct TSettings {
  TPlayMode PlayMode = TPlayMode::Sequential;  // Window/PLAY PATTERN, 0..2
  std::string LyricFolder;                     // Window/LRC PATH; written only by SaveLyricFolder
  std::string MusicFolder;                     // Window/MUSIC PATH; written only by SaveMusicFolder
  std::string PlaylistPath;                    // Window/PLIST PATH
  int32_t EqPresetId = 0;                      // Window/EQ ID
  bool AutoRun = false;                        // Window/AUTORUN Value
  bool ShowDesktopLrc = true;                  // Window/DESKTOPLRC SHOW
  int32_t Volume = 65;                         // Window/Volume Value, 0..100
  // Window/ONLINELRC Value: 0 keeps lyrics off the network. Read only: the settings save
  // leaves the user's value as it is in the file.
  bool OnlineLyrics = true;
  // Window/LYRICSFOR Value: whose music the desktop lyrics follow, "vemro", "auto" or another
  // MPRIS player's bus name (SoundLyricsFor); written only by SaveLyricsFor.
  std::string LyricsFor = "vemro";
  // Window/LYRICSLOCK Value: the desktop lyrics take no input at all.
  bool LyricsLocked = false;
  // Window/LYRICSSIZE Value: the desktop lyrics' text size in pixels, one of
  // kLyricsSizes; the window's height follows it.
  int32_t LyricsTextSize = 28;
  // Window/LYRICSSECONDLINE Value: "same", "smaller" or "hidden".
  TSecondLine LyricsSecondLine = TSecondLine::Smaller;
  // Window/LYRICSHIDEPAUSED Value: the desktop lyrics shown only while a song plays.
  bool HideLyricsWhenPaused = false;
  // Window/LYRICSFILL Value: the karaoke fill, "auto", "word", "line" or "off".
  TLyricFill LyricsFill = TLyricFill::Auto;
  // Window/LYRICSPLACE Screens X Bottom, one element per screen layout, the most recent
  // first: where the user put the desktop lyrics. None: the window's place of old.
  std::vector<TLyricsPlace> LyricsPlaces;
};

struct TLyricsSizes {
  static constexpr int32_t Smallest = 16, Largest = 72, Step = 4;
  // Size moved by Steps, or Size put on the scale: within the range, on a step.
  static int32_t Stepped(int32_t Size, int32_t Steps = 0);
};

// The user's documents folder + "vemro/".
std::string GetDataFolder();
// DataFolder + "Vemro.xml".
std::string ConfigFileName(const std::string& DataFolder);

// The reading at start. A lyric or music folder that does not exist is replaced by
// DataFolder + "lrc/" or "music/", which is created; a play-list file that does not exist by
// DataFolder + "Default.pls". Writes the autostart entry when AutoRun is on, removes it when
// AutoRun is saved off. A configuration
// file that is not well-formed is moved aside (its name then goes to MovedAsideTo) and the
// defaults are used. Never throws for the file's sake.
TSettings ReadSettings(const std::string& DataFolder, std::string* MovedAsideTo = nullptr);

// The settings save: Volume, PLIST, PLAY, DESKTOPLRC, AUTORUN, RUNJM (always "0"), EQ,
// SKIN (always "") and then the desktop lyrics' own keys (LYRICSLOCK, LYRICSSIZE, LYRICSSECONDLINE,
// LYRICSHIDEPAUSED, LYRICSFILL, LYRICSPLACE) in that order; the folders are left as they are in the
// file. Throws TXmlSaveError when the file cannot be written (the old one stays).
void SaveSettings(const std::string& DataFolder, const TSettings& Settings);

// The settings file as it was last read or written, held in memory: the bytes a crash
// writes back follow every change of the settings without touching the disk.
class TSettingsImage {
public:
  explicit TSettingsImage(std::string DataFolder);
  ~TSettingsImage();
  // What SaveSettings would write now. Throws TXmlError.
  std::string Bytes(const TSettings& Settings);
  // Reads the file again, after something wrote it.
  void Reload();

private:
  std::string FDataFolder;
  std::unique_ptr<class TXmlConfig> FConfig;
};

// The folder pickers' writes of their one key. Throw TXmlSaveError as SaveSettings.
void SaveLyricFolder(const std::string& DataFolder, const std::string& Folder);
void SaveMusicFolder(const std::string& DataFolder, const std::string& Folder);
// The "lyrics for" choice, written alone when the user makes it. Throws as SaveSettings.
void SaveLyricsFor(const std::string& DataFolder, const std::string& Value);

}  // namespace vemro
