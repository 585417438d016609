#include "audio/backend/PulseOutput.h"

#include <algorithm>
#include <memory>

namespace vemro::audio {
namespace {

// How long a server that does not answer may hold up the first play.
constexpr auto ConnectWait = std::chrono::seconds(1);
// How soon to ask the mixer again when it had less sound than the server wanted (after
// a start or a seek, before the decoder has caught up).
constexpr pa_usec_t RetryUsec = 20 * PA_USEC_PER_MSEC;

void Drop(pa_operation* Operation) {
  if (Operation) pa_operation_unref(Operation);
}

bool Failed(pa_context_state_t State) {
  return State == PA_CONTEXT_FAILED || State == PA_CONTEXT_TERMINATED;
}

}  // namespace

class TPulseOutput::TLock {
public:
  explicit TLock(pa_threaded_mainloop* Loop) : FLoop(Loop) { pa_threaded_mainloop_lock(FLoop); }
  ~TLock() { pa_threaded_mainloop_unlock(FLoop); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

private:
  pa_threaded_mainloop* FLoop;
};

TPulseOutput::TPulseOutput() : FLoop(pa_threaded_mainloop_new()) {
  pa_threaded_mainloop_set_name(FLoop, "vemro-pulse");
  TLock Guard(FLoop);
  Connect();
  pa_threaded_mainloop_start(FLoop);
}

TPulseOutput::~TPulseOutput() {
  Close();
  {
    TLock Guard(FLoop);
    pa_context_disconnect(FContext);
  }
  pa_threaded_mainloop_stop(FLoop);
  pa_context_unref(FContext);
  pa_threaded_mainloop_free(FLoop);
}

// Under the loop's lock. Never starts a server of its own: where none runs, SDL plays.
void TPulseOutput::Connect() {
  if (FContext) {
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
  }
  FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "Vemro");
  pa_context_set_state_callback(FContext, &TPulseOutput::OnContextState, this);
  FConnectDeadline = std::chrono::steady_clock::now() + ConnectWait;
  pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

// Under the loop's lock: waits for Done, at most until Deadline.
bool TPulseOutput::WaitUntil(std::chrono::steady_clock::time_point Deadline,
                             const std::function<bool()>& Done) {
  const auto Left = Deadline - std::chrono::steady_clock::now();
  if (Left <= std::chrono::steady_clock::duration::zero()) return Done();
  const auto Usec = std::chrono::duration_cast<std::chrono::microseconds>(Left).count();
  pa_time_event* Alarm = pa_context_rttime_new(
      FContext, pa_rtclock_now() + static_cast<pa_usec_t>(Usec), &TPulseOutput::OnDeadline, this);
  while (!Done() && std::chrono::steady_clock::now() < Deadline) pa_threaded_mainloop_wait(FLoop);
  pa_threaded_mainloop_get_api(FLoop)->time_free(Alarm);
  return Done();
}

bool TPulseOutput::ContextReady() {
  // A server that went away may be back: each open after a failure connects anew.
  if (Failed(pa_context_get_state(FContext))) Connect();
  return WaitUntil(FConnectDeadline,
                   [this] {
                     const pa_context_state_t State = pa_context_get_state(FContext);
                     return State == PA_CONTEXT_READY || Failed(State);
                   }) &&
         pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

bool TPulseOutput::Open(const TOutputFormat& Format, TPullAudio Pull, TOutputLost OnLost) {
  TLock Guard(FLoop);
  if (FStream) return true;
  if (!ContextReady()) return false;
  FPull = std::move(Pull);
  FOnLost = std::move(OnLost);
  FLostReported = false;
  FCorked = false;
  if (OpenStream(Format)) return true;
  Close();
  return false;
}

bool TPulseOutput::OpenStream(const TOutputFormat& Format) {
  const pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(Format.Rate),
                            static_cast<uint8_t>(Format.Channels)};
  FFrameBytes = static_cast<int>(pa_frame_size(&Spec));
  FRate = Format.Rate;
  FStream = pa_stream_new(FContext, "Music", &Spec, nullptr);
  if (!FStream) return false;
  pa_stream_set_state_callback(FStream, &TPulseOutput::OnStreamState, this);
  pa_stream_set_write_callback(FStream, &TPulseOutput::OnWritable, this);
  // Written a quarter of the buffer at a time; playback starts after 50 ms, so that the
  // first sound does not wait for the whole buffer to fill.
  const uint32_t Length =
      static_cast<uint32_t>(pa_usec_to_bytes(BufferMs * PA_USEC_PER_MSEC, &Spec));
  pa_buffer_attr Attributes{};
  Attributes.maxlength = static_cast<uint32_t>(-1);
  Attributes.tlength = Length;
  Attributes.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(50 * PA_USEC_PER_MSEC, &Spec));
  Attributes.minreq = Length / 4;
  Attributes.fragsize = static_cast<uint32_t>(-1);
  const auto Flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(FStream, nullptr, &Attributes, Flags, nullptr, nullptr) < 0)
    return false;
  const auto Deadline = std::chrono::steady_clock::now() + ConnectWait;
  return WaitUntil(Deadline,
                   [this] { return pa_stream_get_state(FStream) != PA_STREAM_CREATING; }) &&
         pa_stream_get_state(FStream) == PA_STREAM_READY;
}

void TPulseOutput::Pause() { Cork(true); }
void TPulseOutput::Resume() { Cork(false); }

void TPulseOutput::Cork(bool Corked) {
  TLock Guard(FLoop);
  if (!FStream || FCorked == Corked) return;
  FCorked = Corked;
  Drop(pa_stream_cork(FStream, Corked, nullptr, nullptr));
  if (!Corked && pa_stream_get_state(FStream) == PA_STREAM_READY)
    Write(pa_stream_writable_size(FStream));
}

void TPulseOutput::Flush() {
  TLock Guard(FLoop);
  if (!FStream || pa_stream_get_state(FStream) != PA_STREAM_READY) return;
  Drop(pa_stream_flush(FStream, nullptr, nullptr));
}

void TPulseOutput::Close() {
  TLock Guard(FLoop);
  if (FRetry) {
    pa_threaded_mainloop_get_api(FLoop)->time_free(FRetry);
    FRetry = nullptr;
  }
  if (!FStream) return;
  pa_stream_set_state_callback(FStream, nullptr, nullptr);
  pa_stream_set_write_callback(FStream, nullptr, nullptr);
  pa_stream_disconnect(FStream);
  pa_stream_unref(FStream);
  FStream = nullptr;
}

bool TPulseOutput::IsOpen() const {
  TLock Guard(FLoop);
  return FStream != nullptr;
}

bool TPulseOutput::IsPaused() const {
  TLock Guard(FLoop);
  return FStream && FCorked;
}

int64_t TPulseOutput::PendingFrames() const {
  TLock Guard(FLoop);
  pa_usec_t Latency = 0;
  int Negative = 0;
  if (!FStream || pa_stream_get_latency(FStream, &Latency, &Negative) != 0 || Negative) return 0;
  return static_cast<int64_t>(Latency * static_cast<uint64_t>(FRate) / PA_USEC_PER_SEC);
}

// On the loop's thread. Writes what the mixer has, up to what the server asked for.
void TPulseOutput::Write(size_t Bytes) {
  while (Bytes >= static_cast<size_t>(FFrameBytes)) {
    void* Data = nullptr;
    size_t Size = Bytes;
    if (pa_stream_begin_write(FStream, &Data, &Size) < 0 || !Data) return;
    const size_t Frames = Size / FFrameBytes;
    const size_t Got = FPull(static_cast<float*>(Data), Frames);
    if (Got == 0) {
      pa_stream_cancel_write(FStream);
      return RetryWriteSoon();
    }
    pa_stream_write(FStream, Data, Got * FFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    if (Got < Frames) return RetryWriteSoon();
    Bytes -= Got * FFrameBytes;
  }
}

void TPulseOutput::RetryWriteSoon() {
  if (FRetry || FCorked) return;
  FRetry =
      pa_context_rttime_new(FContext, pa_rtclock_now() + RetryUsec, &TPulseOutput::OnRetry, this);
}

void TPulseOutput::ReportLost() {
  if (FLostReported || !FOnLost) return;
  FLostReported = true;
  FOnLost();
}

void TPulseOutput::OnContextState(pa_context* Context, void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  if (Failed(pa_context_get_state(Context)) && Self->FStream) Self->ReportLost();
  pa_threaded_mainloop_signal(Self->FLoop, 0);
}

void TPulseOutput::OnStreamState(pa_stream* Stream, void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  const pa_stream_state_t State = pa_stream_get_state(Stream);
  if (State == PA_STREAM_FAILED || State == PA_STREAM_TERMINATED) Self->ReportLost();
  pa_threaded_mainloop_signal(Self->FLoop, 0);
}

void TPulseOutput::OnWritable(pa_stream*, size_t Bytes, void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  if (!Self->FRetry) Self->Write(Bytes);
}

void TPulseOutput::OnRetry(pa_mainloop_api* Api, pa_time_event* Event, const struct timeval*,
                           void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  Api->time_free(Event);
  Self->FRetry = nullptr;
  if (Self->FStream && !Self->FCorked && pa_stream_get_state(Self->FStream) == PA_STREAM_READY)
    Self->Write(pa_stream_writable_size(Self->FStream));
}

void TPulseOutput::OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* User) {
  pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(User)->FLoop, 0);
}

}  // namespace vemro::audio
