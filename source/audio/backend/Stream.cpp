#include "audio/backend/Stream.h"

#include "base/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace vemro::audio {

void ToSamples16(const float* From, int16_t* To, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    To[I] = static_cast<int16_t>(std::lrint(std::clamp(From[I], -1.0f, 1.0f) * 32767.0f));
}

void TFrameRing::Write(const float* Frames, size_t Count) {
  const size_t W = FWrite.load(std::memory_order_relaxed);
  const size_t At = W & FMask, First = std::min(Count, Capacity() - At);
  std::memcpy(&FData[At * 2], Frames, First * 2 * sizeof(float));
  std::memcpy(FData.data(), Frames + First * 2, (Count - First) * 2 * sizeof(float));
  FWrite.store(W + Count, std::memory_order_release);
}

size_t TFrameRing::Read(float* Frames, size_t Count) {
  const size_t R = FRead.load(std::memory_order_relaxed);
  const size_t N = std::min(Count, FWrite.load(std::memory_order_acquire) - R);
  const size_t At = R & FMask, First = std::min(N, Capacity() - At);
  std::memcpy(Frames, &FData[At * 2], First * 2 * sizeof(float));
  std::memcpy(Frames + First * 2, FData.data(), (N - First) * 2 * sizeof(float));
  FRead.store(R + N, std::memory_order_release);
  return N;
}

void TFrameRing::DropBefore(size_t Written) {
  if (FRead.load(std::memory_order_relaxed) < Written)
    FRead.store(Written, std::memory_order_release);
}

namespace {

// A decoder's length in frames, or -1 for unknown: what a damaged or crafted file claims
// may exceed every byte position there is.
int64_t KnownLength(int64_t Frames, int64_t BytesPerFrame) {
  return ToInteger<int64_t>(Frames, 0, std::numeric_limits<int64_t>::max() / BytesPerFrame)
      .value_or(-1);
}

}  // namespace

TStream::TStream(DWORD Handle, DWORD Flags, std::unique_ptr<IByteSource> Source,
                 std::unique_ptr<IAudioDecoder> Decoder)
    : FHandle(Handle),
      FFlags(Flags),
      FSource(std::move(Source)),
      FDecoder(std::move(Decoder)),
      FFormat(FDecoder->Format()),
      FLengthFrames(KnownLength(FDecoder->Length(), BytesPerFrame())),
      FRing(Flags & BASS_STREAM_DECODE ? 0 : RingFrames),
      FHistory(Flags & BASS_STREAM_DECODE ? 0 : HistoryFrames * 2) {
  FDecoded.resize(Block * FFormat.Channels);
  FStereo.resize(Block * 2);
  if (FFormat.Rate != OutputRate) {
    const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_HQ, 0);
    FResampler = soxr_create(FFormat.Rate, OutputRate, 2, nullptr, nullptr, &Quality, nullptr);
  }
}

TStream::~TStream() {
  Shutdown();
  if (FResampler) soxr_delete(FResampler);
}

int64_t TStream::LengthBytes() const {
  return FLengthFrames < 0 ? -1 : FLengthFrames * BytesPerFrame();
}

int64_t TStream::PositionBytes(int64_t Unheard) const {
  const int64_t Heard = std::max<int64_t>(FPlayedFrames.load() - Unheard, 0);
  int64_t Frame = FBaseFrame.load() + Heard * FFormat.Rate / OutputRate;
  if (FLengthFrames >= 0) Frame = std::min(Frame, FLengthFrames);
  return Frame * BytesPerFrame();
}

bool TStream::SetPositionBytes(int64_t Bytes) {
  const int64_t Frame = Bytes / BytesPerFrame();
  if (Frame < 0 || (FLengthFrames >= 0 && Frame > FLengthFrames)) return false;
  if (FSource->Streaming() && FLengthFrames > 0 && FSource->Size() > 0) {
    // The file offset of a frame, as far as a constant byte rate tells it.
    const double Needed = static_cast<double>(Frame) / FLengthFrames * FSource->Size();
    if (Needed > FSource->Available()) return false;
  }
  // A decoding thread waiting on a download lets go of the chain.
  FInterrupt = true;
  FSource->SetInterrupted(true);
  std::lock_guard Guard(FDecodeLock);
  // The seek itself must not wait for data that has not arrived.
  const bool Moved = FDecoder->Seek(Frame);
  FSource->SetInterrupted(false);
  FInterrupt = false;
  if (!Moved) {
    // A failed seek may leave the decoder anywhere: put it back where playback is.
    FDecoder->Seek(PositionBytes() / BytesPerFrame());
    ResetChain();
    return false;
  }
  ResetChain();
  FBaseFrame = Frame;
  FPlayedFrames = 0;
  FDrained = false;
  FFlushBefore = FRing.WriteCount();
  FFlushPending = true;
  Wake();
  return true;
}

void TStream::ResetChain() {
  if (FResampler) soxr_clear(FResampler);
  FPending.clear();
  FPendingRead = 0;
  FDecoderEnded = false;
  FDecoderDone = false;
  // A played stream's filters belong to the output callback, which resets them when
  // it drops the sound from before the seek.
  if (IsDecodeChannel()) FEqualizer.Reset();
}

// Decodes one block into FPending (stereo at the output rate); sets FDecoderDone at
// the end. False when a seek interrupted the read.
bool TStream::DecodeIntoPending() {
  FPendingRead = 0;
  // Stereo at the output rate, the common case, goes from the decoder into FPending as
  // it is.
  const bool Direct = !FResampler && FFormat.Channels == 2;
  if (Direct) FPending.resize(Block * 2);
  int64_t Got = 0;
  if (!FDecoderEnded) {
    Got = FDecoder->Read(Direct ? FPending.data() : FDecoded.data(), Block);
    if (Got < 0 && FInterrupt) {
      FPending.clear();
      return false;
    }
    // Once flushed, the resampler takes no more input: a decoder that finds frames
    // after its end is not asked again until a seek starts the chain afresh.
    if (Got <= 0) {
      FDecoderEnded = true;
      Got = 0;
    }
  }
  if (Direct) {
    FPending.resize(static_cast<size_t>(Got) * 2);
    FDecoderDone = Got == 0;
    return true;
  }
  FPending.clear();
  const int C = FFormat.Channels;
  const float* Stereo = C == 2 ? FDecoded.data() : FStereo.data();
  for (int64_t F = 0; C != 2 && F < Got; ++F) {
    const float* In = &FDecoded[F * C];
    if (C == 1) {
      FStereo[F * 2] = FStereo[F * 2 + 1] = In[0];
    } else {
      // Even channels fold to the left, odd ones to the right.
      float L = 0, R = 0;
      for (int I = 0; I < C; ++I) (I % 2 ? R : L) += In[I];
      FStereo[F * 2] = L / static_cast<float>((C + 1) / 2);
      FStereo[F * 2 + 1] = R / static_cast<float>(C / 2);
    }
  }
  if (!FResampler) {
    if (Got == 0) FDecoderDone = true;
    else FPending.assign(Stereo, Stereo + Got * 2);
    return true;
  }
  // No input: drain what the resampler holds back.
  const size_t InFrames = static_cast<size_t>(Got);
  size_t Consumed = 0;
  do {
    const size_t Room = (InFrames - Consumed) * OutputRate / FFormat.Rate + 256;
    const size_t Old = FPending.size();
    FPending.resize(Old + Room * 2);
    size_t InDone = 0, OutDone = 0;
    soxr_process(FResampler, InFrames ? Stereo + Consumed * 2 : nullptr, InFrames - Consumed,
                 &InDone, FPending.data() + Old, Room, &OutDone);
    Consumed += InDone;
    FPending.resize(Old + OutDone * 2);
    if (!InFrames && OutDone == 0) FDecoderDone = true;
  } while (InFrames && Consumed < InFrames);
  return true;
}

int64_t TStream::Produce(float* Out, int64_t Count) {
  int64_t Made = 0;
  while (Made < Count) {
    if (FPendingRead * 2 >= FPending.size()) {
      if (FDecoderDone || !DecodeIntoPending()) break;
      continue;
    }
    const size_t N = std::min<size_t>(Count - Made, FPending.size() / 2 - FPendingRead);
    std::memcpy(Out + Made * 2, FPending.data() + FPendingRead * 2, N * 2 * sizeof(float));
    FPendingRead += N;
    Made += static_cast<int64_t>(N);
  }
  return Made;
}

void TStream::ApplyFx(float* Frames, int64_t Count) {
  // The output's thread never waits for a thread that is changing the bands: their change
  // is taken at the next period, once the list is free.
  if (std::unique_lock Guard(FFxLock, std::try_to_lock); FFxChanged && Guard.owns_lock()) {
    FFxChanged = false;
    std::vector<TPeakingBand> Bands;
    for (const TFx& Fx : FFx)
      Bands.push_back({Fx.Params.fCenter, Fx.Params.fBandwidth, Fx.Params.fGain});
    Guard.unlock();
    FEqualizer.Configure(OutputRate, Bands);
  }
  FEqualizer.Process(Frames, static_cast<long>(Count));
}

int64_t TStream::Pull(float* Frames, int64_t Count) {
  std::lock_guard Guard(FDecodeLock);
  const int64_t Made = Produce(Frames, Count);
  ApplyFx(Frames, Made);
  FPlayedFrames += Made;
  return Made;
}

void TStream::Play(bool Restart) {
  if (Restart || FDrained) SetPositionBytes(0);
  StartThread();
  FState = Playing;
  Wake();
}

void TStream::Wake() {
  {
    std::lock_guard Guard(FWakeLock);
    FWakeRequested = true;
  }
  FWake.notify_all();
}

void TStream::Pause() { FState = Paused; }
void TStream::Stop() { FState = Stopped; }

DWORD TStream::Activity() const {
  switch (FState.load()) {
    case Playing:
      return FRing.Available() == 0 && !FDrained ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    case Paused: return BASS_ACTIVE_PAUSED;
    default: return BASS_ACTIVE_STOPPED;
  }
}

size_t TStream::MixInto(float* Mix, float* Scratch, size_t Count) {
  if (FFlushPending.exchange(false)) {
    FRing.DropBefore(FFlushBefore.load());
    FPlayedFrames = 0;
    FEqualizer.Reset();
  }
  if (FState.load(std::memory_order_relaxed) != Playing) return 0;
  const size_t Got = FRing.Read(Scratch, Count);
  if (Got < Count && !FDrained) Wake();
  FPlayedFrames.fetch_add(static_cast<int64_t>(Got), std::memory_order_relaxed);
  ApplyFx(Scratch, static_cast<int64_t>(Got));
  const float Volume = FVolume.load(std::memory_order_relaxed);
  for (size_t I = 0; I < Got * 2; ++I) Mix[I] += Scratch[I] * Volume;
  KeepHistory(Scratch, Got * 2);
  return Got;
}

void TStream::KeepHistory(const float* Samples, size_t Count) {
  // Only the last of a long block is kept.
  const size_t Size = FHistory.size(), Skipped = Count - std::min(Count, Size);
  Samples += Skipped;
  Count -= Skipped;
  while (FHistoryLock.test_and_set(std::memory_order_acquire)) {
  }
  FHistoryWritten += Skipped;
  const size_t At = FHistoryWritten % Size, First = std::min(Count, Size - At);
  std::memcpy(&FHistory[At], Samples, First * sizeof(float));
  std::memcpy(FHistory.data(), Samples + First, (Count - First) * sizeof(float));
  FHistoryWritten += Count;
  FHistoryLock.clear(std::memory_order_release);
}

void TStream::RecentOutput(int16_t* Samples, size_t Bytes) const {
  const size_t Size = FHistory.size(), Count = std::min(Bytes / 2, Size);
  while (FHistoryLock.test_and_set(std::memory_order_acquire)) {
  }
  const size_t From = (FHistoryWritten - Count) % Size, First = std::min(Count, Size - From);
  ToSamples16(&FHistory[From], Samples, First);
  ToSamples16(FHistory.data(), Samples + First, Count - First);
  FHistoryLock.clear(std::memory_order_release);
}

void TStream::StartThread() {
  if (!FThread.joinable() && !IsDecodeChannel()) FThread = std::thread([this] { DecodeLoop(); });
}

// Frames in the ring that will be played: after a seek, those behind the ones dropped.
size_t TStream::Queued() const {
  if (!FFlushPending) return FRing.Available();
  return FRing.WriteCount() - std::min(FRing.WriteCount(), FFlushBefore.load());
}

bool TStream::Refill(size_t Target) {
  std::lock_guard Guard(FDecodeLock);
  float Buffer[Block * 2];
  while (Queued() + Block <= Target && FRing.Free() >= Block && !FQuit) {
    const int64_t Made = Produce(Buffer, Block);
    if (Made > 0) FRing.Write(Buffer, static_cast<size_t>(Made));
    if (Made < static_cast<int64_t>(Block)) break;
  }
  return FDecoderDone && FPendingRead * 2 >= FPending.size();
}

// While playing, until half the queue has gone out (or, at the end, all of it); else
// until Play, a seek or Shutdown wakes the thread.
std::chrono::milliseconds TStream::NextRefill(bool AllDecoded) const {
  using namespace std::chrono_literals;
  if (FState != Playing || FDrained) return 24h;
  const size_t Queue = Queued();
  const size_t Spare = AllDecoded ? Queue : Queue - std::min(Queue, QueueFrames / 2);
  return std::max(10ms, std::chrono::milliseconds(Spare * 1000 / OutputRate));
}

void TStream::DecodeLoop() {
  while (!FQuit) {
    bool AllDecoded = false;
    if (FState == Playing && !FDrained) {
      AllDecoded = Refill();
      if (AllDecoded && FRing.Available() == 0 && !FFlushPending && FState == Playing) {
        FDrained = true;
        FState = Stopped;
        if (FOnEnd) FOnEnd();
      }
    }
    // AllDecoded as Refill saw it under the chain's lock.
    const auto Sleep = NextRefill(AllDecoded);
    std::unique_lock Lock(FWakeLock);
    FWake.wait_for(Lock, Sleep, [this] { return FQuit || FWakeRequested; });
    FWakeRequested = false;
  }
}

void TStream::Shutdown() {
  FQuit = true;
  FSource->Abort();
  Wake();
  if (FThread.joinable()) FThread.join();
}

HFX TStream::AddFx(HFX Handle, int Priority) {
  std::lock_guard Guard(FFxLock);
  const BASS_DX8_PARAMEQ Default{1000.0f, 12.0f, 0.0f};
  // Higher priority first; equal priorities in the order they were set.
  auto Where =
      std::find_if(FFx.begin(), FFx.end(), [&](const TFx& F) { return F.Priority < Priority; });
  FFx.insert(Where, TFx{Handle, Priority, Default});
  FFxChanged = true;
  return Handle;
}

bool TStream::RemoveFx(HFX Handle) {
  std::lock_guard Guard(FFxLock);
  const auto Removed = std::erase_if(FFx, [&](const TFx& F) { return F.Handle == Handle; });
  FFxChanged = true;
  return Removed > 0;
}

bool TStream::SetFx(HFX Handle, const BASS_DX8_PARAMEQ& Params) {
  std::lock_guard Guard(FFxLock);
  for (auto& F : FFx)
    if (F.Handle == Handle) {
      F.Params = Params;
      FFxChanged = true;
      return true;
    }
  return false;
}

bool TStream::GetFx(HFX Handle, BASS_DX8_PARAMEQ& Params) const {
  std::lock_guard Guard(FFxLock);
  for (const auto& F : FFx)
    if (F.Handle == Handle) {
      Params = F.Params;
      return true;
    }
  return false;
}

}  // namespace vemro::audio
