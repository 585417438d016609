#pragma once
// One stream of the audio library: a decoder, the processing chain (channels to
// stereo, resampling to the output rate, effects) and, for a played stream, the ring
// buffer its decoding thread fills ahead of the output callback.

#include "audio/backend/AudioDecoder.h"
#include "audio/backend/AudioLibrary.h"
#include "audio/backend/PeakingFilter.h"

#include <soxr.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vemro::audio {

constexpr int32_t OutputRate = 44100;

// Float samples to 16-bit ones, rounded to nearest; what lies beyond full scale is clipped.
void ToSamples16(const float* From, int16_t* To, size_t Count);

// Single producer (the decoding thread), single consumer (the output callback).
// Frames is a power of two.
class TFrameRing {
public:
  explicit TFrameRing(size_t Frames) : FData(Frames * 2), FMask(Frames ? Frames - 1 : 0) {}
  size_t Capacity() const { return FData.size() / 2; }
  size_t Available() const {
    return FWrite.load(std::memory_order_acquire) - FRead.load(std::memory_order_acquire);
  }
  size_t Free() const { return Capacity() - Available(); }
  void Write(const float* Frames, size_t Count);
  size_t Read(float* Frames, size_t Count);
  // Only while neither side runs.
  size_t WriteCount() const { return FWrite.load(std::memory_order_acquire); }
  // Consumer side: forget what was written before the producer's count Written.
  void DropBefore(size_t Written);

private:
  std::vector<float> FData;
  const size_t FMask;
  std::atomic<size_t> FWrite{0};
  std::atomic<size_t> FRead{0};
};

struct TFx {
  HFX Handle;
  int Priority;
  BASS_DX8_PARAMEQ Params;
};

class TStream {
public:
  TStream(DWORD Handle, DWORD Flags, std::unique_ptr<IByteSource> Source,
          std::unique_ptr<IAudioDecoder> Decoder);
  ~TStream();

  DWORD Handle() const { return FHandle; }
  DWORD Flags() const { return FFlags; }
  bool IsDecodeChannel() const { return FFlags & BASS_STREAM_DECODE; }
  IByteSource& Source() { return *FSource; }
  TAudioFormat Format() const { return FFormat; }
  // In bytes of the stream's own format; -1 when unknown.
  int64_t LengthBytes() const;
  // Unheard: output frames the output holds that have not been heard yet.
  int64_t PositionBytes(int64_t Unheard = 0) const;
  bool SetPositionBytes(int64_t Bytes);
  int BytesPerFrame() const { return FFormat.Channels * 2; }

  // Playback, for streams that are not decoding channels.
  void Play(bool Restart);
  void Pause();
  void Stop();
  DWORD Activity() const;
  void SetVolume(float Volume) { FVolume.store(Volume); }
  float Volume() const { return FVolume.load(); }
  // Output callback: adds this stream's next Count frames into Mix, times the volume;
  // returns how many it had.
  size_t MixInto(float* Mix, float* Scratch, size_t Count);
  // The last Bytes (16-bit stereo) the output took from this stream.
  void RecentOutput(int16_t* Samples, size_t Bytes) const;
  // Stops the decoding thread; the stream makes no more sound and fires no more syncs.
  void Shutdown();
  // Decodes the start of the queue on the calling thread, so that playback starts with
  // sound in its first period rather than a period of silence; the decoding thread does
  // the rest.
  void Prime() { Refill(PrimeFrames); }

  // Decoding channels: the next Count frames of processed sound; 0 once ended.
  int64_t Pull(float* Frames, int64_t Count);

  HFX AddFx(HFX Handle, int Priority);
  bool RemoveFx(HFX Handle);
  bool SetFx(HFX Handle, const BASS_DX8_PARAMEQ& Params);
  bool GetFx(HFX Handle, BASS_DX8_PARAMEQ& Params) const;

  // Runs when playback reaches the end, on the decoding thread.
  void SetEndHandler(std::function<void()> OnEnd) { FOnEnd = std::move(OnEnd); }

private:
  enum TPlayState { Stopped, Playing, Paused };
  static constexpr size_t Block = 2048;
  // A power of two, so that positions in it follow the count of samples written across
  // its wrap-around.
  static constexpr size_t HistoryFrames = 2048;
  // The decoding thread keeps about QueueFrames (1.49 s) ahead of the output and wakes
  // when half of that has been played, or when the output found the ring empty; the
  // ring has room for as much again, so that after a seek the new sound goes in at once
  // behind the old that is being dropped. The sound server's output takes half a second
  // at a time, which the half left at a wake still holds.
  static constexpr size_t QueueFrames = 65536;
  static constexpr size_t RingFrames = QueueFrames * 2;
  // 372 ms: more than an output's first period or the server's start threshold.
  static constexpr size_t PrimeFrames = 16384;

  int64_t Produce(float* Out, int64_t Count);
  size_t Queued() const;
  // Decodes until Target frames are queued; true once everything is decoded.
  bool Refill(size_t Target = QueueFrames);
  std::chrono::milliseconds NextRefill(bool AllDecoded) const;
  void Wake();
  bool DecodeIntoPending();
  void ApplyFx(float* Frames, int64_t Count);
  void KeepHistory(const float* Samples, size_t Count);
  void ResetChain();
  void DecodeLoop();
  void StartThread();

  const DWORD FHandle;
  const DWORD FFlags;
  std::unique_ptr<IByteSource> FSource;
  std::unique_ptr<IAudioDecoder> FDecoder;
  const TAudioFormat FFormat;
  const int64_t FLengthFrames;

  // The chain, guarded by FDecodeLock.
  mutable std::mutex FDecodeLock;
  soxr_t FResampler = nullptr;
  std::vector<float> FDecoded, FStereo, FPending;
  size_t FPendingRead = 0;
  bool FDecoderEnded = false;  // the decoder gave no frames; the resampler is being drained
  bool FDecoderDone = false;   // the decoder and the resampler gave everything
  std::atomic<bool> FInterrupt{false};

  mutable std::mutex FFxLock;
  std::vector<TFx> FFx;
  // FFx as the consumer applies it, rebuilt when FFxChanged: the output callback for a
  // played stream (so a change is heard within the output's buffer), Pull otherwise.
  TPeakingCascade FEqualizer;
  std::atomic<bool> FFxChanged{false};

  // Playback.
  TFrameRing FRing;
  std::atomic<int> FState{Stopped};
  std::atomic<bool> FDrained{false};  // everything decoded went out
  std::atomic<float> FVolume{1.0f};
  std::atomic<int64_t> FBaseFrame{0};     // source frame at the last seek
  std::atomic<int64_t> FPlayedFrames{0};  // output frames played since then
  std::atomic<size_t> FFlushBefore{0};    // the callback drops ring frames written before this
  std::atomic<bool> FFlushPending{false};
  // The last frames the output took, kept as floats: converted only when read.
  mutable std::atomic_flag FHistoryLock = ATOMIC_FLAG_INIT;
  std::vector<float> FHistory;
  size_t FHistoryWritten = 0;  // samples ever written

  std::function<void()> FOnEnd;
  std::thread FThread;
  std::mutex FWakeLock;
  std::condition_variable FWake;
  bool FWakeRequested = false;  // under FWakeLock
  std::atomic<bool> FQuit{false};
};

}  // namespace vemro::audio
