#pragma once
// The SDL 2 output. The device is open only while a stream plays (and for a moment after,
// paused): SDL keeps feeding a paused device with silence, which keeps the sound server
// awake. Its buffer (139 ms) is what the server holds: long enough for it to sleep
// between periods, short enough that a pause, seek, volume or equalizer change is heard
// within 150 ms.

#include "audio/backend/AudioOutput.h"
#include "audio/backend/Sdl.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace vemro::audio {

class TSdlOutput : public IAudioOutput {
public:
  static constexpr int BufferFrames = 6144;

  ~TSdlOutput() override { Close(); }

  bool SelectDevice(int Device) override;
  bool Open(const TOutputFormat& Format, TPullAudio Pull, TOutputLost OnLost) override;
  void Pause() override { SetLive(false); }
  void Resume() override { SetLive(true); }
  // What SDL holds is short enough to be played out.
  void Flush() override {}
  void Close() override;
  bool IsOpen() const override { return FDevice != 0; }
  bool IsPaused() const override { return FDevice && !FSlot->Live; }
  int64_t PendingFrames() const override { return 0; }

private:
  class TClosing;
  // What the device's callback reaches; it outlives the output while the device closes.
  struct TSlot {
    TPullAudio Pull;
    int Channels = 0;
    // Changed under SDL's device lock, which a callback holds with most drivers; atomic
    // for those that call back without it (the dummy driver).
    std::atomic<bool> Live = true;
  };

  static std::shared_ptr<TClosing> ClosingDevices();
  void SetLive(bool Live);
  static void Callback(void* User, Uint8* Bytes, int Length);

  const TSdl* FSdl = nullptr;  // from the device's choice on
  std::optional<std::string> FDeviceName;
  SDL_AudioDeviceID FDevice = 0;
  std::unique_ptr<TSlot> FSlot;
  std::shared_ptr<TClosing> FClosing = ClosingDevices();
};

}  // namespace vemro::audio
