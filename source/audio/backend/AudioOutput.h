#pragma once
// The seam between the audio library's streams and a sound device: an output opens a
// device for a format and pulls the mixed sound from the library when the device wants it.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vemro::audio {

// Interleaved 32-bit float samples.
struct TOutputFormat {
  int Rate = 0;
  int Channels = 0;
};

// Fills Count frames, silence where no stream had sound, and returns how many frames from
// the start carry a stream's sound; called on the output's own thread.
using TPullAudio = std::function<size_t(float* Frames, size_t Count)>;
// The device went away while open (the sound server quit); called on the output's thread.
using TOutputLost = std::function<void()>;

class IAudioOutput {
public:
  virtual ~IAudioOutput() = default;
  // Chooses the device to open: 0 the default, n the n-th. False when there is no such
  // device or the output cannot work at all here.
  virtual bool SelectDevice(int Device) = 0;
  // Opens the device and starts pulling; false when it does not open.
  virtual bool Open(const TOutputFormat& Format, TPullAudio Pull, TOutputLost OnLost) = 0;
  // Stops pulling at once; the device stays open until Close.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Drops what the device holds and has not played yet.
  virtual void Flush() = 0;
  // Closes the device without waiting for what it holds to be heard.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsPaused() const = 0;
  // Frames pulled that have not been heard yet; 0 when closed.
  virtual int64_t PendingFrames() const = 0;
};

}  // namespace vemro::audio
