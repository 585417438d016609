#include "audio/backend/SdlOutput.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vemro::audio {

// Devices being closed; shared with the closing threads, which may outlive the output.
class TSdlOutput::TClosing {
public:
  void Started() {
    std::lock_guard Guard(FLock);
    ++FCount;
  }
  void Finished() {
    std::lock_guard Guard(FLock);
    --FCount;
    FNone.notify_all();
  }
  // True when there was a close to wait for and it has ended.
  bool WaitUntilNone() {
    std::unique_lock Lock(FLock);
    return FCount > 0 &&
           FNone.wait_for(Lock, std::chrono::seconds(2), [this] { return FCount == 0; });
  }

private:
  std::mutex FLock;
  std::condition_variable FNone;
  int FCount = 0;
};

// One count for the process: a device an earlier output closes still holds a driver
// that has only one.
std::shared_ptr<TSdlOutput::TClosing> TSdlOutput::ClosingDevices() {
  static const auto Closing = std::make_shared<TClosing>();
  return Closing;
}

bool TSdlOutput::SelectDevice(int Device) {
  FSdl = Sdl();
  if (!FSdl || FSdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // The subsystem stays up for the process: quitting it would wait for the devices
  // still being closed on their own threads.
  if (Device <= 0) {
    FDeviceName.reset();
    return true;
  }
  const char* Name = FSdl->GetAudioDeviceName(Device - 1, 0);
  if (!Name) return false;
  FDeviceName = Name;
  return true;
}

bool TSdlOutput::Open(const TOutputFormat& Format, TPullAudio Pull, TOutputLost) {
  if (FDevice) return true;
  SDL_AudioSpec Want{};
  Want.freq = Format.Rate;
  Want.format = AUDIO_F32SYS;
  Want.channels = static_cast<Uint8>(Format.Channels);
  Want.samples = BufferFrames;
  Want.callback = &TSdlOutput::Callback;
  auto Slot = std::make_unique<TSlot>();
  Slot->Pull = std::move(Pull);
  Slot->Channels = Format.Channels;
  Want.userdata = Slot.get();
  SDL_AudioSpec Have{};
  const char* Name = FDeviceName ? FDeviceName->c_str() : nullptr;
  FDevice = FSdl->OpenAudioDevice(Name, 0, &Want, &Have, 0);
  // Drivers with one output device (dummy, disk) refuse a second while the last
  // one is still closing.
  if (!FDevice && FClosing->WaitUntilNone())
    FDevice = FSdl->OpenAudioDevice(Name, 0, &Want, &Have, 0);
  if (!FDevice) return false;
  FSlot = std::move(Slot);
  FSdl->PauseAudioDevice(FDevice, 0);
  return true;
}

// Silences the device at once and closes it on a thread of its own: SDL's close waits
// two buffers for the sound to drain, which neither the UI thread nor a quit should
// wait for. From here on its callback touches nothing but its slot.
void TSdlOutput::Close() {
  if (!FDevice) return;
  SetLive(false);
  FClosing->Started();
  std::thread([Api = FSdl, Device = FDevice, Slot = std::move(FSlot), Closing = FClosing] {
    Api->CloseAudioDevice(Device);
    Closing->Finished();
  }).detach();
  FDevice = 0;
}

void TSdlOutput::SetLive(bool Live) {
  if (!FDevice || FSlot->Live == Live) return;
  FSdl->LockAudioDevice(FDevice);
  FSlot->Live = Live;
  FSdl->UnlockAudioDevice(FDevice);
}

void TSdlOutput::Callback(void* User, Uint8* Bytes, int Length) {
  const auto& Slot = *static_cast<TSlot*>(User);
  auto* Samples = reinterpret_cast<float*>(Bytes);
  const size_t Frames = static_cast<size_t>(Length) / (Slot.Channels * sizeof(float));
  if (Slot.Live) Slot.Pull(Samples, Frames);
  else std::fill(Samples, Samples + Frames * Slot.Channels, 0.0f);
}

}  // namespace vemro::audio
