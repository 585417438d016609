#pragma once
// The seam between the audio library's streams and a sound device: an output opens a
// device for a format and pulls the mixed sound from the library when the device wants it.

#include <cstddef>
#include <functional>

namespace vemro::audio {

// Interleaved 32-bit float samples.
struct TOutputFormat {
  int Rate = 0;
  int Channels = 0;
};

// Fills Count frames; called on the output's own thread.
using TPullAudio = std::function<void(float* Frames, size_t Count)>;

class IAudioOutput {
public:
  virtual ~IAudioOutput() = default;
  // Chooses the device to open: 0 the default, n the n-th. False when there is no such
  // device or the output cannot work at all here.
  virtual bool SelectDevice(int Device) = 0;
  // Opens the device and starts pulling; false when it does not open.
  virtual bool Open(const TOutputFormat& Format, TPullAudio Pull) = 0;
  // Stops pulling at once; the device stays open until Close.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Closes the device without waiting for what it holds to be heard.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsPaused() const = 0;
};

}  // namespace vemro::audio
