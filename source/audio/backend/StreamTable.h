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
  static constexpr auto IdleOutputGrace = std::chrono::seconds(1);

  bool OutputWanted() const;
  void CloseIdleOutput();
  void Mix(float* Frames, size_t Count);
  void QueueEnd(DWORD Handle);
  void SyncLoop();
  void RunSyncs(DWORD Handle);

  std::mutex FLock;
  bool FInitialised = false;
  bool FHasOutput = false;  // not the "no sound" device 0
  bool FRunning = true;     // BASS_Start / BASS_Stop
  std::unique_ptr<IAudioOutput> FOutput;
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
  std::deque<DWORD> FSyncQueue;
  bool FSyncQuit = false;
  // When the paused output is to close; the sync thread closes it.
  std::optional<std::chrono::steady_clock::time_point> FCloseAt;
  std::mutex FSyncCallLock;  // held while sync procedures run
};

}  // namespace vemro::audio
