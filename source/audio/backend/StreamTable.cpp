#include "audio/backend/StreamTable.h"

#include "audio/backend/LibraryInternals.h"
#include "audio/backend/PulseOutput.h"
#include "audio/backend/SdlOutput.h"
#include "base/Log.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vemro::audio {
namespace {

std::string Environment(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

// The sound server is talked to natively unless an SDL driver is asked for by name;
// VEMRO_AUDIO_DRIVER=pulse asks for the native output.
bool ServerOutputWanted() {
  const std::string Driver = Environment("VEMRO_AUDIO_DRIVER");
  if (!Driver.empty()) return Driver == "pulse";
  return Environment("SDL_AUDIODRIVER").empty();
}

}  // namespace

TStreamTable& TStreamTable::Get() {
  static TStreamTable Table;
  return Table;
}

void TStreamTable::ConnectEarly() {
  std::lock_guard Guard(FLock);
  if (!FInitialised && !FServerOutput && ServerOutputWanted())
    FServerOutput = std::make_unique<TPulseOutput>();
}

int TStreamTable::Init(int Device) {
  std::lock_guard Guard(FLock);
  if (FInitialised) return BASS_ERROR_ALREADY;
  if (Device < -1) return BASS_ERROR_DEVICE;
  FDevice = Device < 0 ? 0 : Device;
  // The server's connection is made now at the latest, on its own thread, so that it is
  // ready by the first play; SDL is only made ready when the server is not to be used.
  if (Device < 0 && ServerOutputWanted()) {
    if (!FServerOutput) FServerOutput = std::make_unique<TPulseOutput>();
  } else if (Device != 0) {
    auto Output = std::make_unique<TSdlOutput>();
    if (!Output->SelectDevice(FDevice)) return Device < 0 ? BASS_ERROR_DRIVER : BASS_ERROR_DEVICE;
    FSdlOutput = std::move(Output);
  }
  FHasOutput = Device != 0;
  FRunning = true;
  FInitialised = true;
  FSyncQuit = false;
  FCloseAt.reset();
  FSyncThread = std::thread([this] { SyncLoop(); });
  return BASS_OK;
}

int TStreamTable::Free() {
  std::vector<DWORD> Handles;
  {
    std::lock_guard Guard(FLock);
    if (!FInitialised) return BASS_ERROR_INIT;
    for (const auto& [Handle, Stream] : FStreams) Handles.push_back(Handle);
  }
  for (DWORD Handle : Handles) FreeStream(Handle);
  {
    std::lock_guard Guard(FSyncQueueLock);
    FSyncQuit = true;
  }
  FSyncWake.notify_all();
  if (FSyncThread.get_id() == std::this_thread::get_id()) FSyncThread.detach();
  else if (FSyncThread.joinable()) FSyncThread.join();
  std::lock_guard Guard(FLock);
  FOutput = nullptr;
  FServerOutput.reset();
  FSdlOutput.reset();
  FHasOutput = false;
  FInitialised = false;
  return BASS_OK;
}

int TStreamTable::SetRunning(bool Running) {
  {
    std::lock_guard Guard(FLock);
    if (!FInitialised) return BASS_ERROR_INIT;
    FRunning = Running;
  }
  UpdateOutput();
  return BASS_OK;
}

bool TStreamTable::UpdateOutput() {
  std::lock_guard Guard(FLock);
  if (!FInitialised || !FHasOutput) return true;
  IAudioOutput* Output = FOutput;
  if (OutputWanted()) {
    if (!Output || !Output->IsOpen()) return OpenOutput();
    Output->Resume();
    return true;
  }
  if (Output && Output->IsOpen() && !Output->IsPaused()) {
    Output->Pause();
    {
      std::lock_guard Queue(FSyncQueueLock);
      FCloseAt = std::chrono::steady_clock::now() + IdleOutputGrace;
    }
    FSyncWake.notify_all();
  }
  return true;
}

// Under FLock: the server's output when it answers, SDL otherwise. The log tells which,
// or that none opens, each time that changes.
bool TStreamTable::OpenOutput() {
  const auto Pull = [this](float* Frames, size_t Count) { return Mix(Frames, Count); };
  const auto Lost = [this] {
    {
      std::lock_guard Guard(FSyncQueueLock);
      FOutputLost = true;
    }
    FSyncWake.notify_all();
  };
  // Each output is named before it opens: it may pull a short song to its end before Open
  // returns, and that end is timed by what the output still holds.
  IAudioOutput* const Before = FOutput;
  const auto TryOpen = [&](IAudioOutput* Output) {
    FOutput = Output;
    return Output && Output->Open({OutputRate, 2}, Pull, Lost);
  };
  IAudioOutput* Opened = nullptr;
  if (TryOpen(FServerOutput.get())) Opened = FServerOutput.get();
  else if (TryOpen(SdlOutput())) Opened = FSdlOutput.get();
  FOutput = Opened;
  if (Opened == Before && FOutputLogged) return Opened != nullptr;
  FOutputLogged = true;
  if (!Opened) {
    LogWarning("audio output: no device opens (" + SdlError() + ")");
  } else if (Opened == FServerOutput.get()) {
    LogInfo("audio output: the sound server (PulseAudio protocol)");
  } else {
    const char* Driver = Sdl()->GetCurrentAudioDriver();
    LogInfo(std::string("audio output: SDL, driver ") + (Driver ? Driver : "none"));
  }
  return Opened != nullptr;
}

IAudioOutput* TStreamTable::SdlOutput() {
  if (!FSdlOutput) {
    auto Sdl = std::make_unique<TSdlOutput>();
    if (!Sdl->SelectDevice(FDevice)) return nullptr;
    FSdlOutput = std::move(Sdl);
  }
  return FSdlOutput.get();
}

void TStreamTable::FlushOutput() {
  std::lock_guard Guard(FLock);
  if (IAudioOutput* Output = FOutput) Output->Flush();
}

void TStreamTable::RewriteBuffered() {
  std::lock_guard Guard(FLock);
  IAudioOutput* Output = FOutput;
  if (!Output || !Output->IsOpen()) return;
  const int64_t Unheard = Output->PendingFrames();
  if (Unheard <= 0) return;
  Output->Flush();
  RewindStreams(Unheard);
}

// Asked on every tick of the engine: one question to the output (a closed one holds none).
int64_t TStreamTable::UnheardFrames() {
  IAudioOutput* Output = FOutput;
  return Output ? Output->PendingFrames() : 0;
}

// Under FLock: the streams that still sound go back by what the output dropped.
void TStreamTable::RewindStreams(int64_t Frames) {
  for (const auto& [Handle, Stream] : FStreams) {
    if (Stream->IsDecodeChannel() || Stream->Activity() == BASS_ACTIVE_STOPPED) continue;
    Stream->SetPositionBytes(Stream->PositionBytes(Frames));
  }
}

bool TStreamTable::Initialised() {
  std::lock_guard Guard(FLock);
  return FInitialised;
}

bool TStreamTable::CanPlay() {
  std::lock_guard Guard(FLock);
  return FHasOutput;
}

bool TStreamTable::OutputRunning() {
  std::lock_guard Guard(FLock);
  return FRunning;
}

HSTREAM TStreamTable::AddStream(DWORD Flags, std::unique_ptr<IByteSource> Source,
                                std::unique_ptr<IAudioDecoder> Decoder) {
  std::lock_guard Guard(FLock);
  const DWORD Handle = 0x80000000u | ++FLastHandle;
  auto Stream = std::make_shared<TStream>(Handle, Flags, std::move(Source), std::move(Decoder));
  if (!Stream->IsDecodeChannel()) {
    Stream->SetEndHandler([this, Handle] { QueueEnd(Handle); });
    if (FHasOutput) {
      std::lock_guard Mixing(FMixLock);
      FMixed.push_back(Stream.get());
    }
  }
  FStreams.emplace(Handle, std::move(Stream));
  return Handle;
}

std::shared_ptr<TStream> TStreamTable::Find(DWORD Handle) {
  std::lock_guard Guard(FLock);
  const auto It = FStreams.find(Handle);
  return It == FStreams.end() ? nullptr : It->second;
}

std::shared_ptr<TStream> TStreamTable::FindByFx(HFX Fx) {
  std::lock_guard Guard(FLock);
  const auto Owner = FFxOwners.find(Fx);
  if (Owner == FFxOwners.end()) return nullptr;
  const auto It = FStreams.find(Owner->second);
  return It == FStreams.end() ? nullptr : It->second;
}

bool TStreamTable::FreeStream(DWORD Handle) {
  std::shared_ptr<TStream> Stream;
  {
    std::lock_guard Guard(FLock);
    const auto It = FStreams.find(Handle);
    if (It == FStreams.end()) return false;
    Stream = std::move(It->second);
    FStreams.erase(It);
    FSyncs.erase(Handle);
    std::erase_if(FFxOwners, [&](const auto& Entry) { return Entry.second == Handle; });
    // Once the mix lock is let go, the stream is not being mixed and will not be again.
    {
      std::lock_guard Mixing(FMixLock);
      std::erase(FMixed, Stream.get());
    }
  }
  // What the output holds of it is not to be heard after it is gone.
  RewriteBuffered();
  Stream->Shutdown();
  UpdateOutput();
  // No sync of the stream may run once it is freed, unless it is the caller.
  if (std::this_thread::get_id() != FSyncThread.get_id()) std::lock_guard Wait(FSyncCallLock);
  return true;
}

HFX TStreamTable::AddFx(DWORD Handle, int Priority) {
  auto Stream = Find(Handle);
  if (!Stream) return 0;
  std::lock_guard Guard(FLock);
  const HFX Fx = 0x40000000u | ++FLastHandle;
  FFxOwners.emplace(Fx, Handle);
  return Stream->AddFx(Fx, Priority);
}

void TStreamTable::ForgetFx(HFX Fx) {
  std::lock_guard Guard(FLock);
  FFxOwners.erase(Fx);
}

HSYNC TStreamTable::AddSync(DWORD Handle, SYNCPROC Proc, void* User) {
  std::lock_guard Guard(FLock);
  if (!FStreams.count(Handle)) return 0;
  const HSYNC Sync = 0x10000000u | ++FLastHandle;
  FSyncs[Handle].push_back({Sync, Proc, User});
  return Sync;
}

bool TStreamTable::OutputWanted() const {
  return FRunning && std::any_of(FStreams.begin(), FStreams.end(), [](const auto& Entry) {
           const DWORD Activity = Entry.second->Activity();
           return Activity != BASS_ACTIVE_STOPPED && Activity != BASS_ACTIVE_PAUSED;
         });
}

// A paused stream whose unheard sound the output drops with its close plays that sound
// again when it resumes.
void TStreamTable::CloseIdleOutput() {
  std::lock_guard Guard(FLock);
  IAudioOutput* Output = FOutput;
  if (!Output || !Output->IsPaused()) return;
  RewindStreams(Output->PendingFrames());
  Output->Close();
}

// The sound server went away: what played ends, as at the end of a song, and the next
// play opens an output anew.
void TStreamTable::HandleOutputLost() {
  std::vector<DWORD> Ended;
  {
    std::lock_guard Guard(FLock);
    if (IAudioOutput* Output = FOutput) Output->Close();
    for (const auto& [Handle, Stream] : FStreams) {
      const DWORD Activity = Stream->Activity();
      if (Stream->IsDecodeChannel() || Activity == BASS_ACTIVE_STOPPED) continue;
      Stream->Stop();
      Ended.push_back(Handle);
    }
  }
  LogWarning("audio output: the sound server went away");
  for (DWORD Handle : Ended) RunSyncs(Handle);
}

size_t TStreamTable::Mix(float* Frames, size_t Count) {
  std::fill(Frames, Frames + Count * 2, 0.0f);
  std::lock_guard Guard(FMixLock);
  if (FScratch.size() < Count * 2) FScratch.resize(Count * 2);
  size_t Sounding = 0;
  for (TStream* Stream : FMixed)
    Sounding = std::max(Sounding, Stream->MixInto(Frames, FScratch.data(), Count));
  for (size_t I = 0; I < Count * 2; ++I) Frames[I] = std::clamp(Frames[I], -1.0f, 1.0f);
  return Sounding;
}

// The end syncs run once the output has played what it holds of the stream.
void TStreamTable::QueueEnd(DWORD Handle) {
  const auto Unheard = std::chrono::microseconds(UnheardFrames() * 1000000 / OutputRate);
  {
    std::lock_guard Guard(FSyncQueueLock);
    FSyncQueue.push_back({Handle, std::chrono::steady_clock::now() + Unheard});
  }
  FSyncWake.notify_all();
}

// Runs end syncs when due, closes the idle output when its time comes, and handles the
// loss of the output; on quit, the syncs already queued still run.
void TStreamTable::SyncLoop() {
  std::unique_lock Lock(FSyncQueueLock);
  for (;;) {
    const auto Now = std::chrono::steady_clock::now();
    if (FOutputLost) {
      FOutputLost = false;
      Lock.unlock();
      HandleOutputLost();
      UpdateOutput();
    } else if (!FSyncQueue.empty() && (FSyncQuit || FSyncQueue.front().Due <= Now)) {
      const DWORD Handle = FSyncQueue.front().Handle;
      FSyncQueue.pop_front();
      Lock.unlock();
      RunSyncs(Handle);
      UpdateOutput();
    } else if (FSyncQuit) {
      return;
    } else if (FCloseAt && *FCloseAt <= Now) {
      FCloseAt.reset();
      Lock.unlock();
      CloseIdleOutput();
    } else {
      std::optional<std::chrono::steady_clock::time_point> WakeAt = FCloseAt;
      if (!FSyncQueue.empty() && (!WakeAt || FSyncQueue.front().Due < *WakeAt))
        WakeAt = FSyncQueue.front().Due;
      if (WakeAt) FSyncWake.wait_until(Lock, *WakeAt);
      else FSyncWake.wait(Lock);
      continue;
    }
    Lock.lock();
  }
}

void TStreamTable::RunSyncs(DWORD Handle) {
  std::lock_guard Running(FSyncCallLock);
  std::vector<TSync> Syncs;
  {
    std::lock_guard Guard(FLock);
    const auto It = FSyncs.find(Handle);
    if (It != FSyncs.end()) Syncs = It->second;
  }
  for (const TSync& Sync : Syncs) Sync.Proc(Sync.Handle, Handle, 0, Sync.User);
}

std::string StreamFileName(DWORD Handle) {
  auto Stream = TStreamTable::Get().Find(Handle);
  return Stream ? Stream->Source().FileName() : std::string();
}

}  // namespace vemro::audio
