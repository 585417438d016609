#include "audio/backend/StreamTable.h"

#include "audio/backend/LibraryInternals.h"
#include "audio/backend/SdlOutput.h"

#include <algorithm>

namespace vemro::audio {

TStreamTable& TStreamTable::Get() {
  static TStreamTable Table;
  return Table;
}

int TStreamTable::Init(int Device) {
  std::lock_guard Guard(FLock);
  if (FInitialised) return BASS_ERROR_ALREADY;
  if (Device < -1) return BASS_ERROR_DEVICE;
  if (Device != 0) {
    auto Output = std::make_unique<TSdlOutput>();
    if (!Output->SelectDevice(Device < 0 ? 0 : Device))
      return Device < 0 ? BASS_ERROR_DRIVER : BASS_ERROR_DEVICE;
    FOutput = std::move(Output);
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
  FOutput.reset();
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
  if (OutputWanted()) {
    if (!FOutput->IsOpen())
      return FOutput->Open({OutputRate, 2},
                           [this](float* Frames, size_t Count) { Mix(Frames, Count); });
    FOutput->Resume();
    return true;
  }
  if (FOutput->IsOpen() && !FOutput->IsPaused()) {
    FOutput->Pause();
    {
      std::lock_guard Queue(FSyncQueueLock);
      FCloseAt = std::chrono::steady_clock::now() + IdleOutputGrace;
    }
    FSyncWake.notify_all();
  }
  return true;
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
    std::lock_guard Mixing(FMixLock);
    std::erase(FMixed, Stream.get());
  }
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

void TStreamTable::CloseIdleOutput() {
  std::lock_guard Guard(FLock);
  if (FOutput && FOutput->IsPaused()) FOutput->Close();
}

void TStreamTable::Mix(float* Frames, size_t Count) {
  std::fill(Frames, Frames + Count * 2, 0.0f);
  std::lock_guard Guard(FMixLock);
  if (FScratch.size() < Count * 2) FScratch.resize(Count * 2);
  for (TStream* Stream : FMixed) Stream->MixInto(Frames, FScratch.data(), Count);
  for (size_t I = 0; I < Count * 2; ++I) Frames[I] = std::clamp(Frames[I], -1.0f, 1.0f);
}

void TStreamTable::QueueEnd(DWORD Handle) {
  {
    std::lock_guard Guard(FSyncQueueLock);
    FSyncQueue.push_back(Handle);
  }
  FSyncWake.notify_all();
}

void TStreamTable::SyncLoop() {
  for (;;) {
    DWORD Handle;
    {
      std::unique_lock Lock(FSyncQueueLock);
      const auto Ready = [this] { return FSyncQuit || !FSyncQueue.empty(); };
      if (!FCloseAt) {
        FSyncWake.wait(Lock, [&] { return Ready() || FCloseAt; });
        if (!Ready()) continue;
      } else if (!FSyncWake.wait_until(Lock, *FCloseAt, Ready)) {
        FCloseAt.reset();
        Lock.unlock();
        CloseIdleOutput();
        continue;
      }
      if (FSyncQueue.empty()) return;
      Handle = FSyncQueue.front();
      FSyncQueue.pop_front();
    }
    RunSyncs(Handle);
    UpdateOutput();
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
