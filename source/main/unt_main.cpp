/*
 * Drives the player. TPelmarMain builds the audio engine, lyrics, effect presets, plugins and
 * timers, loads the saved playlist, and reacts to commands, clicks and engine events. Entries live
 * in FList and are copied into FPlayList by RebuildPlayList, and FCurrentIndex indexes both. The
 * exception is while a deleted item fades out: FPlayList has already lost it, and handed-over
 * commands wait in FDeferred. Engine callbacks for state, track end and downloaded blocks are
 * carried to the UI thread, and each posted task first checks a weak reference to FLifetime. A
 * network song is written to a temporary file while it streams and, once complete, is linked under
 * its title in the music folder.
 */
#include "main/unt_main.h"

#include "function/FastStrings.h"
#include "function/SafeFiles.h"
#include "main/FailureHandoff.h"
#include "main/UpdateHandoff.h"
#include "function/Shell.h"
#include "function/TextEncoding.h"
#include "storage/PlaylistFile.h"
#include "storage/ShlFunc.h"
#include "storage/XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// After an engine error with a non-zero detail, tmr_lanerrTimer moves on once this interval has
// passed.
constexpr int32_t kLanErrIntervalMs = 1000;
constexpr int32_t kFadeMs = 400;
// EngineTick does its work on every tenth tick only.
constexpr int32_t kTicksPerPeriod = 10;
constexpr size_t kDownloadNameChars = 100;
// Upper bound of the numbering loop in PrepareDownload.
constexpr int32_t kMaxNameNumber = 10000;
// Room for "(10000).mp3" within the file system's 255 bytes of a name.
constexpr size_t kDownloadNameBytes = 255 - 11;

std::string Trim(const std::string& S) {
  // Only space, tab, CR and LF count as blank; an all-blank text gives "".
  const auto First = S.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  return S.substr(First, S.find_last_not_of(" \t\r\n") - First + 1);
}

// The items of a network-song list: every "," ends one, empty ones included; a piece
// after the last "," counts only when it is not empty.
std::vector<std::string> NetListItems(std::string Text) {
  if (Text.size() >= 2) Text.erase(Text.size() - 2, 1);
  std::vector<std::string> Items;
  size_t Start = 0;
  // Each comma closes the item before it, so two commas in a row yield an empty item.
  for (size_t Comma; (Comma = Text.find(',', Start)) != std::string::npos; Start = Comma + 1)
    Items.push_back(Text.substr(Start, Comma - Start));
  if (Start < Text.size()) Items.push_back(Text.substr(Start));
  return Items;
}

// What a crash writes back: the file as it was last saved.
void KeepCrashCopy(TCrashFile Which, const std::string& FileName) {
  // An unreadable file is not passed on, so no empty copy replaces the earlier one.
  std::ifstream In(FileName, std::ios::binary);
  if (In) SetCrashCopy(Which, FileName, std::string(std::istreambuf_iterator<char>(In), {}));
}

}  // namespace

std::string FileTitle(const std::string& FileName) {
  // Only the part after the last '/' is examined: "/a.b/song.x.mp3" gives "song.x", "/m/.hidden"
  // gives "" and "/m/song" gives "song".
  const auto Slash = FileName.find_last_of('/');
  std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  const auto Dot = Name.find_last_of('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

// The file a network song is written to while it streams, tied to the entry it is for.
struct TPelmarMain::TDownload {
  std::string Temp;
  std::string Target;
  // The entry is named by its id, not by its index, so a deletion during the stream cannot point
  // the file at another song.
  uint64_t EntryId = 0;
  std::ofstream File;
  bool Ended = false;      // the last block has arrived
  bool Discarded = false;  // an endless stream: nothing goes to disk

  // A download given up half way (the next song started) leaves no partial file.
  ~TDownload() {
    // A file that was never opened, or was already closed by SettleDownload or FinishDownload,
    // needs no cleanup here; those methods remove the temporary file themselves.
    if (!File.is_open()) return;
    File.close();
    std::error_code Ignored;
    fs::remove(Temp, Ignored);
  }
};

TPelmarMain::TPelmarMain(IDispatcher& Dispatcher, IMainView& View, ILyricLine& DesktopLyrics,
                         TCommandRecord& Record, const TStartup& Startup)
    : FDispatcher(Dispatcher), FView(View), FDesktopLyrics(DesktopLyrics), FRecord(Record) {
  // All setup, including the first command and the playlist load, happens in FormCreate.
  FormCreate(Startup);
}

void TPelmarMain::FormCreate(const TStartup& Startup) {
  // A song named at the start goes through the same record as one handed over later. Because it is
  // posted, it runs from the event loop after construction has finished.
  if (const auto Command = CommandFromArguments(Startup.Args)) {
    FRecord.Write(*Command);
    FDispatcher.Post([this, Alive = std::weak_ptr<int>(FLifetime)] {
      if (!Alive.expired()) HandleMessage({WMCMDRECORD, 1, 1});
    });
  }
  FExeFolder = Startup.ExeFolder;
  FDataFolder = GetDataFolder();
  ForceFolder(FDataFolder, true);
  FLyricsService = std::make_unique<TLrcService>(FExeFolder);
  // Settings come first: the volume, preset id, folders and playlist path used below are read from
  // them.
  ReadSettingsIntoControls();
  FDesktopLyrics.ShowLine("Vemro 不一样的音乐体验");

  FEngine = std::make_unique<TAudioEngine>(FDispatcher, nullptr, FExeFolder);
  const std::weak_ptr<int> Alive = FLifetime;
  // Notifications from engine threads are carried over to the UI thread.
  auto OnUiThread = [this, Alive](std::function<void()> Task) {
    if (FDispatcher.IsUiThread()) Task();
    else FDispatcher.Post([Alive, Task = std::move(Task)] {
      if (!Alive.expired()) Task();
    });
  };
  FEngine->OnStateChange = [this, OnUiThread](int32_t State) {
    OnUiThread([this, State] { EngineStateChanged(State); });
  };
  FEngine->OnTrackEnd = [this, OnUiThread](int32_t) {
    OnUiThread([this] { EngineTrackEnded(); });
  };
  // Ticks and errors bypass OnUiThread, so EngineTick and EngineError run on whichever thread the
  // engine calls them from.
  FEngine->OnTick = [this](int32_t, int32_t, int32_t PositionMs, const TAuxData&,
                           const TWaveData&) { EngineTick(PositionMs); };
  FEngine->OnError = [this](int32_t Code, int32_t Detail) { EngineError(Code, Detail); };
  FEngine->OnDownload = [this, OnUiThread](const void* Buffer, uint32_t Length, void*) {
    // The block is copied because the task runs later; a null buffer marks the end of the stream.
    std::string Block = Buffer ? std::string(static_cast<const char*>(Buffer), Length) : std::string();
    OnUiThread([this, Block = std::move(Block), Finished = Buffer == nullptr] {
      EngineDownload(Block, Finished);
    });
  };
  FEngine->SetVolume(static_cast<float>(FSettings.Volume));
  FPresets = std::make_unique<TEffectPresets>(*FEngine, FExeFolder + "effect.dat");
  FView.SetEffectPresets(FPresets->LoadEffectPresets(), FSettings.EqPresetId);

  // The lyric sync gets this object as its ILyricPlayer and asks it through CurrentTrack,
  // IsPlaying and the other queries at the end of this file.
  FLyrics = std::make_unique<TLrcClass>();
  ILyricPlayer& Player = *this;
  FLyricSync = std::make_unique<TLyricSync>(FDispatcher, *FLyricsService, *FLyrics, FDesktopLyrics, Player);
  FPlugins = std::make_unique<TUSGeneralPurpose>(0, FExeFolder + "plugins");
  StartUpdateCheck();
  // The timer is only set up here; EngineError enables it.
  FLanErrTimer = FDispatcher.CreateTimer();
  FLanErrTimer->SetInterval(kLanErrIntervalMs);
  FLanErrTimer->SetHandler([this] { tmr_lanerrTimer(); });

  // Loaded after the settings, which hold the playlist path.
  LoadPlayList();
  FView.SetListVisible(!FPlayList.empty());
  FView.SetProgressOpacity(0);
}

void TPelmarMain::ReadSettingsIntoControls() {
  FSettings = ReadSettings(FDataFolder);
  FView.SetPlayModeIndex(static_cast<int32_t>(FSettings.PlayMode));
  FView.SetLyricFolderText(FSettings.LyricFolder);
  FView.SetMusicFolderText(FSettings.MusicFolder);
  FView.SetAutoRunChecked(FSettings.AutoRun);
  FView.SetShowLrcChecked(FSettings.ShowDesktopLrc);
  // The volume is kept within 0..100 before it reaches the slider: a stored 130 shows as 100 and
  // is saved as 100.
  FSettings.Volume = std::clamp(FSettings.Volume, 0, 100);
  FView.SetVolumeSlider(FSettings.Volume);
  KeepSettingsCrashCopy();
}

void TPelmarMain::KeepSettingsCrashCopy() {
  try {
    // The bytes come from FSettings in memory, so the copy follows changes that have not yet been
    // saved to disk.
    SetCrashCopy(TCrashFile::Settings, ConfigFileName(FDataFolder), SettingsBytes(FDataFolder, FSettings));
  } catch (const TXmlError&) {
    // The copy from before stays; the next change tries again.
  }
}

TPelmarMain::~TPelmarMain() {
  // An unfinished download goes first, and its destructor removes the temporary file. The
  // remaining parts are released in this explicit order rather than in the reverse of their
  // declaration.
  FDownload.reset();
  FUpdateCheck.reset();
  FPresets.reset();
  FEngine.reset();
  FPlugins.reset();
  FLyricSync.reset();
  FLyricsService.reset();
  FLyrics.reset();
  FPlayList.clear();
}

void TPelmarMain::FormClose() {
  // The playlist is saved before the settings and catches its own errors, so a settings failure
  // cannot cost it.
  SavePlayList();
  try {
    SaveSettings(FDataFolder, FSettings);
  } catch (const TXmlSaveError&) {
    // The window closes regardless; the old settings file stays as it was.
  }
}

// ---- messages -------------------------------------------------------------------------

int32_t TPelmarMain::HandleMessage(const TMessageFrame& Frame) {
  // Answers 0 to a record frame, the handler's result to WMCMDPLAY, and -1 to anything else; only
  // LParam 1 means a command waits in the record.
  if (Frame.Msg == WMCMDRECORD) {
    if (Frame.LParam == 1) HandleCommandRecord();
    return 0;
  }
  if (Frame.Msg == WMCMDPLAY) return RemoteControl(Frame.WParam, Frame.LParam);
  return -1;
}

void TPelmarMain::HandleCommandRecord() {
  const TCommand Command = FRecord.Read();
  FRecord.Clear();
  // The record is free again at once; a command that would change the list while an
  // item fades out waits for the fade.
  if (ListBusy()) FDeferred.push_back(Command);
  else RunCommand(Command);
}

void TPelmarMain::RunCommand(const TCommand& Command) {
  // Play and add share a handler, which tells them apart by Command.Code; other codes are ignored.
  switch (Command.Code) {
    case cmdPlayFile:
    case cmdAddFile: AddFileCommand(Command); break;
    case cmdPlayNetList:
    case cmdAddNetList: AddNetListCommand(Command); break;
    default: break;
  }
}

void TPelmarMain::AddFileCommand(const TCommand& Command) {
  // An empty text names no file; an entry without a path could never play.
  if (Command.Text.empty()) return;
  try {
    AddTaggedFile(Command.Text);
    RebuildPlayList(true);
    // The new file is appended, so it is the last entry. While a stream is still connecting, the
    // file is only added, not played.
    if (Command.Code == cmdPlayFile && FEngine->State() != STATE_CONNECTING) {
      FEngine->Stop();
      FCurrentIndex = static_cast<int32_t>(FPlayList.size()) - 1;
      FEngine->Play(FPlayList[static_cast<size_t>(FCurrentIndex)].Path);
    }
  } catch (const std::exception&) {
    // Saved below all the same.
  }
  SavePlayList();
}

void TPelmarMain::AddNetListCommand(const TCommand& Command) {
  try {
    // The first new entry will sit at the old size, so FCurrentIndex points at it before anything
    // is added.
    if (Command.Code == cmdPlayNetList) FCurrentIndex = static_cast<int32_t>(FPlayList.size());
    const size_t Before = FPlayList.size();
    for (const std::string& Item : NetListItems(Command.Text)) {
      std::string Decoded = UrlDecode(Item);
      // The decoded item loses its first character. Of the rest, field 1 split on '|' is appended
      // to MusicUrlPrefix, and field 2, split on '-', gives the title and the singer, each
      // trimmed.
      if (!Decoded.empty()) Decoded.erase(0, 1);
      const std::string TitleSinger = GetDelimitedField(Decoded, 2, '|');
      FList.AddListEntry(FList.Count() + 1, Trim(GetDelimitedField(TitleSinger, 1, '-')),
                         Trim(GetDelimitedField(TitleSinger, 2, '-')),
                         FServerValues.MusicUrlPrefix + GetDelimitedField(Decoded, 1, '|'));
      // The play list is rebuilt after each item, so it grows with FList one entry at a time.
      RebuildPlayList(true);
    }
    if (Command.Code == cmdPlayNetList) {
      FEngine->Stop();
      // Plays the first added entry, and only when the text yielded at least one.
      if (FPlayList.size() > Before) FEngine->Play(FPlayList[Before].Path);
    }
  } catch (const std::exception&) {
    // Saved below all the same.
  }
  SavePlayList();
}

int32_t TPelmarMain::RemoteControl(int32_t WParam, int32_t LParam) {
  // Only frames with LParam 0 are controls. Code 15 does nothing but answer 1, so a sender waiting
  // for that answer knows the frames before it were handled; 16, 19 and 20 press the transport
  // buttons.
  if (LParam != 0) return -1;
  switch (WParam) {
    case 15: return 1;
    case 16: btn_playClick(); return 1;
    case 19: btn_previousClick(); return 1;
    case 20: btn_nextClick(); return 1;
    // Codes 50 and 51 answer with the list's size and the current index instead of 1.
    case 50: return static_cast<int32_t>(FPlayList.size());
    case 51: return FCurrentIndex;
    default: return -1;
  }
}

// ---- the list -------------------------------------------------------------------------

void TPelmarMain::AddTaggedFile(const std::string& FileName) {
  TTags Tags;
  FEngine->ReadTags(FileName, Tags);
  // A title that is blank after trimming falls back to the file name without its extension;
  // otherwise the untrimmed tag is used.
  const std::string Title = Trim(Tags.Title).empty() ? FileTitle(FileName) : Tags.Title;
  FList.AddListEntry(FList.Count() + 1, Title, Tags.Artist, FileName);
}

void TPelmarMain::RebuildPlayList(bool Clear) { FList.RebuildPlayList(FPlayList, Clear); }

void TPelmarMain::LoadPlayList() {
  // A broken file never stops the start: what was read is kept, the file goes aside and
  // the next save writes a fresh one.
  bool Broken = false;
  // A parse error means nothing could be read; a conversion error keeps the items read before it.
  try {
    TPlaylistFile File(FSettings.PlayListPath, "DefaultList");
    try {
      File.LoadItems("PlayerList");
    } catch (const TXmlConversionError&) {
      Broken = true;
    }
    for (int32_t I = 0; I < File.Count(); ++I)
      FList.AddListEntry(I + 1, File.Items(I)->Title, File.Items(I)->Artist, File.Items(I)->Path);
  } catch (const TXmlParseError&) {
    Broken = true;
  }
  // Rebuilt with Clear false, unlike every later rebuild in this file.
  RebuildPlayList(false);
  // The broken file is moved aside only after its items are in memory, so the next save writes a
  // fresh file from them.
  if (Broken) MoveAsideBroken(FSettings.PlayListPath);
}

void TPelmarMain::SavePlayList() {
  try {
    TPlaylistFile File(FSettings.PlayListPath, "DefaultList");
    File.ClearList("PlayerList");
    for (int32_t I = 0; I < FList.Count(); ++I) {
      const auto& Item = FList.Item(I);
      File.AddItem("PlayerList/LIST", Item.Title, Item.Singer, "0", Item.Path, 0);
    }
    File.Save();
    // The crash copy is taken only after a successful save, from the file as written.
    KeepCrashCopy(TCrashFile::PlayList, FSettings.PlayListPath);
  } catch (const TXmlError&) {
    // The old file stays intact; the next change saves again.
  }
  ShowListOrHint();
}

void TPelmarMain::ShowListOrHint() { FView.SetListVisible(FList.Count() > 0); }

void TPelmarMain::lbl_openClick() {
  if (ListBusy()) return;
  const bool WasEmpty = FPlayList.empty();
  // When nothing is chosen, the list is left untouched.
  const auto Files = FView.ChooseFiles(FEngine->FileFilter());
  if (!Files) return;
  for (const std::string& File : *Files) {
    try {
      AddTaggedFile(File);
    } catch (const std::exception&) {
      // The first file that fails stops the rest; files added before it stay.
      break;
    }
  }
  RebuildPlayList(true);
  SavePlayList();
  // Plays only when the list was empty before; otherwise the current song goes on.
  if (WasEmpty && !FPlayList.empty()) {
    FCurrentIndex = 0;
    FEngine->Stop();
    FEngine->Play(FPlayList.front().Path);
  }
}

void TPelmarMain::plst_listItemDblClick() {
  const int32_t Selected = FList.SelectedIndex();
  if (ListBusy() || Selected < 0 || FEngine->State() == STATE_CONNECTING) return;
  FEngine->Stop();
  FCurrentIndex = Selected;
  RebuildPlayList(true);
  FEngine->Play(FPlayList[static_cast<size_t>(FCurrentIndex)].Path);
}

void TPelmarMain::pmdel_delselectClick() {
  const int32_t Selected = FList.SelectedIndex();
  if (ListBusy() || Selected < 0) return;
  if (FView.ShowMessagePopup("确定要删除当前选择的歌曲吗？") != kMsgYes) return;
  // The pop-up is modal; the list may have moved while it was open.
  if (ListBusy() || !Designates(Selected)) return;
  // Deleting the current song stops it and clears its lyrics; deleting any other song leaves
  // playback alone.
  if (Selected == FCurrentIndex) {
    FEngine->Stop();
    FLyrics->LoadText("");
  }
  // Keeps FCurrentIndex on the same song: deleting item 2 while item 5 plays makes the index 4.
  if (Selected < FCurrentIndex) --FCurrentIndex;
  // FPlayList loses the item now, FList only when the fade ends; FFading stays set until
  // FinishDelete runs.
  FPlayList.erase(FPlayList.begin() + Selected);
  FFading = true;
  FView.FadeOutItem(Selected, kFadeMs, [this, Selected, Alive = std::weak_ptr<int>(FLifetime)] {
    if (!Alive.expired()) FinishDelete(Selected);
  });
}

void TPelmarMain::FinishDelete(int32_t Index) {
  FList.Remove(Index);
  FList.Renumber();
  FFading = false;
  RebuildPlayList(true);
  SavePlayList();
  // Deferred commands run in arrival order and wait again if one of them makes the list busy.
  while (!FDeferred.empty() && !ListBusy()) {
    const TCommand Command = FDeferred.front();
    FDeferred.pop_front();
    RunCommand(Command);
  }
}

void TPelmarMain::pmdel_clearlistClick() {
  if (ListBusy() || FPlayList.empty()) return;
  if (FView.ShowMessagePopup("确定要清空当前歌曲列表？") != kMsgYes) return;
  // Checked again after the modal pop-up, as in pmdel_delselectClick.
  if (ListBusy()) return;
  FEngine->Stop();
  FLyrics->LoadText("");
  FList.Clear();
  FPlayList.clear();
  SavePlayList();
}

void TPelmarMain::lstDefaultMouseMove(int32_t Index) { FList.Hover(Index); }

// ---- transport ------------------------------------------------------------------------

void TPelmarMain::btn_playClick() {
  if (FPlayList.empty()) return;
  const int32_t State = FEngine->State();
  // With no current song, Play starts from the first one.
  if ((State == STATE_STOPPED || State == STATE_ENDED) && FCurrentIndex < 0) FCurrentIndex = 0;
  if (!Designates(FCurrentIndex)) return;
  // Playing pauses, paused resumes, and any other state, such as connecting, is left alone.
  switch (State) {
    case STATE_STOPPED:
    case STATE_ENDED: PlayCurrent(); break;
    case STATE_PLAYING: FEngine->Pause(); break;
    case STATE_PAUSED: FEngine->Resume(); break;
    default: break;
  }
}

void TPelmarMain::PlayCurrent() {
  FList.Select(FCurrentIndex);
  FEngine->Play(FPlayList[static_cast<size_t>(FCurrentIndex)].Path);
}

void TPelmarMain::btn_nextClick() {
  if (FPlayList.empty()) return;
  // Wraps around: with three songs, next from index 2 goes to 0.
  if (++FCurrentIndex >= static_cast<int32_t>(FPlayList.size())) FCurrentIndex = 0;
  // The engine is stopped first because btn_playClick starts a song only from a stopped or ended
  // state.
  FEngine->Stop();
  btn_playClick();
}

void TPelmarMain::btn_previousClick() {
  if (FPlayList.empty()) return;
  if (--FCurrentIndex < 0) return;
  FEngine->Stop();
  btn_playClick();
}

void TPelmarMain::tbrmainMouseDown(int32_t X, int32_t BarWidth) {
  // A zero-width bar is ignored rather than divided by.
  if (BarWidth <= 0) return;
  // The click's share of the bar width sets the position: X 150 on a 600-pixel bar with
  // FProgressMax 240000 seeks to 60000.
  FEngine->SetPosition(static_cast<int32_t>(
      std::lround(static_cast<double>(FProgressMax) * X / BarWidth)));
}

void TPelmarMain::tbrVChange(int32_t Value) {
  FSettings.Volume = std::clamp(Value, 0, 100);
  if (FEngine) FEngine->SetVolume(static_cast<float>(FSettings.Volume));
  KeepSettingsCrashCopy();
}

void TPelmarMain::modBoxChange(int32_t Index) {
  // Only indices 0 to 2 map to a play mode; other indices leave the mode unchanged, though the
  // crash copy is still refreshed.
  if (Index >= 0 && Index <= 2) FSettings.PlayMode = static_cast<TPlayMode>(Index);
  KeepSettingsCrashCopy();
}

// ---- engine events --------------------------------------------------------------------

void TPelmarMain::EngineStateChanged(int32_t State) {
  switch (State) {
    case STATE_STOPPED:
    case STATE_PAUSED: FView.SetPlayButtonImage(TPlayButtonImage::Play); break;
    case STATE_PLAYING:
      // Each start reapplies the saved effect preset and reads the song's length into
      // FProgressMax, which seeking scales by.
      ApplyEffectPreset(FSettings.EqPresetId);
      if (Designates(FCurrentIndex)) FView.SetTitleLine(FPlayList[static_cast<size_t>(FCurrentIndex)].Caption);
      FProgressMax = FEngine->GetLength();
      FView.SetProgressMax(FProgressMax);
      FView.SetPlayButtonImage(TPlayButtonImage::Pause);
      FList.HighlightEntry(FCurrentIndex);
      // A stream that is now playing has its download settled: one without a known size is
      // discarded, and a finished one is saved.
      SettleDownload();
      SongStarted();
      break;
    // A stream that starts connecting gets its download target prepared.
    case STATE_CONNECTING: PrepareDownload(); break;
    default: break;
  }
}

void TPelmarMain::EngineTrackEnded() {
  switch (FSettings.PlayMode) {
    case TPlayMode::Sequential:
      // Sequential stops after the last song, RepeatList wraps around, and RepeatOne replays the
      // same index.
      if (FCurrentIndex < static_cast<int32_t>(FPlayList.size()) - 1) btn_nextClick();
      break;
    case TPlayMode::RepeatList: btn_nextClick(); break;
    case TPlayMode::RepeatOne: btn_playClick(); break;
  }
  SongFinished();
}

void TPelmarMain::EngineError(int32_t Code, int32_t Detail) {
  // A failed open settles its download, which is discarded when no size is known.
  if (Code == STATE_OPEN_FAILED) SettleDownload();
  // Only the first error arms the timer; later errors while it runs do not restart it.
  if (Detail != 0 && !FLanErrTimer->Enabled()) FLanErrTimer->SetEnabled(true);
}

void TPelmarMain::tmr_lanerrTimer() {
  if (FSettings.PlayMode == TPlayMode::RepeatOne) btn_playClick();
  else btn_nextClick();
  SongFinished();
  // The timer is disabled after one firing, so each error moves on only once.
  FLanErrTimer->SetEnabled(false);
}

void TPelmarMain::EngineTick(int32_t PositionMs) {
  if (++FTickCount < kTicksPerPeriod) return;
  if (FView.ProgressOpacity() == 1.0) FView.SetProgressValue(PositionMs);
  Periodic(PositionMs);
  TrimWorkingSet();
  FTickCount = 0;
}

void TPelmarMain::ApplyEffectPreset(int32_t Id) {
  FSettings.EqPresetId = Id;
  KeepSettingsCrashCopy();
  // A preset that does not convert leaves the gains as they were; nothing else stops.
  FPresets->ApplyEffectPreset(Id, true);
}

void TPelmarMain::effBoxChange(int32_t Index) { ApplyEffectPreset(Index); }

// ---- saving network songs -------------------------------------------------------------

void TPelmarMain::PrepareDownload() {
  // Any earlier download is dropped, and its destructor removes a partial temporary file.
  FDownload.reset();
  if (!Designates(FCurrentIndex)) return;
  auto Download = std::make_unique<TDownload>();
  const std::string Folder = FSettings.MusicFolder + (FSettings.MusicFolder.ends_with('/') ? "" : "/");
  // The caption is made file-safe, cut to 100 characters, then cut to kDownloadNameBytes bytes.
  const std::string Name = CutUtf8(
      FirstUtf8Chars(SafeFileName(FPlayList[static_cast<size_t>(FCurrentIndex)].Caption), kDownloadNameChars),
      kDownloadNameBytes);
  // There is one temporary name per folder; only one download exists at a time, because this
  // method drops the earlier one first.
  Download->Temp = Folder + "_temp._mp";
  Download->Target = Folder + Name + ".mp3";
  // A taken name is numbered: "Song.mp3", then "Song(1).mp3", "Song(2).mp3" and so on.
  for (int32_t N = 1; fs::exists(Download->Target) && N <= kMaxNameNumber; ++N)
    Download->Target = Folder + Name + "(" + std::to_string(N) + ").mp3";
  Download->EntryId = FList.Item(FCurrentIndex).Id;
  FDownload = std::move(Download);
}

void TPelmarMain::EngineDownload(const std::string& Block, bool Finished) {
  if (!FDownload || FDownload->Discarded) return;
  TDownload& D = *FDownload;
  // The file is opened with the first block, and the count of written bytes starts again at zero.
  if (!D.File.is_open()) {
    D.File.open(D.Temp, std::ios::binary | std::ios::trunc);
    DownloadDone = 0;
  }
  if (!Finished) {
    D.File.write(Block.data(), static_cast<std::streamsize>(Block.size()));
    DownloadDone += static_cast<int64_t>(Block.size());
  } else {
    D.Ended = true;
  }
  // The size is known only once the open has finished; until then the blocks wait on disk.
  if (FEngine->State() != STATE_CONNECTING) SettleDownload();
}

void TPelmarMain::SettleDownload() {
  if (!FDownload || FDownload->Discarded) return;
  TDownload& D = *FDownload;
  // A DownloadTotal of zero or less means the stream has no known size.
  if (DownloadTotal.load() <= 0) {
    // An endless stream (or none at all): nothing stays on disk.
    D.File.close();
    std::error_code Ignored;
    fs::remove(D.Temp, Ignored);
    D.Discarded = true;
    return;
  }
  if (D.Ended) FinishDownload();
}

void TPelmarMain::FinishDownload() {
  TDownload& D = *FDownload;
  D.File.close();
  // The download is complete only when no write failed and at least DownloadTotal bytes arrived.
  const bool Complete = !D.File.fail() && DownloadTotal.load() > 0 &&
                        DownloadDone.load() >= DownloadTotal.load();
  std::error_code Ignored;
  // An entry deleted meanwhile gives -1, and the file is not kept.
  const int32_t Index = FList.IndexOfId(D.EntryId);
  // link gives the data a second name at Target and fails when Target already exists, so an
  // existing file is never overwritten. The temporary name is removed either way.
  if (Complete && Index >= 0 && link(D.Temp.c_str(), D.Target.c_str()) == 0) {
    FList.SetPath(Index, D.Target);
    // While an item fades out the two lists differ; the rebuild after the fade carries it.
    if (!ListBusy()) FPlayList[static_cast<size_t>(Index)].Path = D.Target;
  }
  fs::remove(D.Temp, Ignored);
  FDownload.reset();
}

// ---- what the lyrics and the update check see of the player --------------------------

std::optional<TLyricTrack> TPelmarMain::CurrentTrack() const {
  if (!Designates(FCurrentIndex)) return std::nullopt;
  const auto& Entry = FPlayList[static_cast<size_t>(FCurrentIndex)];
  return TLyricTrack{Entry.Path, Entry.Title, Entry.Singer};
}

bool TPelmarMain::IsPlaying() const { return FEngine->State() == STATE_PLAYING; }

int32_t TPelmarMain::TrackLengthMs() const { return FEngine->GetLength(); }

bool TPelmarMain::ShowLyrics() const { return FSettings.ShowDesktopLrc; }

// Qualified so that the free function Online is called, not this member.
bool TPelmarMain::Online() const { return ::vemro::Online(); }

std::string TPelmarMain::LyricFolder() const { return FSettings.LyricFolder; }

void TPelmarMain::StartUpdateCheck() {
  FUpdateCheck = ::vemro::StartUpdateCheck(FDispatcher, GetAppPath(), [this](const TUpdateCheckResult& Result) {
    // The server values hold MusicUrlPrefix, which network-list commands put before each item's
    // path.
    FServerValues = Result.Values;
    UpdateCheckDone(Result, FExeFolder, 0);
    FUpdateCheck.reset();
  });
}

// ---- reaction points ------------------------------------------------------------------

void TPelmarMain::SongStarted() {
  // Plugins hear of a start before the lyrics do, and of an end after them.
  NotifyPlugins(VEMRO_PLUGIN_MSG_TRACK_STARTED);
  FLyricSync->LyricSongStarted();
}

void TPelmarMain::SongFinished() {
  FLyricSync->LyricSongFinished();
  NotifyPlugins(VEMRO_PLUGIN_MSG_TRACK_ENDED);
}

void TPelmarMain::Periodic(int32_t PositionMs) { FLyricSync->LyricTick(PositionMs); }

void TPelmarMain::NotifyPlugins(int32_t Code) {
  // The index is checked against FList, the list that supplies the path, title and singer sent.
  if (!FPlugins || FCurrentIndex < 0 || FCurrentIndex >= FList.Count()) return;
  const auto& Item = FList.Item(FCurrentIndex);
  // The length is sent as a fraction of a day: 180000 ms gives 180000 / 86400000 ≈ 0.00208.
  FPlugins->NotifyTrack(Code, Item.Path, Item.Title, Item.Singer, FEngine->GetLength() / 86400000.0);
}

}  // namespace vemro
