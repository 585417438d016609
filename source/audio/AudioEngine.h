#pragma once
// TAudioEngine: the player's one owner of sound output. The main window creates it,
// attaches its events, and drives it from the UI thread: Play a file path or URL,
// Pause, Resume, Stop, seek, volume, the ten-band equalizer, and ReadTags for files
// being added to the list. Opening runs on a worker thread, one open at a time.
//
// Threads of the events:
// - UI thread (through the dispatcher): OnTick, OnError, OnStateChange for 1001, 1002,
//   1003 and 1006.
// - the opener thread: OnStateChange(TEngineState::Connecting), when a source did not open as
//   a file and is tried as a URL;
// - the audio library's threads: OnTrackEnd (sync thread) and OnDownload (download
//   thread).
// Handlers called off the UI thread must hand their work to the UI thread with
// IDispatcher::Post, never Send: the UI thread may be waiting for that very thread
// (Play frees the old stream, destruction waits for the opener).
//
// Errors never throw: they arrive as OnError(Code, Detail):
//   (1004, -1)  the audio library has the wrong version (construction)
//   (1001, -2)  the output device failed to initialise (construction)
//   (1004, -3)  Play while an open was in flight; that request was dropped
//   (1006, n)   the source produced no stream; n is the library's error code of the
//               failed URL open (Bass.h), 0 when a Stop discarded the stream.

#include "audio/backend/AudioLibrary.h"
#include "base/Dispatcher.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vemro {

// The values are the ones plug-ins and the lyrics window have always been told.
enum class TEngineState : int32_t {
  Stopped = 1001,
  Playing = 1002,
  Paused = 1003,
  Ended = 1004,
  Connecting = 1005,
  OpenFailed = 1006,
};

struct TTags {
  std::string Title;
  std::string Artist;
  std::string Album;
  double Length = 0;  // days
};

// What OnTick hands out: AuxData is always zero; the first 2048 bytes of WaveData are
// the playing stream's most recent output (16-bit stereo), all zero when not playing or
// while nobody wants it (SetWaveWanted).
using TAuxData = std::array<uint32_t, 1025>;
using TWaveData = std::array<uint32_t, 2049>;

using TEqGains = std::array<int32_t, 10>;

class TAudioEngine {
public:
  // AppFolder ends in "/"; its b_*.so format add-ins are loaded. Failures are kept in
  // StartupError.
  TAudioEngine(IDispatcher& Dispatcher, const std::string& AppFolder);
  // Stops (raising OnStateChange(1001)), waits for an open in flight, frees the library.
  ~TAudioEngine();
  TAudioEngine(const TAudioEngine&) = delete;
  TAudioEngine& operator=(const TAudioEngine&) = delete;

  // The filter text of the original library, kept for add-in authors.
  static std::string FixedFileFilter();
  // Starts connecting to the sound server before any engine exists, so that the
  // connection is made while the rest of the program starts.
  static void ConnectOutputEarly();

  // Frees the current stream and opens Source (a file path, else a URL) on the
  // opener thread; ends in 1002 or 1006. While another source opens, that open is
  // cancelled (it ends within a second whatever its server does) and Source opens next.
  void Play(const std::string& Source);
  void Pause();
  void Resume();
  // Also cancels a running open, which then ends within a second with (1006, n).
  void Stop();
  // Milliseconds; 0 without a stream.
  int32_t GetPosition() const;
  void SetPosition(int32_t Ms);
  int32_t GetLength() const;
  // 0 to 100; kept for the streams opened later.
  void SetVolume(float Value);
  // Whether the ticks carry the recent output; without it they cost less. Wanted at first.
  void SetWaveWanted(bool Wanted) { FWaveWanted = Wanted; }
  // How often OnTick comes while not stopped: every 50 ms unless asked otherwise. Each tick
  // wakes the UI thread, so a caller that works at a slower pace asks for that pace.
  void SetTickInterval(int32_t Ms) { FTimer->SetInterval(Ms); }

  // Gains in dB of the bands at 80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000 and
  // 14000 Hz; kept and applied to every stream opened later.
  void SetEqualizer(const TEqGains& Gains);
  void ResetEqualizer();
  const TEqGains& EqGains() const { return FEqGains; }

  // Title, artist, album and length of a file, read on a separate stream; all empty
  // and 0 when it does not open.
  void ReadTags(const std::string& FileName, TTags& Tags);

  TEngineState State() const { return FState.load(); }
  // The size of the network song the last open gave, set before its TEngineState::Playing: 0 for
  // a file, an endless stream or a failed open.
  int64_t DownloadTotal() const { return FDownloadTotal; }
  // "所有音乐|*.mp1;...;*.aif" and the patterns of every loaded add-in.
  const std::string& FileFilter() const { return FFileFilter; }
  // 0, or the construction error's detail (-1, -2) that OnError could not yet report.
  int32_t StartupError() const { return FStartupError; }

  std::function<void(TEngineState State, int32_t LengthMs, int32_t PositionMs,
                     const TAuxData& AuxData, const TWaveData& WaveData)>
      OnTick;
  std::function<void(TEngineState Code, int32_t Detail)> OnError;
  std::function<void(TEngineState State)> OnStateChange;
  std::function<void(TEngineState State)> OnTrackEnd;
  // Buffer null once the download is complete; User is always null.
  std::function<void(const void* Buffer, uint32_t Length, void* User)> OnDownload;

private:
  struct TOpener;

  void LoadPlugins(const std::string& AppFolder);
  void RunOpener(TOpener& Opener);
  void CancelOpen();
  void OpenFinished(const std::shared_ptr<TOpener>& Opener);
  void CreateEqualizer();
  void ApplyEqualizer();
  // Plays the stream; where no audio device opens, the user is told (once a run).
  void PlayChannel();
  void TimerTick();
  void FillWaveData(bool Sound);
  void SetState(TEngineState State);
  // On the UI thread: the state, the timer, then OnStateChange.
  void ChangeState(TEngineState State);
  void UpdateTimer();
  void ReportError(TEngineState Code, int32_t Detail);
  static void EndSync(HSYNC Sync, DWORD Channel, DWORD Data, void* User);
  static void DownloadProc(const void* Buffer, DWORD Length, void* User);

  IDispatcher& FDispatcher;
  HSTREAM FHandle = 0;
  HPLUGIN FLastPlugin = 0;
  int64_t FLengthBytes = 0;
  int64_t FDownloadTotal = 0;
  std::unique_ptr<ITimer> FTimer;
  std::array<HFX, 10> FEqHandles{};
  static constexpr std::array<int32_t, 10> FEqCenters{80,   170,  310,   600,   1000,
                                                      3000, 6000, 10000, 12000, 14000};
  TAuxData FAuxData{};
  TWaveData FWaveData{};
  bool FWaveWanted = true;
  TEqGains FEqGains{};
  std::atomic<TEngineState> FState{TEngineState::Stopped};
  std::string FSource;
  float FVolume = 0;
  std::string FFileFilter;
  std::shared_ptr<TOpener> FOpener;
  std::optional<std::string> FNextSource;  // asked for while FOpener runs
  bool FLibraryReady = false;
  int32_t FStartupError = 0;
  // Tasks the opener posts check it: they may run after the engine is gone.
  std::shared_ptr<int> FLifetime = std::make_shared<int>(0);
};

}  // namespace vemro
