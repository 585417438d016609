// The vectorised equalizer against a plain biquad cascade in double precision: the same
// sound, a few frames later.

#include "audio/backend/PeakingFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vemro::audio {
namespace {

// RBJ peaking band, direct form I, one channel.
struct TReferenceBand {
  // The coefficients are divided by A0, so the leading output coefficient is 1. X1 and X2 hold the
  // last two inputs, and Y1 and Y2 the last two outputs.
  double B0, B1, B2, A1, A2, X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  TReferenceBand(double Rate, const TPeakingBand& Band) {
    // A is the square root of the linear gain, for example 10^(6/40) ≈ 1.41 for +6 dB.
    const double A = std::pow(10.0, Band.GainDb / 40.0);
    const double W0 = 2 * std::numbers::pi * Band.CenterHz / Rate;
    // The bandwidth in octaves is semitones over 12, so 5 semitones gives about 0.417 octave. The
    // W0 / sin(W0) factor corrects the width as the band nears the Nyquist frequency.
    const double Alpha = std::sin(W0) * std::sinh(std::numbers::ln2 / 2 * Band.BandwidthSemitones /
                                                  12 * W0 / std::sin(W0));
    const double A0 = 1 + Alpha / A;
    B0 = (1 + Alpha * A) / A0;
    // For a peaking band the feedforward and feedback middle terms are equal, so B1 and A1 share
    // one value.
    B1 = A1 = -2 * std::cos(W0) / A0;
    B2 = (1 - Alpha * A) / A0;
    A2 = (1 - Alpha / A) / A0;
  }
  double Step(double X) {
    const double Y = B0 * X + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
    X2 = X1, X1 = X, Y2 = Y1, Y1 = Y;
    return Y;
  }
};

TEST(PeakingFilterTest, MatchesAPlainCascadeAFewFramesLater) {
  const double Rate = 44100;
  // Ten bands, of which only the first Used get a gain. The others stay at 0 dB, so the cascade's
  // handling of flat bands is tested alongside the active ones.
  const double Centers[] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
  const double Gains[] = {5, 4, 2, -1, -2, -1, 2, 4, 5, 5};
  // The narrow path is always tested, and the wide one only where the machine supports it.
  std::vector<bool> Widths{false};
  if (TPeakingCascade::WideVectorsAvailable()) Widths.push_back(true);
  for (const bool Wide : Widths)
    for (int Used : {1, 3, 10}) {
      SCOPED_TRACE(::testing::Message() << (Wide ? "four bands a vector, " : "two bands a vector, ")
                                        << Used << " bands");
      std::vector<TPeakingBand> Bands;
      // The third value is the gain in dB, zero beyond Used. Every band is five semitones wide.
      for (int I = 0; I < 10; ++I) Bands.push_back({Centers[I], 5, I < Used ? Gains[I] : 0.0});
      // A chirp with different left and right channels.
      const long Frames = 4096;
      std::vector<float> Sound(Frames * 2);
      for (long I = 0; I < Frames; ++I) {
        Sound[I * 2] = static_cast<float>(0.3 * std::sin(0.0005 * I * I));
        Sound[I * 2 + 1] = static_cast<float>(0.3 * std::cos(0.0003 * I * I + 1));
      }
      std::vector<double> Expected(Sound.begin(), Sound.end());
      // Each channel runs through the active bands in order in double precision, and zero-gain
      // bands are skipped as the cascade may skip them.
      for (int Side = 0; Side < 2; ++Side)
        for (const auto& Band : Bands) {
          if (Band.GainDb == 0) continue;
          TReferenceBand Filter(Rate, Band);
          for (long I = 0; I < Frames; ++I)
            Expected[I * 2 + Side] = Filter.Step(Expected[I * 2 + Side]);
        }

      TPeakingCascade Cascade(Wide);
      Cascade.Configure(Rate, Bands);
      // In two calls, so that the state carries over.
      Cascade.Process(Sound.data(), 1000);
      Cascade.Process(Sound.data() + 2000, Frames - 1000);

      // The cascade may delay its output. For each lag from 0 to 12 frames, the worst error over
      // both channels is taken, and the lag with the smallest worst error must be at most 9 frames
      // with an error under 1e-4.
      int BestLag = -1;
      double BestError = 1e9;
      for (int Lag = 0; Lag <= 12; ++Lag) {
        double Error = 0;
        for (long I = 0; I + Lag < Frames; ++I)
          for (int Side = 0; Side < 2; ++Side)
            Error = std::max(Error, std::abs(Sound[(I + Lag) * 2 + Side] - Expected[I * 2 + Side]));
        if (Error < BestError) BestError = Error, BestLag = Lag;
      }
      EXPECT_LT(BestError, 1e-4);
      EXPECT_LE(BestLag, 9);
    }
}

// With every gain at zero, two stereo frames, or four samples, must come out exactly equal to what
// went in.
TEST(PeakingFilterTest, FlatBandsPassTheSoundBitForBit) {
  TPeakingCascade Cascade;
  Cascade.Configure(44100, {{1000, 5, 0}, {3000, 5, 0}});
  std::vector<float> Sound{0.1f, -0.2f, 0.3f, 0.25f};
  const auto Before = Sound;
  Cascade.Process(Sound.data(), 2);
  EXPECT_EQ(Sound, Before);
}

}  // namespace
}  // namespace vemro::audio
