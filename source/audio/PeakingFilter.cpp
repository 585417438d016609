/*
 * Applies a cascade of peaking equalizer bands to interleaved stereo float frames. Configure turns
 * each band with a nonzero gain into biquad coefficients and packs them into groups of two bands
 * (four lanes) or four bands (eight lanes, AVX), each band holding a left and a right lane.
 * Process runs every frame through each group in turn. Within a group the bands form a pipeline: a
 * band filters what the band before it produced one frame earlier, so a group's output trails its
 * input by one frame per band after the first. Reset clears the filter state but keeps the
 * coefficients.
 */
#include "audio/PeakingFilter.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace vemro::audio {
namespace {

// Transposed direct form II coefficients; a peaking band has b1 == a1.
struct TCoefficients {
  double B0 = 1, B2 = 0, A1 = 0, A2 = 0;  // the identity by default
};

TCoefficients Peaking(double SampleRate, const TPeakingBand& Band) {
  // A is the square root of the linear peak gain: 6 dB gives 10^(6/40), about 1.41, so the centre
  // frequency is raised by A*A, about 2.0.
  const double A = std::pow(10.0, Band.GainDb / 40.0);
  const double W0 = 2.0 * std::numbers::pi * Band.CenterHz / SampleRate;
  const double Octaves = Band.BandwidthSemitones / 12.0;
  // Alpha sets the band's width from its bandwidth in octaves, where 12 semitones make one octave.
  const double Alpha = std::sin(W0) * std::sinh(std::numbers::ln2 / 2.0 * Octaves * W0 / std::sin(W0));
  const double A0 = 1.0 + Alpha / A;
  // Everything is divided by A0 so the recursion needs no leading coefficient; B1 is not stored
  // because it equals A1.
  return {(1.0 + Alpha * A) / A0, (1.0 - Alpha * A) / A0, -2.0 * std::cos(W0) / A0, (1.0 - Alpha / A) / A0};
}

using TVector4 = float __attribute__((vector_size(16)));
using TVector8 = float __attribute__((vector_size(32)));
// Maps a lane count to the GCC vector type Run works on.
template <int Lanes>
struct TVectorOf;
template <>
struct TVectorOf<4> {
  using Type = TVector4;
};
template <>
struct TVectorOf<8> {
  using Type = TVector8;
};

// The group's lanes as a vector (GCC's vector types may alias their element type).
template <typename V>
[[gnu::always_inline]] inline V& Lanes(float* Row) {
  return *reinterpret_cast<V*>(Row);
}

// One frame through each group: the group's first band takes the frame, every other
// band the output its predecessor made one step earlier.
template <int Width>
[[gnu::always_inline]] inline void Run(TPeakingCascade::TGroup* Groups, size_t Count, float* Frames, long FrameCount) {
  using V = typename TVectorOf<Width>::Type;
  for (long I = 0; I < FrameCount; ++I) {
    V In{};
    In[0] = Frames[I * 2];
    In[1] = Frames[I * 2 + 1];
    for (size_t G = 0; G < Count; ++G) {
      TPeakingCascade::TGroup& Group = Groups[G];
      V X;
      // Lanes 0 and 1 take the new frame; the rest take Last shifted up by one band. With Width 4,
      // indices 4 and 5 are Last[0] and Last[1], the output band 0 made on the previous frame.
      if constexpr (Width == 4) X = __builtin_shufflevector(In, Lanes<V>(Group.Last), 0, 1, 4, 5);
      else X = __builtin_shufflevector(In, Lanes<V>(Group.Last), 0, 1, 8, 9, 10, 11, 12, 13);
      // Transposed direct form II with b1 == a1, so b1*x - a1*y collapses to A1*(X - Y).
      const V Y = Lanes<V>(Group.B0) * X + Lanes<V>(Group.S1);
      Lanes<V>(Group.S1) = Lanes<V>(Group.A1) * (X - Y) + Lanes<V>(Group.S2);
      Lanes<V>(Group.S2) = Lanes<V>(Group.B2) * X - Lanes<V>(Group.A2) * Y;
      Lanes<V>(Group.Last) = Y;
      In = V{};
      // The last band's two lanes leave the group and become the next group's input.
      In[0] = Y[Width - 2];
      In[1] = Y[Width - 1];
    }
    Frames[I * 2] = In[0];
    Frames[I * 2 + 1] = In[1];
  }
}

void RunPairs(TPeakingCascade::TGroup* Groups, size_t Count, float* Frames, long FrameCount) {
  Run<4>(Groups, Count, Frames, FrameCount);
}

[[gnu::target("avx")]] void RunQuads(TPeakingCascade::TGroup* Groups, size_t Count, float* Frames, long FrameCount) {
  Run<8>(Groups, Count, Frames, FrameCount);
}

}  // namespace

// Checked at run time; RunQuads is built for AVX and may only run where this is true.
bool TPeakingCascade::WideVectorsAvailable() { return __builtin_cpu_supports("avx"); }

TPeakingCascade::TPeakingCascade(bool Wide) : FKernel(Wide ? &RunQuads : &RunPairs), FBandsPerGroup(Wide ? 4 : 2) {}

void TPeakingCascade::Configure(double SampleRate, const std::vector<TPeakingBand>& Bands) {
  std::vector<TCoefficients> Active;
  for (const auto& Band : Bands)
    if (Band.GainDb != 0.0) Active.push_back(Peaking(SampleRate, Band));
  while (Active.size() % FBandsPerGroup) Active.emplace_back();
  // Groups are rebuilt, and their state cleared, only when their count changes; otherwise the
  // running state is kept and only the coefficients are rewritten.
  if (Active.size() / FBandsPerGroup != FGroups.size()) FGroups.assign(Active.size() / FBandsPerGroup, TGroup{});
  for (size_t G = 0; G < FGroups.size(); ++G)
    for (size_t K = 0; K < FBandsPerGroup; ++K) {
      const TCoefficients& C = Active[G * FBandsPerGroup + K];
      for (size_t Side = 0; Side < 2; ++Side) {
        const size_t Lane = K * 2 + Side;
        FGroups[G].B0[Lane] = static_cast<float>(C.B0);
        FGroups[G].B2[Lane] = static_cast<float>(C.B2);
        FGroups[G].A1[Lane] = static_cast<float>(C.A1);
        FGroups[G].A2[Lane] = static_cast<float>(C.A2);
      }
    }
}

void TPeakingCascade::Reset() {
  for (auto& Group : FGroups) {
    std::memset(Group.S1, 0, sizeof Group.S1);
    std::memset(Group.S2, 0, sizeof Group.S2);
    std::memset(Group.Last, 0, sizeof Group.Last);
  }
}

void TPeakingCascade::Process(float* Frames, long Count) {
  // With every gain at zero there are no groups, and the frames pass through untouched.
  if (FGroups.empty()) return;
  FKernel(FGroups.data(), FGroups.size(), Frames, Count);
  // A decaying tail must not turn denormal and slow everything down.
  for (auto& Group : FGroups)
    for (float* State : {Group.S1, Group.S2, Group.Last})
      for (int Lane = 0; Lane < 8; ++Lane)
        if (std::abs(State[Lane]) < 1e-20f) State[Lane] = 0;
}

}  // namespace vemro::audio
