#pragma once
// The peaking equalizer: RBJ "Audio EQ Cookbook" biquads in cascade on interleaved
// stereo floats. The bands run in groups that share one vector, left and right of each:
// two bands in four lanes, or four in eight where the processor has AVX (chosen at run
// time through a plain function pointer: ThreadSanitizer cannot start a program that
// resolves through ifunc). Band k of a group works k frames behind the group's first, so
// the chain's output lags its input by at most three frames per group (under a
// millisecond for ten bands).

#include <cstddef>
#include <vector>

namespace vemro::audio {

struct TPeakingBand {
  double CenterHz;
  double BandwidthSemitones;  // between the points of half the boost in dB
  double GainDb;
};

class TPeakingCascade {
public:
  // Wide: four bands to a vector (needs AVX); by default where the processor has it.
  explicit TPeakingCascade(bool Wide = WideVectorsAvailable());
  static bool WideVectorsAvailable();
  // Bands with no gain are left out; with none left the sound passes bit for bit.
  // The filters' memory is kept when the number of groups in use stays the same.
  void Configure(double SampleRate, const std::vector<TPeakingBand>& Bands);
  void Reset();
  void Process(float* Frames, long Count);

  // Up to eight lanes: left and right of up to four bands.
  struct TGroup {
    alignas(32) float B0[8], C1[8], C2[8], A1[8], A2[8];
    alignas(32) float S1[8], S2[8];
    alignas(32) float Last[8];  // the group's output of the frame before
  };
  using TKernel = void (*)(TGroup* Groups, size_t Count, float* Frames, long FrameCount);

private:
  TKernel FKernel;
  size_t FBandsPerGroup;
  std::vector<TGroup> FGroups;
};

}  // namespace vemro::audio
