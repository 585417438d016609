#include "audio/backend/PulseOutput.h"

namespace vemro::audio {
namespace {

// How long a connection or a stream may wait for a server that does not answer.
constexpr pa_usec_t AnswerUsec = PA_USEC_PER_SEC;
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
    ClearDeadline();
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
  }
  pa_threaded_mainloop_stop(FLoop);
  pa_context_unref(FContext);
  pa_threaded_mainloop_free(FLoop);
}

// Never starts a server of its own: where none runs, SDL plays.
void TPulseOutput::Connect() {
  if (FContext) {
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
  }
  FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "Vemro");
  FContextReady = false;
  pa_context_set_state_callback(FContext, &TPulseOutput::OnContextState, this);
  SetDeadline();
  pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void TPulseOutput::SetDeadline() {
  ClearDeadline();
  FDeadline = pa_context_rttime_new(FContext, pa_rtclock_now() + AnswerUsec,
                                    &TPulseOutput::OnDeadline, this);
}

void TPulseOutput::ClearDeadline() {
  if (!FDeadline) return;
  pa_threaded_mainloop_get_api(FLoop)->time_free(FDeadline);
  FDeadline = nullptr;
}

bool TPulseOutput::Open(const TOutputFormat& Format, TPullAudio Pull, TOutputLost OnLost) {
  TLock Guard(FLoop);
  if (FOpen) return true;
  if (Failed(pa_context_get_state(FContext))) {
    // A server that went away may be back, or one may have started since.
    Connect();
    if (!FServerAnswered) return false;
  }
  FOpen = true;
  FFormat = Format;
  FPull = std::move(Pull);
  FOnLost = std::move(OnLost);
  FLostReported = false;
  FCorked = false;
  if (pa_context_get_state(FContext) != PA_CONTEXT_READY || OpenStream()) return true;
  Close();
  return false;
}

bool TPulseOutput::OpenStream() {
  const pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(FFormat.Rate),
                            static_cast<uint8_t>(FFormat.Channels)};
  FFrameBytes = static_cast<int>(pa_frame_size(&Spec));
  FStream = pa_stream_new(FContext, "Music", &Spec, nullptr);
  FWrittenSinceFlush = 0;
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
      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                     (FCorked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
  if (pa_stream_connect_playback(FStream, nullptr, &Attributes, Flags, nullptr, nullptr) < 0)
    return false;
  SetDeadline();
  return true;
}

void TPulseOutput::Pause() { Cork(true); }
void TPulseOutput::Resume() { Cork(false); }

// A stream the server has not made ready yet is corked or not when it is.
void TPulseOutput::Cork(bool Corked) {
  TLock Guard(FLoop);
  if (!FOpen || FCorked == Corked) return;
  FCorked = Corked;
  if (!FStream || pa_stream_get_state(FStream) != PA_STREAM_READY) return;
  Drop(pa_stream_cork(FStream, Corked, nullptr, nullptr));
  if (!Corked) Write(pa_stream_writable_size(FStream));
}

void TPulseOutput::Flush() {
  TLock Guard(FLoop);
  if (!FStream || pa_stream_get_state(FStream) != PA_STREAM_READY) return;
  Drop(pa_stream_flush(FStream, nullptr, nullptr));
  FWrittenSinceFlush = 0;
}

void TPulseOutput::Close() {
  TLock Guard(FLoop);
  FOpen = false;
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
  return FOpen;
}

bool TPulseOutput::IsPaused() const {
  TLock Guard(FLoop);
  return FOpen && FCorked;
}

// Until the server has told where it is (after the open or a flush), all that was written
// since counts as unheard: a song shorter than the first request would otherwise end
// before a sound of it is heard.
int64_t TPulseOutput::PendingFrames() const {
  TLock Guard(FLoop);
  if (!FStream) return 0;
  pa_usec_t Latency = 0;
  int Negative = 0;
  if (pa_stream_get_latency(FStream, &Latency, &Negative) != 0) return FWrittenSinceFlush;
  if (Negative) return 0;
  return static_cast<int64_t>(Latency * static_cast<uint64_t>(FFormat.Rate) / PA_USEC_PER_SEC);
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
    FWrittenSinceFlush += static_cast<int64_t>(Got);
    if (Got < Frames) return RetryWriteSoon();
    Bytes -= Got * FFrameBytes;
  }
}

void TPulseOutput::RetryWriteSoon() {
  if (FRetry || FCorked) return;
  FRetry =
      pa_context_rttime_new(FContext, pa_rtclock_now() + RetryUsec, &TPulseOutput::OnRetry, this);
}

// Once for each open: the engine ends what plays, and the output is closed.
void TPulseOutput::ReportLost() {
  if (!FOpen || FLostReported || !FOnLost) return;
  FLostReported = true;
  FOnLost();
}

void TPulseOutput::OnContextState(pa_context* Context, void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  const pa_context_state_t State = pa_context_get_state(Context);
  if (State == PA_CONTEXT_READY) {
    Self->FContextReady = Self->FServerAnswered = true;
    Self->ClearDeadline();
    if (Self->FOpen && !Self->FStream && !Self->OpenStream()) Self->ReportLost();
  } else if (Failed(State)) {
    if (!Self->FContextReady) Self->FServerAnswered = false;
    Self->ClearDeadline();
    Self->ReportLost();
  }
}

void TPulseOutput::OnStreamState(pa_stream* Stream, void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  const pa_stream_state_t State = pa_stream_get_state(Stream);
  if (State == PA_STREAM_READY) {
    Self->ClearDeadline();
    if (Self->FCorked) Drop(pa_stream_cork(Stream, 1, nullptr, nullptr));
  } else if (State == PA_STREAM_FAILED || State == PA_STREAM_TERMINATED) {
    Self->ReportLost();
  }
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

// The server did not answer in time: a connection still being made is given up (which
// fails it, and so reports an open waiting for it), a stream not made ready is lost.
void TPulseOutput::OnDeadline(pa_mainloop_api* Api, pa_time_event* Event, const struct timeval*,
                              void* User) {
  auto* Self = static_cast<TPulseOutput*>(User);
  Api->time_free(Event);
  Self->FDeadline = nullptr;
  if (pa_context_get_state(Self->FContext) != PA_CONTEXT_READY)
    pa_context_disconnect(Self->FContext);
  else if (Self->FStream && pa_stream_get_state(Self->FStream) != PA_STREAM_READY)
    Self->ReportLost();
}

}  // namespace vemro::audio
