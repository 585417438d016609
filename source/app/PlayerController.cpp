/*
 * Ties the main window, the desktop lyrics window, the audio engine and the playlist together.
 * Construction reads the settings and then builds the lyric services, engine, presets, plugins and
 * retry timer, and loads the playlist last. Engine notifications are reposted to the UI thread and
 * dropped once the weak pointer to FLifetime has expired. Commands from the start arguments, the
 * command record and the view pass through RunOrDefer, which queues them while a deleted row fades
 * and replays them in FinishDelete. Settings changes update FSettings, the view and a crash copy,
 * and network songs stream into a temp file that is linked under a final name once complete.
 */
#include "app/PlayerController.h"

#include "Version.h"
#include "app/FailureHandoff.h"
#include "app/SongFiles.h"
#include "app/Translation.h"
#include "app/UpdateHandoff.h"
#include "base/Log.h"
#include "base/Process.h"
#include "base/SafeFiles.h"
#include "base/StringUtils.h"
#include "base/TextEncoding.h"
#include "base/UserFolders.h"
#include "storage/PlaylistFile.h"
#include "storage/PlaylistSaver.h"
#include "storage/XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// Delay of FFailedOpenTimer: after a failed open, RetryFailedOpen moves on this many milliseconds
// later.
constexpr int32_t kLanErrIntervalMs = 1000;
// How long a deleted row fades in the view; FFading stays set until that fade reports back.
constexpr int32_t kFadeMs = 400;
// The pace of the periodic work (progress, lyric line, trim); the engine ticks at it, as
// nothing here needs its finer 50 ms steps and every tick wakes the UI thread.
constexpr int32_t kPeriodMs = 500;
// The caption is first cut to this many characters and then to kDownloadNameBytes bytes.
constexpr size_t kDownloadNameChars = 100;
// Highest "(N)" suffix tried. If every name up to "(10000)" exists, the last one is kept and the
// later link to it fails.
constexpr int32_t kMaxNameNumber = 10000;
// Room for "(10000).mp3" within the file system's 255 bytes of a name.
constexpr size_t kDownloadNameBytes = 255 - 11;

// The names of the presets effect.dat ships with, translated where they are shown (the file
// keeps them); a preset the user added keeps its name even where it matches another text.
constexpr const char* kShippedPresetNames[] = {
    QT_TRANSLATE_NOOP("vemro", "默认"),   QT_TRANSLATE_NOOP("vemro", "流行"),
    QT_TRANSLATE_NOOP("vemro", "摇滚"),   QT_TRANSLATE_NOOP("vemro", "爵士"),
    QT_TRANSLATE_NOOP("vemro", "古典"),   QT_TRANSLATE_NOOP("vemro", "舞曲"),
    QT_TRANSLATE_NOOP("vemro", "重低音"), QT_TRANSLATE_NOOP("vemro", "人声"),
    QT_TRANSLATE_NOOP("vemro", "柔和"),   QT_TRANSLATE_NOOP("vemro", "电子"),
    QT_TRANSLATE_NOOP("vemro", "现场")};

// Takes the names by value and replaces each one equal to a shipped name with its UiText
// translation. Count and order stay as loaded, so a position in the shown list is the same
// position in the presets.
std::vector<std::string> ShownPresetNames(std::vector<std::string> Names) {
  for (std::string& Name : Names)
    if (std::find_if(std::begin(kShippedPresetNames), std::end(kShippedPresetNames),
                     [&Name](const char* Shipped) { return Name == Shipped; }) !=
        std::end(kShippedPresetNames))
      Name = UiText(Name).toStdString();
  // Returned with every entry in its place; names the user added pass through untouched.
  return Names;
}

// Translated on each call; it fills the lyric line and the lyric store before any song has lyrics.
std::string ShownSlogan() {
  return UiText(QT_TRANSLATE_NOOP("vemro", "Vemro 不一样的音乐体验")).toStdString();
}

}  // namespace

// The file a network song is written to while it streams, tied to the entry it is for.
struct TPlayerController::TDownload {
  // The single fixed partial file in the music folder. Every download writes here, so only the one
  // download in FDownload can exist at a time.
  std::string Temp;
  // Final name, picked as unused when the download is prepared; the finished temp file is linked
  // to it.
  std::string Target;
  // An id rather than an index, so the entry is still found after rows are deleted or moved while
  // the song streams.
  uint64_t EntryId = 0;
  // Opened on the first block, not when the download is prepared.
  std::ofstream File;
  int64_t Total = -1;      // the song's size, known once its open has ended; 0 endless
  int64_t Done = 0;        // bytes written
  bool Ended = false;      // the last block has arrived
  bool Discarded = false;  // an endless stream: nothing goes to disk

  // A download given up half way (the next song started) leaves no partial file.
  ~TDownload() {
    // Only an opened file has left anything on disk that belongs to this download.
    if (!File.is_open()) return;
    File.close();
    std::error_code Ignored;
    // The error_code overload keeps a missing file or a failed removal from throwing out of a
    // destructor.
    fs::remove(Temp, Ignored);
  }
};

// Stores the four collaborators by reference; they must outlive the controller.
TPlayerController::TPlayerController(IDispatcher& Dispatcher, IMainView& View,
                                     IDesktopLyrics& DesktopLyrics, TCommandRecord& Record,
                                     const TStartup& Startup)
    : FDispatcher(Dispatcher), FView(View), FDesktopLyrics(DesktopLyrics), FRecord(Record) {
  // All setup runs in FormCreate, in the order its parts depend on each other.
  FormCreate(Startup);
}

// Order matters here: settings are read before the lyrics window and the engine use them,
// FLyricsService exists before FFollowedLyrics and FLyricSync, and the engine exists before the
// presets. The playlist is loaded last.
void TPlayerController::FormCreate(const TStartup& Startup) {
  // Handled as a later start's commands are, but without the record, which a later start
  // may be filling in the meantime.
  for (const TCommand& Command : CommandsFromArguments(Startup.Args))
    FDispatcher.Post([this, Command, Alive = std::weak_ptr<int>(FLifetime)] {
      if (!Alive.expired()) RunOrDefer(Command);
    });
  FExeFolder = Startup.ExeFolder;
  FDataFolder = GetDataFolder();
  // The data folder must exist before the settings are read from it.
  EnsureFolder(FDataFolder);
  // Created early because both FFollowedLyrics and FLyricSync hold a reference to it.
  FLyricsService = std::make_unique<TLrcService>(FExeFolder);
  ReadSettingsIntoControls();
  // Built after the settings are read and before FLyricSync, which writes into its own line.
  FFollowedLyrics = std::make_unique<TFollowedLyrics>(FDispatcher, *FLyricsService, FDesktopLyrics,
                                                      static_cast<ILyricPlayer&>(*this));
  FFollowedLyrics->OwnLine().ShowLine(ShownSlogan());
  FFollowedLyrics->OnShownPlaying([this] { FollowPlaybackWithLyrics(); });
  // Called again from FollowPlayers once the followed players are known.
  RefreshLyricsForChoices();
  FDesktopLyrics.SetLocked(FSettings.LyricsLocked);
  FDesktopLyrics.SetTextSize(FSettings.LyricsTextSize);
  FDesktopLyrics.SetSecondLine(FSettings.LyricsSecondLine);
  FDesktopLyrics.SetFill(FSettings.LyricsFill);
  FDesktopLyrics.PlaceFrom(FSettings.LyricsPlaces);
  // Hidden while paused: nothing plays yet.
  if (FSettings.ShowDesktopLrc && !FSettings.HideLyricsWhenPaused)
    FDesktopLyrics.SetLyricsShown(true);

  // The engine is created only after the lyrics window is set up, so its first state changes find
  // FFollowedLyrics ready.
  FEngine = std::make_unique<TAudioEngine>(FDispatcher, FExeFolder);
  const std::weak_ptr<int> Alive = FLifetime;
  // Notifications from engine threads are carried over to the UI thread.
  auto OnUiThread = [this, Alive](std::function<void()> Task) {
    // On the UI thread the task runs at once, so its order relative to other UI work is kept; from
    // another thread it is posted and skipped if the controller has died meanwhile.
    if (FDispatcher.IsUiThread()) Task();
    else
      FDispatcher.Post([Alive, Task = std::move(Task)] {
        if (!Alive.expired()) Task();
      });
  };
  FEngine->OnStateChange = [this, OnUiThread](TEngineState State) {
    OnUiThread([this, State] { EngineStateChanged(State); });
  };
  FEngine->OnTrackEnd = [this, OnUiThread](TEngineState) {
    OnUiThread([this] { EngineTrackEnded(); });
  };
  FEngine->OnTick = [this](TEngineState, int32_t, int32_t PositionMs, const TAuxData&,
                           const TWaveData&) { EngineTick(PositionMs); };
  FEngine->SetWaveWanted(false);  // nothing here draws the sound
  FEngine->SetTickInterval(kPeriodMs);
  FEngine->OnError = [this](TEngineState Code, int32_t Detail) { EngineError(Code, Detail); };
  // The bytes are copied into a string because the posted task may run after this callback has
  // returned. A null buffer marks the end of the stream and arrives as Finished with an empty
  // block.
  FEngine->OnDownload = [this, OnUiThread](const void* Buffer, uint32_t Length, void*) {
    std::string Block =
        Buffer ? std::string(static_cast<const char*>(Buffer), Length) : std::string();
    OnUiThread([this, Block = std::move(Block), Finished = Buffer == nullptr] {
      EngineDownload(Block, Finished);
    });
  };
  // The volume was clamped to 0..100 when the settings were read.
  FEngine->SetVolume(static_cast<float>(FSettings.Volume));
  // Needs the engine, whose gains the presets set.
  FPresets = std::make_unique<TEqualizerPresets>(*FEngine, FExeFolder + "effect.dat");
  // The saved preset id is passed so the view can mark it.
  FView.SetEqualizerPresets(ShownPresetNames(FPresets->LoadEqualizerPresets()),
                            FSettings.EqPresetId);

  // The slogan is the text the store holds until a song's lyrics load.
  FLyrics = std::make_unique<TLyricStore>(ShownSlogan());
  ILyricPlayer& Player = *this;
  // Lyric lines are written through FFollowedLyrics' own line, so Vemro's lyrics and a followed
  // player's lyrics share one window.
  FLyricSync = std::make_unique<TLyricSync>(FDispatcher, *FLyricsService, *FLyrics,
                                            FFollowedLyrics->OwnLine(), Player,
                                            FDataFolder + kLyricChoicesFile);
  FPlugins = std::make_unique<TPluginHost>(FExeFolder + "plugins");
  // Turned on by EngineError and turned off again by RetryFailedOpen, so each failure leads to one
  // retry.
  FFailedOpenTimer = FDispatcher.CreateTimer();
  FFailedOpenTimer->SetInterval(kLanErrIntervalMs);
  FFailedOpenTimer->SetHandler([this] { RetryFailedOpen(); });

  // The path comes from FSettings, so this needs ReadSettingsIntoControls to have run.
  LoadPlaylist();
  ShowListOrHint();
}

// Clears leftover save files from every folder this program writes to.
void TPlayerController::RemoveStaleSaveFiles() const {
  // A bare file name has an empty parent path, so a path like "list.xml" adds no folder and is
  // skipped below.
  const std::string PlaylistFolder =
      std::filesystem::path(FSettings.PlaylistPath).parent_path().string();
  for (const std::string& Folder :
       {FDataFolder, PlaylistFolder, FSettings.LyricFolder, FSettings.MusicFolder})
    if (!Folder.empty()) RemoveStaleSaves(Folder);
}

void TPlayerController::ReadSettingsIntoControls() {
  std::string Aside;
  // ReadSettings returns the path of a broken file it moved aside in Aside; an empty Aside means
  // the file was read.
  FSettings = ReadSettings(FDataFolder, &Aside);
  if (!Aside.empty())
    LogWarning("the settings file could not be read; it was moved aside to " + Aside +
               " and the defaults are used");
  FView.SetPlayModeIndex(static_cast<int32_t>(FSettings.PlayMode));
  FView.SetLyricFolderText(FSettings.LyricFolder);
  FView.SetMusicFolderText(FSettings.MusicFolder);
  FView.SetAutoRunChecked(FSettings.AutoRun);
  FView.SetShowLrcChecked(FSettings.ShowDesktopLrc);
  FView.SetLyricsLockChecked(FSettings.LyricsLocked);
  FView.SetLyricsSecondLine(static_cast<int32_t>(FSettings.LyricsSecondLine));
  FView.SetLyricsFill(static_cast<int32_t>(FSettings.LyricsFill));
  FView.SetHideLyricsWhenPausedChecked(FSettings.HideLyricsWhenPaused);
  // Clamped before it is shown or used, e.g. 130 becomes 100 and -5 becomes 0.
  FSettings.Volume = std::clamp(FSettings.Volume, 0, 100);
  FView.SetVolumeSlider(FSettings.Volume);
  FSettingsImage = std::make_unique<TSettingsImage>(FDataFolder);
  // Needs FSettingsImage, which is created on the line above.
  KeepSettingsCrashCopy();
  RemoveStaleSaveFiles();
  // The path is captured by value, so every crash copy of the playlist goes to the path known at
  // this point.
  FPlaylistSaver =
      std::make_unique<TPlaylistSaver>(FSettings.PlaylistPath, "DefaultList",
                                       [Path = FSettings.PlaylistPath](const std::string& Bytes) {
                                         SetCrashCopy(TCrashFile::Playlist, Path, Bytes);
                                       });
}

// Called after each settings change that is not written to the settings file at once, so the crash
// copy follows FSettings.
void TPlayerController::KeepSettingsCrashCopy() {
  try {
    SetCrashCopy(TCrashFile::Settings, ConfigFileName(FDataFolder),
                 FSettingsImage->Bytes(FSettings));
  } catch (const TXmlError& Error) {
    // The copy from before stays; the next change tries again.
    LogDebug(std::string("settings crash copy not refreshed: ") + Error.what());
  }
}

// Members are reset in an explicit order: users of the engine or the lyric service go before what
// they refer to.
TPlayerController::~TPlayerController() {
  FFollowedLyrics.reset();  // no longer told of other players, before anything it asks goes
  // The download's destructor removes a half-written temp file.
  FDownload.reset();
  FUpdateCheck.reset();
  FPresets.reset();
  // Goes after FPresets, which holds a reference to it; IsPlaying checks FEngine for null because
  // its last state change comes during this reset.
  FEngine.reset();
  FPlugins.reset();
  FLyricSync.reset();
  FLyricsOnline.reset();  // its check runs in the service's code
  // Reset only after FLyricSync and FLyricsOnline, which refer to it.
  FLyricsService.reset();
  FLyrics.reset();
}

void TPlayerController::FormClose() {
  // Snapshots the current list for the writer before FlushPlaylist runs.
  SavePlaylist();
  FlushPlaylist();
  // Where the window system has put the lyrics by now: when a drag ends, a window manager
  // may not yet have reported the last move.
  if (FLyricsDragged) RememberLyricsPlace(FSettings.LyricsPlaces, FDesktopLyrics.Place());
  try {
    // Qualified so that the free function is called, not this class's SaveSettings member.
    vemro::SaveSettings(FDataFolder, FSettings);
  } catch (const TXmlSaveError& Error) {
    // The window closes regardless; the old settings file stays as it was.
    LogError(std::string("the settings were not saved: ") + Error.what());
  }
}

// Writes FSettings to disk and reloads FSettingsImage only after the write succeeded.
void TPlayerController::SaveSettings() {
  try {
    vemro::SaveSettings(FDataFolder, FSettings);
    FSettingsImage->Reload();
  } catch (const TXmlSaveError& Error) {
    // The old file stays; the settings in memory are still those shown.
    LogError(std::string("the settings were not saved: ") + Error.what());
  }
}

// ---- messages -------------------------------------------------------------------------

int32_t TPlayerController::HandleMessage(const TMessageFrame& Frame) {
  // A command record message always returns 0, but the record is read only when LParam is 1.
  if (Frame.Msg == kCommandRecordMessage) {
    if (Frame.LParam == 1) HandleCommandRecord();
    return 0;
  }
  // Any other message returns -1.
  if (Frame.Msg == kRemoteControlMessage) return RemoteControl(Frame.WParam, Frame.LParam);
  return -1;
}

// The record is cleared right after it is read, so a later start can write its next command into
// it.
void TPlayerController::HandleCommandRecord() {
  const TCommand Command = FRecord.Read();
  FRecord.Clear();
  RunOrDefer(Command);
}

void TPlayerController::RunOrDefer(const TCommand& Command) {
  // A command that would change the list while an item fades out waits for the fade.
  if (ListBusy()) FDeferred.push_back(Command);
  else RunCommand(Command);
}

// Only the add and play codes do anything; any other code is ignored.
void TPlayerController::RunCommand(const TCommand& Command) {
  switch (Command.Code) {
    case TCommandCode::PlayFile:
    case TCommandCode::AddFile: AddFileCommand(Command); break;
    case TCommandCode::PlayNetList:
    case TCommandCode::AddNetList: AddNetListCommand(Command); break;
    default: break;
  }
}

void TPlayerController::AddFileCommand(const TCommand& Command) {
  // An empty text names no file; an entry without a path could never play.
  if (Command.Text.empty()) return;
  // A folder stands for its playable files; the first of them is the one that plays.
  const std::vector<std::string> Files = PlayableFiles(Command.Text, FEngine->FileFilter());
  // The index the first new entry will get. If nothing is added, e.g. a folder with no playable
  // files, Designates(First) is false and nothing starts.
  const int32_t First = FList.Count();
  try {
    for (const std::string& File : Files) AddTaggedFile(File);
    // Playback is not switched while the engine is still connecting.
    if (Command.Code == TCommandCode::PlayFile && Designates(First) &&
        FEngine->State() != TEngineState::Connecting) {
      FEngine->Stop();
      FCurrentIndex = First;
      FEngine->Play(FList.Entry(FCurrentIndex).Path);
    }
  } catch (const std::exception& Error) {
    // Saved below all the same.
    LogWarning("adding " + Command.Text + " stopped: " + Error.what());
  }
  SavePlaylist();
}

void TPlayerController::AddNetListCommand(const TCommand& Command) {
  try {
    const int32_t Before = FList.Count();
    // Set before the append, so it points at the first network entry once the entries are added.
    if (Command.Code == TCommandCode::PlayNetList) FCurrentIndex = Before;
    std::vector<TPlaylistItem> Entries;
    for (TNetListEntry& Entry : NetListEntries(Command.Text))
      Entries.push_back({"", std::move(Entry.Title), std::move(Entry.Artist),
                         FServerValues.MusicUrlPrefix + Entry.Path});
    // Appended in one step rather than entry by entry.
    FList.Append(std::move(Entries));
    if (Command.Code == TCommandCode::PlayNetList) {
      FEngine->Stop();
      // Plays only if at least one entry was added.
      if (Designates(Before)) FEngine->Play(FList.Entry(Before).Path);
    }
  } catch (const std::exception& Error) {
    // Saved below all the same.
    LogWarning(std::string("adding network songs stopped: ") + Error.what());
  }
  SavePlaylist();
}

// LParam must be 0; otherwise, or for an unknown WParam, the result is -1. Actions return 1, and
// queries return the entry count or the current index, which may be -1.
int32_t TPlayerController::RemoteControl(int32_t WParam, int32_t LParam) {
  if (LParam != 0) return -1;
  switch (static_cast<TRemoteControl>(WParam)) {
    case TRemoteControl::Ping: return 1;
    case TRemoteControl::TogglePlay: TogglePlay(); return 1;
    case TRemoteControl::PlayPrevious: PlayPrevious(); return 1;
    case TRemoteControl::PlayNext: PlayNext(); return 1;
    case TRemoteControl::EntryCount: return FList.Count();
    case TRemoteControl::CurrentEntry: return FCurrentIndex;
  }
  return -1;
}

// ---- the list -------------------------------------------------------------------------

void TPlayerController::AddTaggedFile(const std::string& FileName) {
  TTags Tags;
  FEngine->ReadTags(FileName, Tags);
  // A title that is blank after trimming falls back to a title made from the file name.
  const std::string Title = Trim(Tags.Title).empty() ? FileTitle(FileName) : Tags.Title;
  FList.AddListEntry(Title, Tags.Artist, FileName);
}

// Returns null for any index Designates rejects, e.g. -1 or one past the end.
const TPlaylistItem* TPlayerController::EntryAt(int32_t Index) const {
  return Designates(Index) ? &FList.Entry(Index) : nullptr;
}

// Reads the playlist file at start and sets aside a file that could not be read in full.
void TPlayerController::LoadPlaylist() {
  // A broken file never stops the start: what was read is kept, the file goes aside and
  // the next save writes a fresh one.
  bool Broken = false;
  std::vector<TPlaylistItem> Entries;
  try {
    // Opened in recover mode, so a damaged document can still yield the items before the damage,
    // with Recovered() set.
    TPlaylistFile File(FSettings.PlaylistPath, "DefaultList", TXmlOpen::Recover);
    Broken = File.Recovered();
    try {
      // A conversion error keeps the items loaded so far and only marks the file as broken.
      File.LoadItems("PlayerList");
    } catch (const TXmlConversionError&) {
      Broken = true;
    }
    Entries.reserve(static_cast<size_t>(File.Count()));
    for (int32_t I = 0; I < File.Count(); ++I)
      Entries.push_back({"", File.Items(I)->Title, File.Items(I)->Artist, File.Items(I)->Path});
  } catch (const TXmlParseError&) {
    Broken = true;
  }
  FList.Append(std::move(Entries));
  TrimWorkingSet();  // the parsed document was many times the size of the list it left
  if (!Broken) return;
  // MoveAsideBroken returns an empty path when the move failed.
  const std::string Aside = MoveAsideBroken(FSettings.PlaylistPath);
  LogWarning("the playlist " + FSettings.PlaylistPath + " could not be read whole; " +
             (Aside.empty() ? "it could not be moved aside" : "it was moved aside to " + Aside));
}

// Called after every change to the list, and also updates whether the list or the hint is shown.
void TPlayerController::SavePlaylist() {
  // A snapshot here; the writer thread turns it into the file, so that a long list never
  // holds up the window.
  std::vector<TPlaylistRecord> Snapshot;
  Snapshot.reserve(static_cast<size_t>(FList.Count()));
  for (int32_t I = 0; I < FList.Count(); ++I) {
    const auto& Item = FList.Entry(I);
    // Each entry keeps only title, artist and path; the two other fields get fixed values.
    Snapshot.push_back({Item.Title, Item.Artist, Item.Path, "0", 0});
  }
  FPlaylistSaver->Save(std::move(Snapshot));
  ShowListOrHint();
}

// The list is shown only when it has at least one entry.
void TPlayerController::ShowListOrHint() { FView.SetListVisible(FList.Count() > 0); }

void TPlayerController::AddFilesFromDialog() {
  // No dialog opens while the list is busy; AddChosenFiles checks ListBusy again when the answer
  // comes.
  if (ListBusy()) return;
  FView.ChooseFiles(FEngine->FileFilter(),
                    WhileAlive<std::vector<std::string>>(
                        [this](std::vector<std::string> Files) { AddChosenFiles(Files); }));
}

// Each path is expanded as in AddFileCommand: a folder becomes its playable files.
void TPlayerController::AddPaths(const std::vector<std::string>& Paths) {
  std::vector<std::string> Files;
  for (const std::string& Path : Paths)
    for (std::string& File : PlayableFiles(Path, FEngine->FileFilter()))
      Files.push_back(std::move(File));
  AddChosenFiles(Files);
}

// Goes the same way as a command from the start arguments, so it waits while a row fades out.
void TPlayerController::OpenPath(const std::string& Path) {
  RunOrDefer({TCommandCode::PlayFile, Path});
}

void TPlayerController::AddChosenFiles(const std::vector<std::string>& Files) {
  // The dialog was open while other things went on: the list may have changed meanwhile.
  if (Files.empty() || ListBusy()) return;
  // Only a list that was empty before starts playing.
  const bool WasEmpty = FList.Count() == 0;
  for (const std::string& File : Files) {
    try {
      AddTaggedFile(File);
    } catch (const std::exception& Error) {
      LogWarning("adding " + File + " stopped: " + Error.what());
      // Stops at the first failure; the files added before it are kept and saved below.
      break;
    }
  }
  SavePlaylist();
  // Example: an empty list gets three files, so entry 0 starts; a list that already had five
  // entries gets three more, and playback is left alone.
  if (WasEmpty && FList.Count() > 0) {
    FCurrentIndex = 0;
    FEngine->Stop();
    FEngine->Play(FList.Entry(0).Path);
  }
}

void TPlayerController::PlayRow(int32_t Row) {
  // Ignored while busy, for a row outside the list, or while the engine is still connecting.
  if (ListBusy() || !Designates(Row) || FEngine->State() == TEngineState::Connecting) return;
  FEngine->Stop();
  FCurrentIndex = Row;
  FEngine->Play(FList.Entry(FCurrentIndex).Path);
}

void TPlayerController::AskDeleteRow(int32_t Row) {
  if (ListBusy() || !Designates(Row)) return;
  // The pop-up stays open while other things go on: the answer goes to the entry that
  // was chosen, wherever it stands by then.
  FView.AskMessage(QT_TRANSLATE_NOOP("vemro", "确定要删除当前选择的歌曲吗？"),
                   WhileAlive<bool>([this, Id = FList.IdAt(Row)](bool Yes) {
                     // DeleteEntry looks the entry up by id and does nothing if it has gone in the
                     // meantime.
                     if (Yes) DeleteEntry(Id);
                   }));
}

void TPlayerController::DeleteEntry(uint64_t EntryId) {
  // -1 when the entry was removed while the pop-up was open, e.g. by clearing the list.
  const int32_t Index = FList.IndexOfId(EntryId);
  if (ListBusy() || Index < 0) return;
  // Deleting the playing entry stops it and blanks the lyrics; FCurrentIndex keeps its number and
  // so now names the entry that followed, or none.
  if (Index == FCurrentIndex) {
    FEngine->Stop();
    FLyrics->LoadText("");
  }
  // An entry above the current one moves the current index up by one, e.g. current 3, delete row
  // 1, current becomes 2.
  if (Index < FCurrentIndex) --FCurrentIndex;
  FList.Remove(Index);
  // Set until the view reports the fade as done and FinishDelete clears it.
  FFading = true;
  FView.FadeOutItem(Index, kFadeMs, WhileAlive([this] { FinishDelete(); }));
}

// Saves once the fade is over and then replays the deferred commands in the order they came.
void TPlayerController::FinishDelete() {
  FFading = false;
  SavePlaylist();
  // ListBusy is checked again before each command.
  while (!FDeferred.empty() && !ListBusy()) {
    const TCommand Command = FDeferred.front();
    FDeferred.pop_front();
    RunCommand(Command);
  }
}

void TPlayerController::ClearPlaylist() {
  if (ListBusy() || FList.Count() == 0) return;
  FView.AskMessage(QT_TRANSLATE_NOOP("vemro", "确定要清空当前歌曲列表？"),
                   WhileAlive<bool>([this](bool Yes) {
                     // Checked again because the list may have become busy while the question was
                     // open.
                     if (Yes && !ListBusy()) ClearList();
                   }));
}

// Stops playback and blanks the lyrics before the list is emptied and saved.
void TPlayerController::ClearList() {
  FEngine->Stop();
  FLyrics->LoadText("");
  FList.Clear();
  SavePlaylist();
}

// ---- transport ------------------------------------------------------------------------

void TPlayerController::TogglePlay() {
  if (FList.Count() == 0) return;
  const TEngineState State = FEngine->State();
  // Starting from a stop with no current entry begins at the first entry.
  if ((State == TEngineState::Stopped || State == TEngineState::Ended) && FCurrentIndex < 0)
    FCurrentIndex = 0;
  // An index past the end, e.g. after the last entry was deleted while it played, does nothing.
  if (!Designates(FCurrentIndex)) return;
  // While connecting or in any other state the press is ignored.
  switch (State) {
    case TEngineState::Stopped:
    case TEngineState::Ended: PlayCurrent(); break;
    case TEngineState::Playing: FEngine->Pause(); break;
    case TEngineState::Paused: FEngine->Resume(); break;
    default: break;
  }
}

void TPlayerController::PlayCurrent() { FEngine->Play(FList.Entry(FCurrentIndex).Path); }

void TPlayerController::PlayNext() {
  if (FList.Count() == 0) return;
  // Wraps around, e.g. with 5 entries index 4 becomes 0.
  if (++FCurrentIndex >= FList.Count()) FCurrentIndex = 0;
  FEngine->Stop();
  // TogglePlay picks its action from the engine's state after Stop.
  TogglePlay();
}

void TPlayerController::PlayPrevious() {
  if (FList.Count() == 0) return;
  if (--FCurrentIndex < 0) return;
  FEngine->Stop();
  TogglePlay();
}

void TPlayerController::Pause() {
  if (FEngine->State() == TEngineState::Playing) FEngine->Pause();
}

void TPlayerController::Resume() {
  // From pause TogglePlay resumes; from a stop it starts the current entry.
  if (FEngine->State() != TEngineState::Playing) TogglePlay();
}

void TPlayerController::Stop() { FEngine->Stop(); }

void TPlayerController::SeekTo(int32_t PositionMs) {
  const TEngineState State = FEngine->State();
  if (State != TEngineState::Playing && State != TEngineState::Paused) return;
  // Clamped to the length read when the song began playing; max with 0 keeps the range valid when
  // that length is negative. E.g. length 180000 and a request of 200000 seek to 180000.
  const int32_t Position = std::clamp(PositionMs, 0, std::max(FProgressMax, 0));
  FEngine->SetPosition(Position);
  FView.Seeked(Position);
}

void TPlayerController::SetVolume(int32_t Value) {
  FSettings.Volume = std::clamp(Value, 0, 100);
  // Checked because FEngine may not exist yet.
  if (FEngine) FEngine->SetVolume(static_cast<float>(FSettings.Volume));
  KeepSettingsCrashCopy();
}

void TPlayerController::SetPlayMode(int32_t Index) {
  // Only 0 to 2 map to a play mode; any other index keeps the old mode, though the crash copy is
  // still refreshed.
  if (Index >= 0 && Index <= 2) FSettings.PlayMode = static_cast<TPlayMode>(Index);
  KeepSettingsCrashCopy();
}

// ---- the settings panel ---------------------------------------------------------------

void TPlayerController::ToggleDesktopLyrics() {
  FSettings.ShowDesktopLrc = !FSettings.ShowDesktopLrc;
  FView.SetShowLrcChecked(FSettings.ShowDesktopLrc);
  // Closes the control bar whether the lyrics are being shown or hidden.
  FDesktopLyrics.CloseControlBar();
  // Ticked while the music is paused and the lyrics hide then, they stay hidden.
  if (FSettings.ShowDesktopLrc) FollowPlaybackWithLyrics();
  else FDesktopLyrics.SetLyricsShown(false);
  // Tells the followed lyrics so they can react to the new setting.
  FFollowedLyrics->ShowLyricsChanged();
  KeepSettingsCrashCopy();
}

// The lyrics window was closed from its own controls: the setting and the tick box follow it.
void TPlayerController::DesktopLyricsClosed() {
  FSettings.ShowDesktopLrc = false;
  FView.SetShowLrcChecked(false);
  FDesktopLyrics.SetLyricsShown(false);
  FFollowedLyrics->ShowLyricsChanged();
  KeepSettingsCrashCopy();
}

void TPlayerController::SetLyricsLocked(bool Locked) {
  FSettings.LyricsLocked = Locked;
  FView.SetLyricsLockChecked(Locked);
  FDesktopLyrics.SetLocked(Locked);
  KeepSettingsCrashCopy();
}

void TPlayerController::SetLyricsSecondLine(TSecondLine Look) {
  FSettings.LyricsSecondLine = Look;
  FView.SetLyricsSecondLine(static_cast<int32_t>(Look));
  FDesktopLyrics.SetSecondLine(Look);
  KeepSettingsCrashCopy();
}

void TPlayerController::SetLyricsFill(TLyricFill Fill) {
  FSettings.LyricsFill = Fill;
  FView.SetLyricsFill(static_cast<int32_t>(Fill));
  FDesktopLyrics.SetFill(Fill);
  KeepSettingsCrashCopy();
}

void TPlayerController::SetHideLyricsWhenPaused(bool Hide) {
  FSettings.HideLyricsWhenPaused = Hide;
  FView.SetHideLyricsWhenPausedChecked(Hide);
  FollowPlaybackWithLyrics();
  KeepSettingsCrashCopy();
}

void TPlayerController::FollowPlaybackWithLyrics() {
  if (!FSettings.ShowDesktopLrc) return;
  // The music the window shows the lyrics of: Vemro's, or the followed player's.
  const bool Playing = FFollowedLyrics ? FFollowedLyrics->ShownPlaying() : IsPlaying();
  // When hiding is off the lyrics always show; when it is on they show only while the music plays.
  const bool Shown = !FSettings.HideLyricsWhenPaused || Playing;
  // The window is changed only when its state differs.
  if (FDesktopLyrics.LyricsShown() != Shown) FDesktopLyrics.SetLyricsShown(Shown);
}

void TPlayerController::StepLyricsSize(int32_t Steps) {
  FSettings.LyricsTextSize = TLyricsSizes::Stepped(FSettings.LyricsTextSize, Steps);
  FDesktopLyrics.SetTextSize(FSettings.LyricsTextSize);
  KeepSettingsCrashCopy();
}

void TPlayerController::LyricsMoved() {
  // Marks that the user placed the window, so FormClose reads the place again before saving.
  FLyricsDragged = true;
  RememberLyricsPlace(FSettings.LyricsPlaces, FDesktopLyrics.Place());
  KeepSettingsCrashCopy();
}

void TPlayerController::LyricsPlaceLost() {
  // Placed by the player, not the user: the close has no drag to remember for these screens.
  FLyricsDragged = false;
  FDesktopLyrics.PlaceFrom(FSettings.LyricsPlaces);
}

void TPlayerController::ResetLyricsPlace() {
  FLyricsDragged = false;
  // Forgets the remembered place for the current set of screens, then places the window from what
  // is left.
  ForgetLyricsPlace(FSettings.LyricsPlaces, FDesktopLyrics.Place().Screens);
  FDesktopLyrics.PlaceFrom(FSettings.LyricsPlaces);
  KeepSettingsCrashCopy();
}

void TPlayerController::ToggleAutoRun() {
  FSettings.AutoRun = !FSettings.AutoRun;
  // The system setting is changed first; the tick box and the crash copy follow.
  SetAutoRun(FSettings.AutoRun);
  FView.SetAutoRunChecked(FSettings.AutoRun);
  KeepSettingsCrashCopy();
}

void TPlayerController::ChooseLyricsFolder() {
  // "lrc" is the subfolder of the data folder used when no lyrics folder is set.
  PickFolder(&TSettings::LyricFolder, "lrc", QT_TRANSLATE_NOOP("vemro", "选择歌词存放目录"),
             SaveLyricFolder, &IMainView::SetLyricFolderText);
}

void TPlayerController::ChooseMusicFolder() {
  PickFolder(&TSettings::MusicFolder, "music", QT_TRANSLATE_NOOP("vemro", "选择歌曲缓存目录"),
             SaveMusicFolder, &IMainView::SetMusicFolderText);
}

// Shared by both folder choices: Folder selects the setting, Save writes that one setting, and
// Show puts it into its text field.
void TPlayerController::PickFolder(std::string TSettings::*Folder, const char* Fallback,
                                   const char* Title,
                                   void (*Save)(const std::string&, const std::string&),
                                   void (IMainView::*Show)(const std::string&)) {
  // An empty setting becomes FDataFolder followed directly by the fallback name, so the data
  // folder path is expected to end with a separator.
  if ((FSettings.*Folder).empty()) FSettings.*Folder = FDataFolder + Fallback;
  // The chosen folder (or, when the dialog is cancelled or cannot start, the old one) is
  // written and shown.
  auto Write = WhileAlive<std::optional<std::string>>(
      [this, Folder, Save, Show](std::optional<std::string> Chosen) {
        // A cancelled dialog or an empty answer keeps the current folder, which is still saved and
        // shown.
        if (Chosen && !Chosen->empty()) FSettings.*Folder = *Chosen;
        try {
          Save(FDataFolder, FSettings.*Folder);
          FSettingsImage->Reload();
        } catch (const TXmlError& Error) {
          // The file stays as it was; the folder is in use all the same.
          LogError(std::string("the folder setting was not saved: ") + Error.what());
        }
        (FView.*Show)(FSettings.*Folder);
      });
  std::error_code Error;
  // The error_code form makes a path that cannot be checked count as not a folder; then the
  // setting is saved without a dialog.
  if (fs::is_directory(FSettings.*Folder, Error))
    FView.ChooseFolder(Title, FSettings.*Folder, std::move(Write));
  else Write(std::nullopt);
}

void TPlayerController::OpenHomePage() { OpenUrl(kHomePage); }

// ---- engine events --------------------------------------------------------------------

void TPlayerController::EngineStateChanged(TEngineState State) {
  FView.SetEngineState(State);
  // Done on every state change so that hiding while paused follows the engine.
  FollowPlaybackWithLyrics();
  switch (State) {
    case TEngineState::Stopped:
    case TEngineState::Paused: FView.SetPlayButtonImage(TPlayButtonImage::Play); break;
    case TEngineState::Playing:
      // The saved preset is applied each time the engine enters Playing.
      ApplyPresetById(FSettings.EqPresetId);
      if (Designates(FCurrentIndex)) FView.SetTitleLine(FList.Entry(FCurrentIndex).Caption);
      // The length is read once per Playing and used to bound seeking and the progress bar.
      FProgressMax = FEngine->GetLength();
      FView.SetProgressMax(FProgressMax);
      FView.SetPlayButtonImage(TPlayButtonImage::Pause);
      FList.HighlightEntry(FCurrentIndex);
      ShowNowPlaying();
      // The download size is known once the open has ended, which is when Playing is reported.
      if (FDownload) FDownload->Total = FEngine->DownloadTotal();
      // Blocks may have arrived before the size was known; settling now may finish or discard
      // them.
      SettleDownload();
      SongStarted();
      break;
    // Each new connection starts a fresh download record, which drops the previous one.
    case TEngineState::Connecting: PrepareDownload(); break;
    default: break;
  }
  // "Automatic" gives the window to Vemro while it plays (gone once the controller closes).
  if (FFollowedLyrics) FFollowedLyrics->OwnPlayingChanged();
}

void TPlayerController::EngineTrackEnded() {
  FView.SetEngineState(FEngine->State());
  switch (FSettings.PlayMode) {
    case TPlayMode::Sequential:
      // Sequential stops after the last entry, e.g. 5 entries with index 4 plays nothing more.
      if (FCurrentIndex < FList.Count() - 1) PlayNext();
      break;
    case TPlayMode::RepeatList: PlayNext(); break;
    // From Ended, TogglePlay starts the same entry again.
    case TPlayMode::RepeatOne: TogglePlay(); break;
  }
  SongFinished();
  FollowPlaybackWithLyrics();
}

void TPlayerController::EngineError(TEngineState Code, int32_t Detail) {
  if (Code == TEngineState::OpenFailed) {
    FView.SetEngineState(TEngineState::OpenFailed);
    // A total of 0 makes SettleDownload discard whatever streamed so far.
    if (FDownload) FDownload->Total = 0;
    SettleDownload();
  }
  // The timer is started only when it is not already running, so repeated errors lead to one
  // retry.
  if (Detail != 0 && !FFailedOpenTimer->Enabled()) FFailedOpenTimer->SetEnabled(true);
}

void TPlayerController::RetryFailedOpen() {
  // RepeatOne tries the same entry again; every other mode moves on, wrapping at the end.
  if (FSettings.PlayMode == TPlayMode::RepeatOne) TogglePlay();
  else PlayNext();
  SongFinished();
  FFailedOpenTimer->SetEnabled(false);
}

void TPlayerController::EngineTick(int32_t PositionMs) {
  FView.SetProgressValue(PositionMs);
  Periodic(PositionMs);
  // Runs every kPeriodMs tick.
  TrimWorkingSet();
}

void TPlayerController::ApplyPresetById(int32_t Id) {
  // The id is stored and kept in the crash copy before the gains are set.
  FSettings.EqPresetId = Id;
  KeepSettingsCrashCopy();
  // A preset that does not convert leaves the gains as they were; nothing else stops.
  FPresets->ApplyPresetById(Id, true);
}

// The index from the view is passed on as a preset id.
void TPlayerController::ApplyEqualizerPreset(int32_t Index) { ApplyPresetById(Index); }

// ---- saving network songs -------------------------------------------------------------

void TPlayerController::PrepareDownload() {
  // Dropping the old record removes its partial temp file.
  FDownload.reset();
  if (!Designates(FCurrentIndex)) return;
  auto Download = std::make_unique<TDownload>();
  // A slash is added only when the folder does not end with one.
  const std::string Folder =
      FSettings.MusicFolder + (FSettings.MusicFolder.ends_with('/') ? "" : "/");
  // Unsafe characters are replaced, then the name is cut to 100 characters and to 244 bytes; e.g.
  // 100 characters of 3 bytes each make 300 bytes and are cut to 244.
  const std::string Name =
      CutUtf8(FirstUtf8Chars(SafeFileName(FList.Entry(FCurrentIndex).Caption), kDownloadNameChars),
              kDownloadNameBytes);
  Download->Temp = Folder + "_temp._mp";
  Download->Target = Folder + Name + ".mp3";
  // When "Song.mp3" exists, "Song(1).mp3" is tried next, then "Song(2).mp3", and so on.
  for (int32_t N = 1; fs::exists(Download->Target) && N <= kMaxNameNumber; ++N)
    Download->Target = Folder + Name + "(" + std::to_string(N) + ").mp3";
  Download->EntryId = FList.IdAt(FCurrentIndex);
  FDownload = std::move(Download);
}

void TPlayerController::EngineDownload(const std::string& Block, bool Finished) {
  // Blocks without a download record, or for a discarded stream, are ignored.
  if (!FDownload || FDownload->Discarded) return;
  TDownload& D = *FDownload;
  if (!D.File.is_open()) {
    // Truncated because the temp name is shared, so leftovers from an earlier download are
    // overwritten.
    D.File.open(D.Temp, std::ios::binary | std::ios::trunc);
  }
  // The end marker carries no data; it only sets Ended.
  if (!Finished) {
    D.File.write(Block.data(), static_cast<std::streamsize>(Block.size()));
    D.Done += static_cast<int64_t>(Block.size());
  } else {
    D.Ended = true;
  }
  SettleDownload();
}

// Decides what happens to the streamed data once the total size is known.
void TPlayerController::SettleDownload() {
  // The size comes with the end of the open; until then the blocks wait on disk.
  if (!FDownload || FDownload->Discarded || FDownload->Total < 0) return;
  TDownload& D = *FDownload;
  if (D.Total == 0) {
    // An endless stream (or none at all): nothing stays on disk.
    D.File.close();
    std::error_code Ignored;
    fs::remove(D.Temp, Ignored);
    D.Discarded = true;
    return;
  }
  // Until the last block has arrived, writing goes on.
  if (D.Ended) FinishDownload();
}

void TPlayerController::FinishDownload() {
  TDownload& D = *FDownload;
  D.File.close();
  // Complete only if the stream stayed good and at least Total bytes were written, e.g. Total
  // 4000000 with Done 3999000 is dropped.
  const bool Complete = !D.File.fail() && D.Total > 0 && D.Done >= D.Total;
  std::error_code Ignored;
  const int32_t Index = FList.IndexOfId(D.EntryId);
  // link gives the temp file a second name and fails if the target exists; an entry deleted
  // meanwhile has index -1 and keeps no file.
  if (Complete && Index >= 0 && link(D.Temp.c_str(), D.Target.c_str()) == 0)
    FList.SetPath(Index, D.Target);
  // Removes the temp name; after a successful link only the target name remains.
  fs::remove(D.Temp, Ignored);
  // The file is already closed, so the destructor removes nothing more.
  FDownload.reset();
}

void TPlayerController::FollowPlayers(IFollowedPlayer* Players) {
  FPlayers = Players;
  // Passes the players and the saved lyrics-for choice to the followed lyrics, then shows the
  // choices again.
  FFollowedLyrics->Attach(Players, FSettings.LyricsFor);
  RefreshLyricsForChoices();
}

std::vector<TLyricsForChoice> TPlayerController::RefreshLyricsForChoices() {
  // With no followed players the choices are built from an empty player list.
  std::vector<TLyricsForChoice> Choices = LyricsForChoices(
      FPlayers ? FPlayers->Players() : std::vector<TBusPlayer>{}, FSettings.LyricsFor);
  FView.SetLyricsForChoices(Choices);
  return Choices;
}

void TPlayerController::SetLyricsFor(const std::string& LyricsFor) {
  // The normalised value is stored, followed and saved; only this one setting is written.
  FSettings.LyricsFor = SoundLyricsFor(LyricsFor);
  FFollowedLyrics->SetLyricsFor(FSettings.LyricsFor);
  RefreshLyricsForChoices();
  try {
    SaveLyricsFor(FDataFolder, FSettings.LyricsFor);
    FSettingsImage->Reload();
  } catch (const TXmlError& Error) {
    // Followed all the same; the file keeps the choice from before.
    LogError(std::string("the lyrics-for choice was not saved: ") + Error.what());
  }
}

// ---- what the lyrics and the update check see of the player --------------------------

std::optional<TLyricTrack> TPlayerController::CurrentTrack() const {
  // No current entry gives no track.
  const TPlaylistItem* Entry = EntryAt(FCurrentIndex);
  if (!Entry) return std::nullopt;
  return TLyricTrack{Entry->Path, Entry->Title, Entry->Artist};
}

// The engine's last state change comes while it is being destroyed.
bool TPlayerController::IsPlaying() const {
  return FEngine && FEngine->State() == TEngineState::Playing;
}

// Asks the engine directly, unlike IsPlaying, so it needs FEngine to exist.
int32_t TPlayerController::TrackLengthMs() const { return FEngine->GetLength(); }

bool TPlayerController::ShowLyrics() const { return FSettings.ShowDesktopLrc; }

// False until StartNetworkChecks has created FLyricsOnline.
bool TPlayerController::Online() const { return FLyricsOnline && FLyricsOnline->Online(); }

std::string TPlayerController::LyricFolder() const { return FSettings.LyricFolder; }

void TPlayerController::StartNetworkChecks() {
  // Runs only once; a second call finds FLyricsOnline set.
  if (FLyricsOnline) return;
  StartUpdateCheck();
  // With an update host, online follows the update check; without one, a check of the lyrics
  // service.
  FLyricsOnline = std::make_unique<TLyricsOnline>(
      FDispatcher, *FLyricsService, FSettings.OnlineLyrics,
      FUpdateCheck ? std::function<bool()>([] { return ::vemro::Online(); }) : nullptr);
}

void TPlayerController::StartUpdateCheck() {
  FUpdateCheck = ::vemro::StartUpdateCheck(FDispatcher, GetAppPath(),
                                           [this](const TUpdateCheckResult& Result) {
                                             // The server values, such as the prefix for network
                                             // list paths, are replaced by those from the check.
                                             FServerValues = Result.Values;
                                             UpdateCheckDone(Result, FExeFolder, 0);
                                             FUpdateCheck.reset();
                                           });
}

// ---- reaction points ------------------------------------------------------------------

void TPlayerController::SongStarted() {
  // Plugins hear of the start before the lyric sync does.
  NotifyPlugins(VEMRO_PLUGIN_MSG_TRACK_STARTED);
  FLyricSync->LyricSongStarted();
}

void TPlayerController::SongFinished() {
  FLyricSync->LyricSongFinished();
  // The followed lyrics are told only while they exist.
  if (FFollowedLyrics) FFollowedLyrics->OwnPlayingChanged();
  NotifyPlugins(VEMRO_PLUGIN_MSG_TRACK_ENDED);
}

void TPlayerController::Periodic(int32_t PositionMs) {
  FLyricSync->LyricTick(PositionMs);
  // The text is handed on once per change, not every tick.
  const std::string& Text = FLyrics->SourceText();
  // Compares a hash of the text with the last one handed on; the same text on each tick returns
  // here.
  const size_t Shown = std::hash<std::string>{}(Text);
  if (Shown == FLyricsTextShown) return;
  FLyricsTextShown = Shown;
  FView.SetLyricsText(Text);
}

void TPlayerController::ShowNowPlaying() {
  const TPlaylistItem* Entry = EntryAt(FCurrentIndex);
  if (!Entry) return;
  FView.SetNowPlaying(
      {FList.IdAt(FCurrentIndex), Entry->Title, Entry->Artist, Entry->Path, FProgressMax});
}

std::optional<TLyricTrack> TPlayerController::CurrentLyricTrack() const {
  // A followed player's shown track wins over Vemro's own current entry.
  return FFollowedLyrics->FollowedShown() ? FFollowedLyrics->FollowedTrack() : CurrentTrack();
}

void TPlayerController::ShiftLyricOffset(int32_t DeltaMs) {
  // The offset goes to whichever source the lyrics window is showing.
  if (FFollowedLyrics->FollowedShown()) FFollowedLyrics->ShiftOffset(DeltaMs);
  else FLyricSync->ShiftOffset(DeltaMs);
}

void TPlayerController::RefuseShownLyrics() { FLyricSync->RefuseShownLyrics(); }

void TPlayerController::MarkNoLyrics() { FLyricSync->MarkNoLyrics(); }

std::string TPlayerController::AcceptSearchedLyrics(const TLyricTrack& Track,
                                                    const std::string& Text) {
  const TSearchedLyrics Result = FFollowedLyrics->FollowedShown()
                                     ? FFollowedLyrics->AcceptSearched(Track, Text)
                                     : FLyricSync->AcceptSearched(Track, Text);
  // An empty result means the lyrics were saved; otherwise a message for the user is returned.
  if (Result.Saved) return {};
  // An empty file name means there was no lyrics folder to save into.
  if (Result.File.empty())
    return UiText(QT_TRANSLATE_NOOP("vemro", "没有可用的歌词目录，歌词未保存")).toStdString();
  return UiText(QT_TRANSLATE_NOOP("vemro", "歌词保存失败：")).toStdString() + Result.File;
}

void TPlayerController::NotifyPlugins(int32_t Code) {
  const TPlaylistItem* Item = EntryAt(FCurrentIndex);
  // Nothing is sent without plugins or a current entry.
  if (!FPlugins || !Item) return;
  // The length goes out as a fraction of a day of 86400000 ms, e.g. 180000 ms becomes about
  // 0.00208.
  FPlugins->NotifyTrack(Code, Item->Path, Item->Title, Item->Artist,
                        FEngine->GetLength() / 86400000.0);
}

}  // namespace vemro
