/*
 * Reads and writes the player's settings in the XML file of the data folder through TXmlConfig.
 * ReadSettings opens the file once, moving a broken one aside, and turns each key into a checked
 * value with a default. It also applies the autostart choice. SaveSettings, SaveOneKey and its
 * three wrappers open the file anew on each call, change only their own keys and save, so any key
 * they do not write keeps the value the file holds. WriteSettingsKeys is the single list of saved
 * keys, shared with TSettingsImage, which keeps an in-memory copy to give the same bytes without
 * writing the disk. The lyrics enums are stored as names through arrays indexed by their values.
 */
#include "app/Settings.h"

#include "base/Log.h"
#include "base/Process.h"
#include "base/SafeFiles.h"
#include "base/UserFolders.h"
#include "lyrics/FollowedLyrics.h"
#include "storage/XmlConfig.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace vemro {
namespace {

constexpr const char* RootName = "MainConfig";
// The order must follow the enum values, since WriteSettingsKeys indexes by the value and
// ToSecondLine turns the index back into one.
constexpr const char* kSecondLineNames[] = {"same", "smaller", "hidden"};  // by TSecondLine
constexpr const char* kFillNames[] = {"auto", "word", "line", "off"};      // by TLyricFill
const std::vector<std::string> kPlaceAttributes = {"Screens", "X", "Bottom"};

// A decimal 32-bit integer, a sign allowed, as the store reads its integers.
std::optional<int32_t> ToInteger(const std::string& Text) {
  // A leading '+' is accepted only before a digit. For "+12", First skips the sign and 12 is read;
  // for "+", "+-3" or "-+3", from_chars meets a sign it rejects and the result is nullopt.
  const bool Plus = Text.size() > 1 && Text[0] == '+' && Text[1] >= '0' && Text[1] <= '9';
  const char* First = Text.data() + (Plus ? 1 : 0);
  const char* Last = Text.data() + Text.size();
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  // This rejects an empty text (First == Last), trailing characters ("12px") and values outside
  // int32_t, where from_chars reports result_out_of_range.
  if (Error != std::errc() || End != Last || First == Last) return std::nullopt;
  return Value;
}

// The remembered places; an entry that does not read as one is left out.
std::vector<TLyricsPlace> ReadLyricsPlaces(const TXmlConfig& Config) {
  std::vector<TLyricsPlace> Places;
  // Each row holds the three attributes in the order of kPlaceAttributes: Screens, X, Bottom.
  for (const auto& Row : Config.ReadRows("Window", "LYRICSPLACE", kPlaceAttributes)) {
    const auto X = ToInteger(Row[1]), Bottom = ToInteger(Row[2]);
    // Once kRememberedLyricsPlaces entries are kept, every later row is skipped.
    if (Row[0].empty() || !X || !Bottom || Places.size() == kRememberedLyricsPlaces) continue;
    // For a duplicate Screens value, the first row read wins, so with rows ("A",1,2) and ("A",5,6)
    // only X 1 is kept.
    if (std::none_of(Places.begin(), Places.end(),
                     [&](const TLyricsPlace& Place) { return Place.Screens == Row[0]; }))
      Places.push_back({Row[0], *X, *Bottom});
  }
  return Places;
}

void WriteLyricsPlaces(TXmlConfig& Config, const std::vector<TLyricsPlace>& Places) {
  std::vector<std::vector<std::string>> Rows;
  for (const TLyricsPlace& Place : Places)
    Rows.push_back({Place.Screens, std::to_string(Place.X), std::to_string(Place.Bottom)});
  // This goes through the whole list on every save, so a place dropped from Places is no longer in
  // the file.
  Config.WriteRows("Window", "LYRICSPLACE", kPlaceAttributes, Rows);
}

// A file that is not well-formed is moved aside and a fresh document started, so that the
// user's file is kept and the program goes on. When it cannot be moved the error stands,
// since saving over it would lose it.
std::unique_ptr<TXmlConfig> OpenConfig(const std::string& DataFolder, std::string* MovedAsideTo) {
  const std::string File = ConfigFileName(DataFolder);
  try {
    return std::make_unique<TXmlConfig>(File, RootName);
  } catch (const TXmlParseError&) {
    const std::string Aside = MoveAsideBroken(File);
    // The parse error goes to the caller. ReadSettings catches it and falls back to an unnamed
    // in-memory document.
    if (Aside.empty()) throw;
    if (MovedAsideTo) *MovedAsideTo = Aside;
    // The same name is opened again, which now names no file, because the broken one has been
    // moved.
    return std::make_unique<TXmlConfig>(File, RootName);
  }
}

std::string ExistingFolderOr(const std::string& Configured, const std::string& Fallback) {
  std::error_code Error;
  // The error_code overload makes a path that is missing or unreadable return false rather than
  // throw.
  if (std::filesystem::is_directory(Configured, Error)) return Configured;
  EnsureFolder(Fallback);
  return Fallback;
}

TPlayMode ToPlayMode(int32_t Pattern) {
  // Stored values outside 0..2 fall back to Sequential, so a PATTERN of 5 plays in sequence.
  return Pattern >= 0 && Pattern <= 2 ? static_cast<TPlayMode>(Pattern) : TPlayMode::Sequential;
}

void SaveOneKey(const std::string& DataFolder, const std::string& Path, const std::string& Value,
                const std::string& Attribute = "PATH") {
  // The file is read fresh, so the other keys are saved as they stand on disk.
  const auto Config = OpenConfig(DataFolder, nullptr);
  Config->WriteString(Path, Attribute, Value);
  Config->Save();
}

// The keys of the settings save, in their order.
void WriteSettingsKeys(TXmlConfig& Config, const TSettings& Settings) {
  Config.WriteInteger("Window/Volume", "Value", Settings.Volume);
  Config.WriteString("Window/PLIST", "PATH", Settings.PlaylistPath);
  Config.WriteInteger("Window/PLAY", "PATTERN", static_cast<int32_t>(Settings.PlayMode));
  Config.WriteBool("Window/DESKTOPLRC", "SHOW", Settings.ShowDesktopLrc);
  Config.WriteBool("Window/AUTORUN", "Value", Settings.AutoRun);
  // RUNJM and SKIN are always written as constants, whatever TSettings holds.
  Config.WriteBool("Window/RUNJM", "Value", false);
  Config.WriteInteger("Window/EQ", "ID", Settings.EqPresetId);
  Config.WriteString("Window/SKIN", "NAME", "");
  Config.WriteBool("Window/LYRICSLOCK", "Value", Settings.LyricsLocked);
  Config.WriteInteger("Window/LYRICSSIZE", "Value", Settings.LyricsTextSize);
  Config.WriteString("Window/LYRICSSECONDLINE", "Value",
                     kSecondLineNames[static_cast<int>(Settings.LyricsSecondLine)]);
  Config.WriteBool("Window/LYRICSHIDEPAUSED", "Value", Settings.HideLyricsWhenPaused);
  Config.WriteString("Window/LYRICSFILL", "Value",
                     kFillNames[static_cast<int>(Settings.LyricsFill)]);
  // LRC, MUSIC, ONLINELRC and LYRICSFOR are never written here.
  WriteLyricsPlaces(Config, Settings.LyricsPlaces);
}

TSecondLine ToSecondLine(const std::string& Name) {
  for (size_t K = 0; K < std::size(kSecondLineNames); ++K)
    if (Name == kSecondLineNames[K]) return static_cast<TSecondLine>(K);
  // An unknown or empty name gives the same default as TSettings, so a missing key reads as
  // Smaller.
  return TSecondLine::Smaller;
}

TLyricFill ToFill(const std::string& Name) {
  for (size_t K = 0; K < std::size(kFillNames); ++K)
    if (Name == kFillNames[K]) return static_cast<TLyricFill>(K);
  return TLyricFill::Auto;
}

}  // namespace

int32_t TLyricsSizes::Stepped(int32_t Size, int32_t Steps) {
  const int32_t OnScale =
      Smallest + (std::clamp(Size, Smallest, Largest) - Smallest + Step / 2) / Step * Step;
  // Steps then moves along the scale and is clamped again. From 32, +1 gives 36; from 72, +1 stays
  // 72.
  return std::clamp(OnScale + Steps * Step, Smallest, Largest);
}

std::string GetDataFolder() { return DocumentsFolder() + "vemro/"; }

std::string ConfigFileName(const std::string& DataFolder) { return DataFolder + "Vemro.xml"; }

TSettings ReadSettings(const std::string& DataFolder, std::string* MovedAsideTo) {
  std::unique_ptr<TXmlConfig> Config;
  try {
    Config = OpenConfig(DataFolder, MovedAsideTo);
  } catch (const TXmlParseError& Error) {
    LogError(
        std::string("the settings file cannot be read nor moved aside; the defaults are used: ") +
        Error.what());
    // The empty file name gives a document holding no keys, so every read below returns its
    // default.
    Config = std::make_unique<TXmlConfig>("", RootName);
  }
  TSettings S;
  S.PlayMode = ToPlayMode(Config->ReadInteger("Window/PLAY", "PATTERN", 0));
  // The default has no trailing slash and the fallback has one. A fresh run whose "lrc" folder
  // already exists keeps DataFolder + "lrc"; otherwise EnsureFolder is called on DataFolder +
  // "lrc/".
  S.LyricFolder = ExistingFolderOr(Config->ReadString("Window/LRC", "PATH", DataFolder + "lrc"),
                                   DataFolder + "lrc/");
  S.MusicFolder = ExistingFolderOr(Config->ReadString("Window/MUSIC", "PATH", DataFolder + "music"),
                                   DataFolder + "music/");
  S.PlaylistPath = Config->ReadString("Window/PLIST", "PATH", DataFolder + "Default.pls");
  std::error_code Error;
  // A missing play-list falls back to Default.pls even when that file does not exist either.
  if (!std::filesystem::is_regular_file(S.PlaylistPath, Error))
    S.PlaylistPath = DataFolder + "Default.pls";
  S.EqPresetId = Config->ReadInteger("Window/EQ", "ID", 0);
  // Off unless the user ticked it; a saved "on" rewrites the entry at every start and a saved
  // "off" removes one written before.
  S.AutoRun = Config->ReadBool("Window/AUTORUN", "Value", false);
  // The second read uses the default true, so it returns false only when the key is present and
  // saved off. An absent key therefore leaves the autostart entry alone.
  if (S.AutoRun || !Config->ReadBool("Window/AUTORUN", "Value", true)) SetAutoRun(S.AutoRun);
  S.ShowDesktopLrc = Config->ReadBool("Window/DESKTOPLRC", "SHOW", true);
  // A stored 150 becomes 100 and -5 becomes 0.
  S.Volume = std::clamp(Config->ReadInteger("Window/Volume", "Value", 65), 0, 100);
  S.OnlineLyrics = Config->ReadBool("Window/ONLINELRC", "Value", true);
  S.LyricsFor = SoundLyricsFor(Config->ReadString("Window/LYRICSFOR", "Value", kLyricsForVemro));
  S.LyricsLocked = Config->ReadBool("Window/LYRICSLOCK", "Value", false);
  // The stored size is put on the scale, so a stored 30 becomes 32.
  S.LyricsTextSize = TLyricsSizes::Stepped(Config->ReadInteger("Window/LYRICSSIZE", "Value", 28));
  S.LyricsSecondLine = ToSecondLine(Config->ReadString("Window/LYRICSSECONDLINE", "Value", ""));
  S.HideLyricsWhenPaused = Config->ReadBool("Window/LYRICSHIDEPAUSED", "Value", false);
  S.LyricsFill = ToFill(Config->ReadString("Window/LYRICSFILL", "Value", ""));
  S.LyricsPlaces = ReadLyricsPlaces(*Config);
  return S;
}

void SaveSettings(const std::string& DataFolder, const TSettings& Settings) {
  const auto Config = OpenConfig(DataFolder, nullptr);
  WriteSettingsKeys(*Config, Settings);
  Config->Save();
}

TSettingsImage::TSettingsImage(std::string DataFolder) : FDataFolder(std::move(DataFolder)) {
  Reload();
}

TSettingsImage::~TSettingsImage() = default;

std::string TSettingsImage::Bytes(const TSettings& Settings) {
  // The keys overwrite those written by earlier calls, so the copy follows the latest settings.
  // Keys not written here keep the values last read by Reload.
  WriteSettingsKeys(*FConfig, Settings);
  FConfig->DiscardChanges();  // never written by going away
  return FConfig->Bytes();
}

void TSettingsImage::Reload() {
  try {
    // Unlike OpenConfig, this never moves a broken file aside. That is left to ReadSettings.
    FConfig = std::make_unique<TXmlConfig>(ConfigFileName(FDataFolder), RootName);
  } catch (const TXmlParseError&) {
    // A broken file is never written back by a crash: the copy starts afresh.
    FConfig = std::make_unique<TXmlConfig>("", RootName);
  }
  // The freshly read document is marked unchanged as well, as in Bytes.
  FConfig->DiscardChanges();
}

void SaveLyricFolder(const std::string& DataFolder, const std::string& Folder) {
  SaveOneKey(DataFolder, "Window/LRC", Folder);
}

void SaveMusicFolder(const std::string& DataFolder, const std::string& Folder) {
  SaveOneKey(DataFolder, "Window/MUSIC", Folder);
}

void SaveLyricsFor(const std::string& DataFolder, const std::string& Value) {
  // SoundLyricsFor is applied before writing, so the saved value is the same form ReadSettings
  // gives back.
  SaveOneKey(DataFolder, "Window/LYRICSFOR", SoundLyricsFor(Value), "Value");
}

}  // namespace vemro
