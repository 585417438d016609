#pragma once
// TPelmarMain: the controller of the whole player. It builds every long-lived object in
// a fixed order, drives the audio engine from the playlist, reacts to the engine's
// events, serves the messages other processes send, and reaches the window's controls
// only through IMainView and the desktop lyrics only through IDesktopLyrics. The list
// model is the one playlist. Everything here runs on the UI thread.

#include "audio/AudioEngine.h"
#include "audio/EffectPresets.h"
#include "function/Dispatcher.h"
#include "lyrics/DesktopLyrics.h"
#include "lyrics/LrcClass.h"
#include "lyrics/LrcService.h"
#include "lyrics/LyricSync.h"
#include "lyrics/LyricsOnline.h"
#include "main/CommandChannel.h"
#include "main/CommandRecord.h"
#include "main/MainView.h"
#include "main/PlayListModel.h"
#include "main/Settings.h"
#include "plugins/UPluginFramework.h"
#include "storage/PlaylistSaver.h"
#include "update/UntCkUpThread.h"

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemro {

struct TStartup {
  std::vector<std::string> Args;  // the command line without the program name
  std::string ExeFolder;          // the program folder, ending in "/"
};

class TPelmarMain : private ILyricPlayer, public ILyricsHost {
public:
  // The view and the desktop lyrics must outlive the controller. A command on the
  // command line is handled once the event loop runs, exactly like one handed over by a
  // later start.
  TPelmarMain(IDispatcher& Dispatcher, IMainView& View, IDesktopLyrics& DesktopLyrics,
              TCommandRecord& Record, const TStartup& Startup);
  // Closes a pending download file, then frees the engine, the plug-ins, the lyrics
  // service and the lyric store, in that order.
  ~TPelmarMain();
  TPelmarMain(const TPelmarMain&) = delete;
  TPelmarMain& operator=(const TPelmarMain&) = delete;

  // Messages 2734 and 1807 (others answer -1); the result is 1807's answer.
  int32_t HandleMessage(const TMessageFrame& Frame);
  // The window closes: the playlist and the settings are saved.
  void FormClose();
  // Waits until the playlist saves asked for so far are on disk.
  void FlushPlayList() { FPlayListSaver->Flush(); }

  // Transport.
  void btn_playClick();
  void btn_nextClick();
  void btn_previousClick();
  // A press on the progress bar, at PositionMs of the song.
  void tbrmainMouseDown(int32_t PositionMs);
  void tbrVChange(int32_t Value);
  void modBoxChange(int32_t Index);
  // A preset chosen in the sound-effect box applies at once.
  void effBoxChange(int32_t Index);
  // What the desktop's media controls ask beyond the buttons.
  void Pause();
  void Resume();
  void Stop();

  // The list. Rows are those of the list model as the view showed them.
  void lbl_openClick();
  void plst_listItemDblClick(int32_t Row);
  void pmdel_delselectClick(int32_t Row);
  void pmdel_clearlistClick();
  // Files and folders (with their playable files, in name order) appended as the open
  // dialog appends its files.
  void AddPaths(const std::vector<std::string>& Paths);
  // A file, folder or address appended and played, as a later start hands it over.
  void OpenPath(const std::string& Path);

  // The settings panel.
  void btn_lrcClick();
  void chkAutoRunClick();
  void pmm_setdownClick();
  void pmm_sdownClick();
  void HudButton3Click();
  void pmm_vemroClick();

  // ILyricsHost: the desktop lyrics window, its bar and the search dialog.
  std::optional<TLyricTrack> CurrentLyricTrack() const override { return CurrentTrack(); }
  std::string LyricFolder() const override;
  TLrcService* LyricsService() override { return FLyricsService.get(); }
  void ShiftLyricOffset(int32_t DeltaMs) override;
  std::string AcceptSearchedLyrics(const TLyricTrack& Track, const std::string& Text) override;
  void DesktopLyricsClosed() override;

  TPlayListModel& ListModel() { return FList; }
  // The entries in list order.
  std::vector<TPlayListItem> PlayList() const { return FList.Entries(); }
  int32_t CurrentIndex() const { return FCurrentIndex; }
  TPlayMode PlayMode() const { return FSettings.PlayMode; }
  const TSettings& Settings() const { return FSettings; }
  const std::string& DataFolder() const { return FDataFolder; }
  TAudioEngine& Engine() { return *FEngine; }
  TLrcClass& LyricStore() { return *FLyrics; }

private:
  struct TDownload;

  std::optional<TLyricTrack> CurrentTrack() const override;
  bool IsPlaying() const override;
  int32_t TrackLengthMs() const override;
  bool ShowLyrics() const override;
  bool Online() const override;

  void FormCreate(const TStartup& Startup);
  void ReadSettingsIntoControls();
  // Hands the failure hand-off what the settings save would write now.
  void KeepSettingsCrashCopy();

  void HandleCommandRecord();
  void RunOrDefer(const TCommand& Command);
  void RunCommand(const TCommand& Command);
  void AddFileCommand(const TCommand& Command);
  void AddNetListCommand(const TCommand& Command);
  int32_t RemoteControl(int32_t WParam, int32_t LParam);

  // Appends the file with its tag title (or its file name) and tag artist.
  void AddTaggedFile(const std::string& FileName);
  // Appends Files; when the list was empty before, the first one plays.
  void AddChosenFiles(const std::vector<std::string>& Files);
  void LoadPlayList();
  // Hands a snapshot of the list to the writer thread.
  void SavePlayList();
  void RemoveStaleSaveFiles() const;
  void ShowListOrHint();
  void DeleteEntry(uint64_t EntryId);
  void FinishDelete();
  void ClearList();
  bool ListBusy() const { return FFading; }
  // Task, to be called later (by the view, or from a posted task): it does nothing once
  // the controller is gone.
  template <class... TArgs, class TTask>
  auto WhileAlive(TTask Task) {
    return [Alive = std::weak_ptr<int>(FLifetime), Task = std::move(Task)](TArgs... Args) {
      if (!Alive.expired()) Task(std::move(Args)...);
    };
  }
  // The folder picker of LyricFolder or MusicFolder.
  void PickFolder(std::string TSettings::*Folder, const char* Fallback, const char* Title,
                  void (*Save)(const std::string&, const std::string&),
                  void (IMainView::*Show)(const std::string&));

  void PlayCurrent();
  const TPlayListItem* EntryAt(int32_t Index) const;
  bool Designates(int32_t Index) const { return Index >= 0 && Index < FList.Count(); }

  void EngineStateChanged(int32_t State);
  void EngineTrackEnded();
  void EngineTick(int32_t PositionMs);
  void EngineError(int32_t Code, int32_t Detail);
  void EngineDownload(const std::string& Block, bool Finished);
  void tmr_lanerrTimer();
  void PrepareDownload();
  // Decides, once the stream's size is known, whether the download is kept.
  void SettleDownload();
  void FinishDownload();
  void ApplyEffectPreset(int32_t Id);
  void StartUpdateCheck();

  // Reaction points at which the lyrics and the plug-ins take part.
  void SongStarted();
  void SongFinished();
  void Periodic(int32_t PositionMs);
  void ShowNowPlaying();
  // Plug-in notification 108 or 109 about the entry at CurrentIndex.
  void NotifyPlugins(int32_t Code);

  IDispatcher& FDispatcher;
  IMainView& FView;
  IDesktopLyrics& FDesktopLyrics;
  TCommandRecord& FRecord;
  std::string FExeFolder;
  std::string FDataFolder;
  TSettings FSettings;
  std::unique_ptr<TSettingsImage> FSettingsImage;
  std::unique_ptr<TPlaylistSaver> FPlayListSaver;

  std::unique_ptr<TAudioEngine> FEngine;
  std::unique_ptr<TEffectPresets> FPresets;
  std::unique_ptr<TUSGeneralPurpose> FPlugins;
  std::unique_ptr<TLrcService> FLyricsService;
  std::unique_ptr<TLyricsOnline> FLyricsOnline;  // after the service: its check ends first
  std::unique_ptr<TLrcClass> FLyrics;
  std::unique_ptr<TLyricSync> FLyricSync;  // after the service and the store: it goes first
  std::unique_ptr<TCheckUPDate> FUpdateCheck;
  TServerValues FServerValues;  // from the last update check
  TPlayListModel FList;
  int32_t FCurrentIndex = 0;
  size_t FLyricsTextShown = 0;  // the hash of the LRC text the view was given

  int32_t FTickCount = 0;
  int32_t FProgressMax = 0;
  std::unique_ptr<TTimer> FLanErrTimer;
  std::unique_ptr<TDownload> FDownload;

  // While an item fades out, commands from other processes wait here.
  bool FFading = false;
  std::deque<TCommand> FDeferred;
  // Tasks posted from engine threads check it: they may run after the controller is gone.
  std::shared_ptr<int> FLifetime = std::make_shared<int>(0);
};

// The file name without folder and extension.
std::string FileTitle(const std::string& FileName);
// The lower-case extensions (".mp3") of the patterns of a filter "Name|*.a;*.b|...".
std::vector<std::string> FilterExtensions(const std::string& FileFilter);
// Path itself when it is no folder; else the files below it (at any depth) whose
// extension a pattern of FileFilter names, in name order.
std::vector<std::string> PlayableFiles(const std::string& Path, const std::string& FileFilter);

}  // namespace vemro
