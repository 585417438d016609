#pragma once
// The sound-server output: the PulseAudio protocol through libpulse's threaded main loop,
// which PulseAudio and PipeWire (pipewire-pulse) both serve. The server holds a long
// buffer, written in large pieces when it asks, so that neither process wakes often
// while music plays; pause corks it, seek and stop flush it. The connection is made as
// soon as the output exists, on the main loop's own thread.

#include "audio/backend/AudioOutput.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

namespace vemro::audio {

class TPulseOutput : public IAudioOutput {
public:
  // What the server holds ahead of the ear.
  static constexpr int BufferMs = 1000;

  TPulseOutput();
  ~TPulseOutput() override;

  // Only the server's default sink.
  bool SelectDevice(int Device) override { return Device <= 0; }
  bool Open(const TOutputFormat& Format, TPullAudio Pull, TOutputLost OnLost) override;
  void Pause() override;
  void Resume() override;
  void Flush() override;
  void Close() override;
  bool IsOpen() const override;
  bool IsPaused() const override;
  int64_t PendingFrames() const override;

private:
  class TLock;

  void Connect();
  bool WaitUntil(std::chrono::steady_clock::time_point Deadline, const std::function<bool()>& Done);
  bool ContextReady();
  bool OpenStream(const TOutputFormat& Format);
  void Cork(bool Corked);
  void Write(size_t Bytes);
  void RetryWriteSoon();
  void ReportLost();
  static void OnContextState(pa_context* Context, void* User);
  static void OnStreamState(pa_stream* Stream, void* User);
  static void OnWritable(pa_stream* Stream, size_t Bytes, void* User);
  static void OnRetry(pa_mainloop_api* Api, pa_time_event* Event, const struct timeval*,
                      void* User);
  static void OnDeadline(pa_mainloop_api* Api, pa_time_event* Event, const struct timeval*,
                         void* User);

  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
  std::chrono::steady_clock::time_point FConnectDeadline;
  pa_stream* FStream = nullptr;
  pa_time_event* FRetry = nullptr;
  int FFrameBytes = 0;
  int FRate = 0;
  bool FCorked = false;
  bool FLostReported = false;
  TPullAudio FPull;
  TOutputLost FOnLost;
};

}  // namespace vemro::audio
