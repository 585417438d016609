#pragma once
// The sound-server output: the PulseAudio protocol through libpulse's threaded main loop,
// which PulseAudio and PipeWire (pipewire-pulse) both serve. The server holds a long
// buffer, written in large pieces when it asks, so that neither process wakes often
// while music plays; pause corks it, seek and stop flush it. The connection is made as
// soon as the output exists, on the main loop's own thread, and no call waits for the
// server: what it has not answered yet is done on that thread when it answers.

#include "audio/backend/AudioOutput.h"

#include <pulse/pulseaudio.h>

namespace vemro::audio {

class TPulseOutput : public IAudioOutput {
public:
  // What the server holds ahead of the ear: measured, the cost of playing to both
  // processes falls up to two seconds and hardly past it.
  static constexpr int BufferMs = 2000;

  TPulseOutput();
  ~TPulseOutput() override;

  // Only the server's default sink.
  bool SelectDevice(int Device) override { return Device <= 0; }
  // True at once while the server is connecting: the stream is made when it answers. A
  // server that does not answer within a second, or fails, is reported through OnLost.
  // False when the connection failed and no server has answered this output yet: another
  // output is to play now, and the server is asked again for the next open.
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
  bool OpenStream();
  void SetDeadline();
  void ClearDeadline();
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

  // All under the loop's lock.
  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
  bool FContextReady = false;  // FContext got ready
  // The last connection that got anywhere got ready: after a server that was there goes
  // away, an open waits for it to be back rather than letting another output play.
  bool FServerAnswered = false;
  // Ends the wait for a connection or a stream that the server does not answer.
  pa_time_event* FDeadline = nullptr;
  bool FOpen = false;  // from Open to Close
  TOutputFormat FFormat;
  pa_stream* FStream = nullptr;
  pa_time_event* FRetry = nullptr;
  int FFrameBytes = 0;
  int64_t FWrittenSinceFlush = 0;  // frames
  bool FCorked = false;
  bool FLostReported = false;
  TPullAudio FPull;
  TOutputLost FOnLost;
};

}  // namespace vemro::audio
