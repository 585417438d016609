#pragma once
// The audio library's table of streams: handles, their effects and syncs, the output
// that plays them and the thread that runs their end syncs.

#include "audio/backend/AudioOutput.h"
#include "audio/backend/NetSource.h"
#include "audio/backend/Stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vemro::audio {

class TStreamTable {
public:
  static TStreamTable& Get();

  // Threads still running at exit() are stopped and joined here, not left to abort.
  ~TStreamTable() { Free(); }

  // Starts connecting to the sound server, where it is to be used, before Init.
  void ConnectEarly();
  // BASS_OK or the library's error code.
  int Init(int Device);
  int Free();
  int SetRunning(bool Running);
  bool Initialised();
  bool CanPlay();
  bool OutputRunning();
  // The device plays while a stream plays and the output is started. Otherwise it is
  // paused at once and closed a little later, so that changing songs does not close
  // and reopen it. False when it is wanted but does not open.
  bool UpdateOutput();
  // Drops the sound the output holds (a seek or a stop).
  void FlushOutput();
  // Makes a change to the sound (volume, equalizer) heard at once: what the output holds
  // is dropped and the streams go back to where the ear is.
  void RewriteBuffered();
  // Frames the output holds that have not been heard yet.
  int64_t UnheardFrames();

  HSTREAM AddStream(DWORD Flags, std::unique_ptr<IByteSource> Source,
                    std::unique_ptr<IAudioDecoder> Decoder);
  std::shared_ptr<TStream> Find(DWORD Handle);
  std::shared_ptr<TStream> FindByFx(HFX Fx);
  bool FreeStream(DWORD Handle);
  HFX AddFx(DWORD Handle, int Priority);
  void ForgetFx(HFX Fx);
  HSYNC AddSync(DWORD Handle, SYNCPROC Proc, void* User);

  TNetOptions NetOptions() const {
    return {static_cast<int>(FNetTimeout.load()), FNetPlaylist.load() != 0};
  }
  std::atomic<DWORD> FNetTimeout{5000};
  std::atomic<DWORD> FNetBuffer{5000};
  std::atomic<DWORD> FNetPrebuf{75};
  std::atomic<DWORD> FNetPlaylist{0};

private:
  struct TSync {
    HSYNC Handle;
    SYNCPROC Proc;
    void* User;
  };
  struct TEnd {
    DWORD Handle;
    // When the output will have played the stream's last sound.
    std::chrono::steady_clock::time_point Due;
  };
  static constexpr auto IdleOutputGrace = std::chrono::seconds(1);

  bool OutputWanted() const;
  bool OpenOutput();
  // SDL's output for the chosen device, made on first use; null where that device is not.
  IAudioOutput* SdlOutput();
  void RewindStreams(int64_t Frames);
  void CloseIdleOutput();
  void HandleOutputLost();
  size_t Mix(float* Frames, size_t Count);
  void QueueEnd(DWORD Handle);
  void SyncLoop();
  void RunSyncs(DWORD Handle);

  std::mutex FLock;
  bool FInitialised = false;
  bool FHasOutput = false;  // not the "no sound" device 0
  bool FRunning = true;     // BASS_Start / BASS_Stop
  int FDevice = 0;
  // The sound server's output when it is to be tried first, and SDL, made when needed.
  std::unique_ptr<IAudioOutput> FServerOutput;
  std::unique_ptr<IAudioOutput> FSdlOutput;
  // The one of them that was opened last; read without FLock by the end handler.
  std::atomic<IAudioOutput*> FOutput{nullptr};
  bool FOutputLogged = false;
  DWORD FLastHandle = 0;
  std::map<DWORD, std::shared_ptr<TStream>> FStreams;
  std::map<HFX, DWORD> FFxOwners;
  std::map<DWORD, std::vector<TSync>> FSyncs;

  // The streams the output mixes. A lock of its own: not every SDL driver (the dummy one
  // among them) holds the device lock while it calls back.
  std::mutex FMixLock;
  std::vector<float> FScratch;
  std::vector<TStream*> FMixed;

  std::thread FSyncThread;
  std::mutex FSyncQueueLock;
  std::condition_variable FSyncWake;
  std::deque<TEnd> FSyncQueue;
  bool FSyncQuit = false;
  bool FOutputLost = false;
  // When the paused output is to close; the sync thread closes it.
  std::optional<std::chrono::steady_clock::time_point> FCloseAt;
  std::mutex FSyncCallLock;  // held while sync procedures run
};

}  // namespace vemro::audio
