#pragma once
// TPlayerController: the controller of the whole player. It builds every long-lived object in
// a fixed order, drives the audio engine from the playlist, reacts to the engine's
// events, serves the messages other processes send, and reaches the window's controls
// only through IMainView and the desktop lyrics only through IDesktopLyrics. The list
// model is the one playlist. Everything here runs on the UI thread.

#include "app/CommandChannel.h"
#include "app/CommandRecord.h"
#include "app/MainView.h"
#include "app/PlaylistModel.h"
#include "app/Settings.h"
#include "audio/AudioEngine.h"
#include "audio/EqualizerPresets.h"
#include "base/Dispatcher.h"
#include "lyrics/FollowedLyrics.h"
#include "lyrics/LrcService.h"
#include "lyrics/LyricStore.h"
#include "lyrics/LyricSync.h"
#include "lyrics/LyricsOnline.h"
#include "lyrics/LyricsUiInterfaces.h"
#include "plugins/PluginHost.h"
#include "storage/PlaylistSaver.h"
#include "update/UpdateCheck.h"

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

class TPlayerController final : private ILyricPlayer, public ILyricsHost {
public:
  // The view and the desktop lyrics must outlive the controller. A command on the
  // command line is handled once the event loop runs, exactly like one handed over by a
  // later start.
  TPlayerController(IDispatcher& Dispatcher, IMainView& View, IDesktopLyrics& DesktopLyrics,
                    TCommandRecord& Record, const TStartup& Startup);
  // Closes a pending download file, then frees the engine, the plug-ins, the lyrics
  // service and the lyric store, in that order.
  ~TPlayerController();
  TPlayerController(const TPlayerController&) = delete;
  TPlayerController& operator=(const TPlayerController&) = delete;

  // Starts the update check and, without an update host, the check of the lyrics service's
  // server: both load the download library on a worker thread, which would hold up the
  // dynamic loader while the first song starts, so the program asks for them once it has.
  // Until then the lyrics are looked for offline. Once only.
  void StartNetworkChecks();

  // Messages 2734 and 1807 (others answer -1); the result is 1807's answer.
  int32_t HandleMessage(const TMessageFrame& Frame);
  // The window closes: the playlist and the settings are saved.
  void FormClose();
  // Waits until the playlist saves asked for so far are on disk.
  void FlushPlaylist() { FPlaylistSaver->Flush(); }

  // Transport.
  void TogglePlay();
  void PlayNext();
  void PlayPrevious();
  // A press on the progress bar, at PositionMs of the song.
  void SeekTo(int32_t PositionMs);
  void SetVolume(int32_t Value);
  void SetPlayMode(int32_t Index);
  // A preset chosen in the sound-effect box applies at once.
  void ApplyEqualizerPreset(int32_t Index);
  // What the desktop's media controls ask beyond the buttons.
  void Pause();
  void Resume();
  void Stop();

  // The list. Rows are those of the list model as the view showed them.
  void AddFilesFromDialog();
  void PlayRow(int32_t Row);
  void AskDeleteRow(int32_t Row);
  void ClearPlaylist();
  // Files and folders (with their playable files, in name order) appended as the open
  // dialog appends its files.
  void AddPaths(const std::vector<std::string>& Paths);
  // A file, folder or address appended and played, as a later start hands it over.
  void OpenPath(const std::string& Path);

  // The settings panel.
  void ToggleDesktopLyrics();
  // The desktop lyrics locked or unlocked, from the main menu or the bar.
  void SetLyricsLocked(bool Locked);
  void SetLyricsSecondLine(TSecondLine Look);
  void SetLyricsFill(TLyricFill Fill);
  void SetHideLyricsWhenPaused(bool Hide);
  void ToggleAutoRun();
  void ChooseLyricsFolder();
  void ChooseMusicFolder();
  void SaveSettings();
  void OpenHomePage();
  // "Lyrics for": Players are the other players on the desktop (null: none; they must
  // outlive the controller or be replaced first); the choice is applied and saved at once.
  void FollowPlayers(IFollowedPlayer* Players);
  void SetLyricsFor(const std::string& LyricsFor);
  // The choices as the players on the desktop are now, shown to the view too.
  std::vector<TLyricsForChoice> RefreshLyricsForChoices();

  // ILyricsHost: the desktop lyrics window, its bar and the search dialog.
  // They act on the followed player's track while the window shows its lyrics.
  std::optional<TLyricTrack> CurrentLyricTrack() const override;
  std::string LyricFolder() const override;
  TLrcService* LyricsService() override { return FLyricsService.get(); }
  void ShiftLyricOffset(int32_t DeltaMs) override;
  std::string AcceptSearchedLyrics(const TLyricTrack& Track, const std::string& Text) override;
  void RefuseShownLyrics() override;
  void MarkNoLyrics() override;
  void DesktopLyricsClosed() override;
  void LockDesktopLyrics() override { SetLyricsLocked(true); }
  void StepLyricsSize(int32_t Steps) override;
  void LyricsMoved() override;
  void LyricsPlaceLost() override;
  // "Reset position": the lyrics window back at its place of old, the place remembered for
  // this screen layout forgotten.
  void ResetLyricsPlace();

  TPlaylistModel& ListModel() { return FList; }
  // The entries in list order.
  std::vector<TPlaylistItem> Playlist() const { return FList.Entries(); }
  int32_t CurrentIndex() const { return FCurrentIndex; }
  TPlayMode PlayMode() const { return FSettings.PlayMode; }
  const TSettings& Settings() const { return FSettings; }
  const std::string& DataFolder() const { return FDataFolder; }
  TAudioEngine& Engine() { return *FEngine; }
  TLyricStore& LyricStore() { return *FLyrics; }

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
  void LoadPlaylist();
  // Hands a snapshot of the list to the writer thread.
  void SavePlaylist();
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
  const TPlaylistItem* EntryAt(int32_t Index) const;
  bool Designates(int32_t Index) const { return Index >= 0 && Index < FList.Count(); }

  void EngineStateChanged(TEngineState State);
  // The lyrics window shown or hidden as playback and "hide when paused" want it.
  void FollowPlaybackWithLyrics();
  void EngineTrackEnded();
  void EngineTick(int32_t PositionMs);
  void EngineError(TEngineState Code, int32_t Detail);
  void EngineDownload(const std::string& Block, bool Finished);
  void RetryFailedOpen();
  void PrepareDownload();
  // Decides, once the stream's size is known, whether the download is kept.
  void SettleDownload();
  void FinishDownload();
  void ApplyPresetById(int32_t Id);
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
  std::unique_ptr<TPlaylistSaver> FPlaylistSaver;

  std::unique_ptr<TAudioEngine> FEngine;
  std::unique_ptr<TEqualizerPresets> FPresets;
  std::unique_ptr<TPluginHost> FPlugins;
  std::unique_ptr<TLrcService> FLyricsService;
  std::unique_ptr<TLyricsOnline> FLyricsOnline;  // after the service: its check ends first
  std::unique_ptr<TLyricStore> FLyrics;
  // The window's line passes through it, and it holds the lyrics of a followed player.
  std::unique_ptr<TFollowedLyrics> FFollowedLyrics;
  IFollowedPlayer* FPlayers = nullptr;     // the other players on the desktop; null: none
  std::unique_ptr<TLyricSync> FLyricSync;  // after the service and the store: it goes first
  std::unique_ptr<TUpdateCheck> FUpdateCheck;
  TServerValues FServerValues;  // from the last update check
  TPlaylistModel FList;
  int32_t FCurrentIndex = 0;
  size_t FLyricsTextShown = 0;  // the hash of the LRC text the view was given

  int32_t FProgressMax = 0;
  std::unique_ptr<ITimer> FFailedOpenTimer;
  std::unique_ptr<TDownload> FDownload;

  // While an item fades out, commands from other processes wait here.
  bool FFading = false;
  bool FLyricsDragged = false;  // by the user, since the start or the last reset
  std::deque<TCommand> FDeferred;
  // Tasks posted from engine threads check it: they may run after the controller is gone.
  std::shared_ptr<int> FLifetime = std::make_shared<int>(0);
};

}  // namespace vemro
