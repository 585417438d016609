#include "audio/backend/PeakingFilter.h"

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
  const double A = std::pow(10.0, Band.GainDb / 40.0);
  const double W0 = 2.0 * std::numbers::pi * Band.CenterHz / SampleRate;
  const double Octaves = Band.BandwidthSemitones / 12.0;
  const double Alpha =
      std::sin(W0) * std::sinh(std::numbers::ln2 / 2.0 * Octaves * W0 / std::sin(W0));
  const double A0 = 1.0 + Alpha / A;
  return {(1.0 + Alpha * A) / A0, (1.0 - Alpha * A) / A0, -2.0 * std::cos(W0) / A0,
          (1.0 - Alpha / A) / A0};
}

using TVector4 = float __attribute__((vector_size(16)));
using TVector8 = float __attribute__((vector_size(32)));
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

template <typename V>
[[gnu::always_inline]] inline const V& Coefficient(const float* Row) {
  return *reinterpret_cast<const V*>(Row);
}

// One group's step on one frame. The frame comes in (and goes out) in the last two
// lanes of In, where a group leaves its output: the group's first band takes it, every
// other band the output its predecessor made one step earlier.
template <int Width, typename V>
[[gnu::always_inline]] inline void Step(const TPeakingCascade::TGroup& Group, V& S1, V& S2, V& Last,
                                        V& In) {
  V X;
  if constexpr (Width == 4) X = __builtin_shufflevector(In, Last, 2, 3, 4, 5);
  else X = __builtin_shufflevector(In, Last, 6, 7, 8, 9, 10, 11, 12, 13);
  // Transposed direct form II with Y substituted into the state updates, which leaves
  // the states one multiply and one add from their last values.
  const V Y = Coefficient<V>(Group.B0) * X + S1;
  const V Next1 = Coefficient<V>(Group.C1) * X + S2 - Coefficient<V>(Group.A1) * S1;
  S2 = Coefficient<V>(Group.C2) * X - Coefficient<V>(Group.A2) * S1;
  S1 = Next1;
  Last = In = Y;
}

// Frame by frame through all the groups, so that the work of neighbouring frames in
// different groups overlaps. With the number of groups fixed the states stay in
// registers; Count 0 stands for any number, kept in memory.
template <int Width, size_t Fixed>
[[gnu::always_inline]] inline void Run(TPeakingCascade::TGroup* Groups, size_t Count, float* Frames,
                                       long FrameCount) {
  using V = typename TVectorOf<Width>::Type;
  const size_t N = Fixed ? Fixed : Count;
  V S1[Fixed ? Fixed : 1], S2[Fixed ? Fixed : 1], Last[Fixed ? Fixed : 1];
  const auto State = [&](V* Kept, float* Row, size_t G) -> V& {
    return Fixed ? Kept[G] : Lanes<V>(Row);
  };
  if constexpr (Fixed != 0)
    for (size_t G = 0; G < N; ++G) {
      S1[G] = Lanes<V>(Groups[G].S1);
      S2[G] = Lanes<V>(Groups[G].S2);
      Last[G] = Lanes<V>(Groups[G].Last);
    }
  for (long I = 0; I < FrameCount; ++I) {
    V In{};
    In[Width - 2] = Frames[I * 2];
    In[Width - 1] = Frames[I * 2 + 1];
    for (size_t G = 0; G < N; ++G)
      Step<Width>(Groups[G], State(S1, Groups[G].S1, G), State(S2, Groups[G].S2, G),
                  State(Last, Groups[G].Last, G), In);
    Frames[I * 2] = In[Width - 2];
    Frames[I * 2 + 1] = In[Width - 1];
  }
  if constexpr (Fixed != 0)
    for (size_t G = 0; G < N; ++G) {
      Lanes<V>(Groups[G].S1) = S1[G];
      Lanes<V>(Groups[G].S2) = S2[G];
      Lanes<V>(Groups[G].Last) = Last[G];
    }
}

// Ten bands make five groups of two or three of four.
template <int Width>
[[gnu::always_inline]] inline void Dispatch(TPeakingCascade::TGroup* Groups, size_t Count,
                                            float* Frames, long FrameCount) {
  switch (Count) {
    case 1: return Run<Width, 1>(Groups, Count, Frames, FrameCount);
    case 2: return Run<Width, 2>(Groups, Count, Frames, FrameCount);
    case 3: return Run<Width, 3>(Groups, Count, Frames, FrameCount);
    case 4: return Run<Width, 4>(Groups, Count, Frames, FrameCount);
    case 5: return Run<Width, 5>(Groups, Count, Frames, FrameCount);
    default: return Run<Width, 0>(Groups, Count, Frames, FrameCount);
  }
}

void RunPairs(TPeakingCascade::TGroup* Groups, size_t Count, float* Frames, long FrameCount) {
  Dispatch<4>(Groups, Count, Frames, FrameCount);
}

[[gnu::target("avx")]] void RunQuads(TPeakingCascade::TGroup* Groups, size_t Count, float* Frames,
                                     long FrameCount) {
  Dispatch<8>(Groups, Count, Frames, FrameCount);
}

}  // namespace

bool TPeakingCascade::WideVectorsAvailable() { return __builtin_cpu_supports("avx"); }

TPeakingCascade::TPeakingCascade(bool Wide)
    : FKernel(Wide ? &RunQuads : &RunPairs), FBandsPerGroup(Wide ? 4 : 2) {}

void TPeakingCascade::Configure(double SampleRate, const std::vector<TPeakingBand>& Bands) {
  std::vector<TCoefficients> Active;
  for (const auto& Band : Bands)
    if (Band.GainDb != 0.0) Active.push_back(Peaking(SampleRate, Band));
  while (Active.size() % FBandsPerGroup) Active.emplace_back();
  if (Active.size() / FBandsPerGroup != FGroups.size())
    FGroups.assign(Active.size() / FBandsPerGroup, TGroup{});
  for (size_t G = 0; G < FGroups.size(); ++G)
    for (size_t K = 0; K < FBandsPerGroup; ++K) {
      const TCoefficients& C = Active[G * FBandsPerGroup + K];
      for (size_t Side = 0; Side < 2; ++Side) {
        const size_t Lane = K * 2 + Side;
        // See Step: C1 and C2 fold the output into the state updates.
        FGroups[G].B0[Lane] = static_cast<float>(C.B0);
        FGroups[G].C1[Lane] = static_cast<float>(C.A1 * (1.0 - C.B0));
        FGroups[G].C2[Lane] = static_cast<float>(C.B2 - C.A2 * C.B0);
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
  if (FGroups.empty()) return;
  FKernel(FGroups.data(), FGroups.size(), Frames, Count);
  // A decaying tail must not turn denormal and slow everything down.
  for (auto& Group : FGroups)
    for (float* State : {Group.S1, Group.S2, Group.Last})
      for (int Lane = 0; Lane < 8; ++Lane)
        if (std::abs(State[Lane]) < 1e-20f) State[Lane] = 0;
}

}  // namespace vemro::audio
