// The audio library on its own: decoders, lengths and positions, the equalizer,
// bad input, network streams and tags.

#include "AudioFixtures.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "audio/backend/AudioLibrary.h"

#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace vemro {
namespace {

using test::MakeTone;
using test::TTempDir;
using test::TToneSpec;

// Each test initialises the library on the default device (-1) at 44100 Hz and frees it
// afterwards, so no stream handle carries over into the next test.
class LibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
  }
  void TearDown() override { BASS_Free(); }

  // Every frame of a decoding channel, stereo floats at 44100 Hz.
  static std::vector<float> DecodeAll(HSTREAM Stream) {
    // Pulls 16384 bytes (4096 floats) per call until the call returns -1; Got counts bytes, so it
    // is divided by sizeof(float) before appending.
    std::vector<float> All;
    float Block[4096];
    DWORD Got;
    while ((Got = BASS_ChannelGetData(Stream, Block, sizeof Block)) != DWORD(-1))
      All.insert(All.end(), Block, Block + Got / sizeof(float));
    // The -1 must mean the stream ended and not some other failure; otherwise the decoded data
    // would be silently short.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    return All;
  }

  static HSTREAM OpenDecoding(const std::string& Path) {
    // These streams decode only, in float, and are never played on the device; tests read them
    // with BASS_ChannelGetData.
    return BASS_StreamCreateFile(false, Path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  }

  static double Seconds(HSTREAM Stream) {
    // Converts the length in bytes to seconds using the stream's own format.
    return BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetLength(Stream, BASS_POS_BYTE));
  }

  TTempDir Dir;
};

// RMS of the left channel, skipping the filters' settling time.
double Rms(const std::vector<float>& Frames, size_t SkipFrames) {
  // Frames interleave left and right, so the index starts at SkipFrames * 2 and steps by 2,
  // reading only left samples; I + 1 < size keeps only complete pairs. Rms(x, 4410) drops the
  // first 0.1 s, and with nothing left it returns 0 instead of dividing by zero.
  double Sum = 0;
  size_t N = 0;
  for (size_t I = SkipFrames * 2; I + 1 < Frames.size(); I += 2, ++N) Sum += Frames[I] * Frames[I];
  return N ? std::sqrt(Sum / N) : 0;
}

TEST_F(LibraryTest, EveryBuiltInFormatDecodesToItsLength) {
  // Lossy coders pad and trim a few frames; the length must still be the tone's.
  struct TCase {
    const char* Name;
    double Tolerance;
  } Cases[] = {{"a.wav", 0.001}, {"a.aif", 0.001}, {"a.aiff", 0.001}, {"a.ogg", 0.01},
               {"a.mp3", 0.03},  {"a.mp2", 0.03},  {"a.mp1", 0.01},   {"a.mod", 0.05}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = MakeTone(Dir, Case.Name, TToneSpec{.Seconds = 0.5});
    const HSTREAM Stream = OpenDecoding(Path);
    ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
    const double Length = Seconds(Stream);
    // The per-format tolerance is added to a common 0.02 s, so a WAV may be off by 0.021 s and an
    // MP3 by 0.05 s.
    EXPECT_NEAR(Length, 0.5, Case.Tolerance + 0.02);
    const auto Frames = DecodeAll(Stream);
    // The frame count divided by 2 channels and by 44100 Hz gives the decoded seconds, which must
    // agree with the reported length within 0.03 s.
    EXPECT_NEAR(Frames.size() / 2 / 44100.0, Length, 0.03);
    EXPECT_TRUE(BASS_StreamFree(Stream));
  }
}

// A FLAC stream whose frames turn from stereo to mono half way (a damaged or crafted file):
// the format add-in plays the stereo part and ends the stream there, never reading a
// second channel the mono frames do not have.
TEST_F(LibraryTest, AFlacStreamThatChangesItsChannelsEndsThere) {
  const std::string Addin = std::string(std::getenv("VEMRO_PROGRAM_DIR")) + "/b_ffmpeg.so";
  // The add-in is loaded from VEMRO_PROGRAM_DIR for this test only and unloaded at its end by
  // BASS_PluginFree(0).
  ASSERT_TRUE(BASS_PluginLoad(Addin.c_str(), 0)) << BASS_ErrorGetCode();
  const std::string Stereo =
      test::ReadFileBytes(MakeTone(Dir, "stereo.flac", TToneSpec{.Channels = 2}));
  const std::string Mono =
      test::ReadFileBytes(MakeTone(Dir, "mono.flac", TToneSpec{.Channels = 1}));
  // The mono file's frames without its "fLaC" mark and metadata blocks.
  size_t Frames = 4;
  // Skips the metadata blocks after the 4-byte mark. In each block header the top bit flags the
  // last block and the next three bytes give the body length big-endian, so a header 00 00 00 22
  // skips 4 + 34 = 38 bytes and the loop continues; the size check stops at a truncated header.
  for (bool Last = false; !Last && Frames + 4 <= Mono.size();) {
    const auto Byte = [&](size_t At) {
      return static_cast<size_t>(static_cast<unsigned char>(Mono[At]));
    };
    Last = (Byte(Frames) & 0x80) != 0;
    Frames += 4 + (Byte(Frames + 1) << 16 | Byte(Frames + 2) << 8 | Byte(Frames + 3));
  }
  // The new file keeps the stereo file's header and frames and appends the mono frames, so its
  // header still promises two channels.
  const HSTREAM Stream = OpenDecoding(Dir.Write("changing.flac", Stereo + Mono.substr(Frames)));
  ASSERT_TRUE(Stream) << BASS_ErrorGetCode();
  const std::vector<float> All = DecodeAll(Stream);
  // About 0.5 s of frames must come out, within 0.05 s: the stereo part only, with nothing decoded
  // from the mono frames.
  EXPECT_NEAR(static_cast<double>(All.size()) / 2 / 44100, 0.5, 0.05);
  BASS_StreamFree(Stream);
  BASS_PluginFree(0);
}

TEST_F(LibraryTest, BytePositionsCountTheStreamsOwnSamples) {
  // One second of 22050 Hz mono is 44100 bytes and comes out resampled to 44100 Hz stereo.
  const std::string Path =
      MakeTone(Dir, "low.wav", TToneSpec{.Seconds = 1.0, .Rate = 22050, .Channels = 1});
  const HSTREAM Stream = OpenDecoding(Path);
  ASSERT_NE(Stream, 0u);
  // The length is 22050 source samples of two bytes each, not the 44100 stereo float frames that
  // decoding delivers.
  EXPECT_EQ(BASS_ChannelGetLength(Stream, BASS_POS_BYTE), 44100u);
  // Converting seconds to bytes and back rounds down to a whole source sample: 0.999 s is 22027.95
  // samples, kept as 22027, which reads back as 22027 / 22050 s.
  for (double S : {0.0, 0.25, 0.5, 0.999})
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(Stream, BASS_ChannelSeconds2Bytes(Stream, S)),
                     std::floor(S * 22050) / 22050);
  // Half a second is 11025 samples, which is 22050 bytes.
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(Stream, 0.5), 22050u);
  // Times no byte position can hold are refused, not wrapped.
  for (double S : {-1.0, std::nan(""), HUGE_VAL, 1e300}) {
    // Negative, NaN, infinite and too-large times each give -1 with BASS_ERROR_ILLPARAM instead of
    // a wrapped position.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(Stream, S), QWORD(-1)) << S;
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  }
  const auto Frames = DecodeAll(Stream);
  // Decoding resamples, giving about 44100 stereo frames for the one second, with 64 frames of
  // slack.
  EXPECT_NEAR(static_cast<double>(Frames.size() / 2), 44100.0, 64.0);

  // Byte 22050 is the middle of the source, so about half the output (22050 frames) remains to
  // decode.
  ASSERT_TRUE(BASS_ChannelSetPosition(Stream, 22050, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(Stream, BASS_POS_BYTE), 22050u);
  EXPECT_NEAR(static_cast<double>(DecodeAll(Stream).size() / 2), 22050.0, 64.0);
  // Byte 88200 lies past the 44100-byte end and is refused with BASS_ERROR_POSITION.
  EXPECT_FALSE(BASS_ChannelSetPosition(Stream, 44100 * 2, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
}

// The engine's ten bands, all flat but the ones given.
std::vector<HFX> TenBands(HSTREAM Stream, int Band, float Gain) {
  // Adds ten parametric-EQ effects at priority 1, one per centre below, each with bandwidth 5.
  // Every band has 0 dB gain except index Band, which gets Gain; the handles come back in centre
  // order so that a test can read one band back.
  const float Centers[] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
  std::vector<HFX> Fx;
  for (int I = 0; I < 10; ++I) {
    Fx.push_back(BASS_ChannelSetFX(Stream, BASS_FX_DX8_PARAMEQ, 1));
    const BASS_DX8_PARAMEQ Params{Centers[I], 5.0f, I == Band ? Gain : 0.0f};
    EXPECT_TRUE(BASS_FXSetParameters(Fx.back(), &Params));
  }
  return Fx;
}

TEST_F(LibraryTest, EqualizerBandRaisesItsCentreByItsGain) {
  const std::string Path =
      MakeTone(Dir, "khz.wav", TToneSpec{.Seconds = 1.0, .Frequency = 1000, .Volume = 0.1});
  const HSTREAM Plain = OpenDecoding(Path);
  const double Before = Rms(DecodeAll(Plain), 4410);

  const HSTREAM Boosted = OpenDecoding(Path);
  // Band 4 is the 1000 Hz band, matching the tone. A 12 dB boost should raise the RMS by 12 dB (a
  // factor of about 3.98) within 0.5 dB.
  const auto Fx = TenBands(Boosted, 4, 12.0f);
  BASS_DX8_PARAMEQ Read{};
  ASSERT_TRUE(BASS_FXGetParameters(Fx[4], &Read));
  EXPECT_EQ(Read.fGain, 12.0f);
  const double After = Rms(DecodeAll(Boosted), 4410);
  EXPECT_NEAR(20 * std::log10(After / Before), 12.0, 0.5);

  // A band an octave and more away leaves the tone nearly alone.
  const HSTREAM Far = OpenDecoding(Path);
  // Band 7 is centred at 10000 Hz, more than three octaves above the tone; its handles are not
  // kept.
  TenBands(Far, 7, 12.0f);
  EXPECT_NEAR(20 * std::log10(Rms(DecodeAll(Far), 4410) / Before), 0.0, 0.5);
}

TEST_F(LibraryTest, FlatEqualizerChangesNothing) {
  const std::string Path = MakeTone(Dir, "flat.mp3", TToneSpec{.Seconds = 0.5, .Frequency = 3000});
  const HSTREAM Plain = OpenDecoding(Path);
  const HSTREAM Flat = OpenDecoding(Path);
  TenBands(Flat, 0, 0.0f);
  // Bands at 0 dB must leave every float sample identical, not merely close.
  EXPECT_EQ(DecodeAll(Plain), DecodeAll(Flat));
}

TEST_F(LibraryTest, RefusesEqualizerValuesOutOfRange) {
  const HSTREAM Stream = OpenDecoding(MakeTone(Dir, "a.wav"));
  const HFX Fx = BASS_ChannelSetFX(Stream, BASS_FX_DX8_PARAMEQ, 1);
  // The values 1000 Hz, bandwidth 5 and gain 6 are accepted; this is the setting that the refused
  // sets below must not change.
  const BASS_DX8_PARAMEQ Good{1000, 5, 6};
  ASSERT_TRUE(BASS_FXSetParameters(Fx, &Good));
  // A 20 dB gain, a 30000 Hz centre and a zero bandwidth are each refused with ILLPARAM.
  for (const BASS_DX8_PARAMEQ& Bad : {BASS_DX8_PARAMEQ{1000, 5, 20}, BASS_DX8_PARAMEQ{30000, 5, 0},
                                      BASS_DX8_PARAMEQ{1000, 0, 0}}) {
    EXPECT_FALSE(BASS_FXSetParameters(Fx, &Bad));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  }
  BASS_DX8_PARAMEQ Kept{};
  BASS_FXGetParameters(Fx, &Kept);
  EXPECT_EQ(Kept.fGain, 6.0f);
  // Effect type 3 is refused as an unknown type.
  EXPECT_EQ(BASS_ChannelSetFX(Stream, 3, 1), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
}

TEST_F(LibraryTest, BadInputFailsWithAnError) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "good.mp3"));
  std::string Random(64 * 1024, '\0');
  uint32_t Seed = 12345;
  // Fills 64 KiB with the top byte of each step of a linear congruential sequence from a fixed
  // seed, so the random input is the same on every run.
  for (char& C : Random) C = static_cast<char>((Seed = Seed * 1664525u + 1013904223u) >> 24);
  struct TCase {
    std::string Path;
    int Error;
  } Cases[] = {
      {Dir.Write("empty.mp3", ""), BASS_ERROR_FILEFORM},
      {Dir.Write("cut.mp3", Mp3.substr(0, 300)), BASS_ERROR_FILEFORM},
      {Dir.Write("random.mp3", Random), BASS_ERROR_FILEFORM},
      {Dir.Write("random.ogg", Random), BASS_ERROR_FILEFORM},
      {Dir.Write("text.wav", "not a sound at all\n"), BASS_ERROR_FILEFORM},
      {Dir.Path().string(), BASS_ERROR_FILEOPEN},
      {Dir.File("missing.mp3"), BASS_ERROR_FILEOPEN},
  };
  // Files whose content is not sound fail with FILEFORM, even when empty or cut to 300 bytes. A
  // directory or a missing path fails earlier, with FILEOPEN.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(BASS_StreamCreateFile(false, Case.Path.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), Case.Error);
  }
}

// A module whose duration the module library reports as infinite opens with no length;
// it plays and seeks like any other.
TEST_F(LibraryTest, AModuleOfInfiniteDurationHasNoLength) {
  // VEMRO_TEST_DATA is a path prefix that is joined directly to the file name.
  const std::string Path = std::string(VEMRO_TEST_DATA) + "module-infinite-duration.mod";
  const HSTREAM Stream = OpenDecoding(Path);
  ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
  // An infinite duration gives no byte length (-1 with BASS_ERROR_NOTAVAIL), yet data keeps
  // coming.
  EXPECT_EQ(BASS_ChannelGetLength(Stream, BASS_POS_BYTE), QWORD(-1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
  float Block[4096];
  for (int Round = 0; Round < 64; ++Round)
    ASSERT_NE(BASS_ChannelGetData(Stream, Block, sizeof Block), DWORD(-1)) << Round;
  // 64 pulls of 16384 bytes make 1048576 bytes; at 8 bytes per stereo float frame that is 131072
  // frames, about 2.97 s at 44100 Hz.
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetPosition(Stream, BASS_POS_BYTE)),
              64 * sizeof Block / 8 / 44100.0, 0.01);
  EXPECT_TRUE(BASS_ChannelSetPosition(Stream, 0, BASS_POS_BYTE)) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelGetPosition(Stream, BASS_POS_BYTE), 0u);
  BASS_StreamFree(Stream);
}

// A file that claims a rate or a channel count no stream plays is refused as broken rather
// than resampled without end: an MP4 whose audio says 1 Hz (found by fuzzing), and WAV
// files whose header's rate was changed.
TEST_F(LibraryTest, ARateNoStreamPlaysIsRefused) {
  const std::string Addin = std::string(std::getenv("VEMRO_PROGRAM_DIR")) + "/b_ffmpeg.so";
  ASSERT_TRUE(BASS_PluginLoad(Addin.c_str(), 0)) << BASS_ErrorGetCode();
  const std::string Wav = test::ReadFileBytes(MakeTone(Dir, "tone.wav", TToneSpec{.Seconds = 0.2}));
  // Writes Rate little-endian into bytes 24 to 27 of a copy of the WAV, so 999 becomes E7 03 00
  // 00, and saves the copy under Name.
  const auto WithRate = [&](const std::string& Name, uint32_t Rate) {
    std::string Changed = Wav;
    for (int Byte = 0; Byte < 4; ++Byte) Changed[24 + Byte] = static_cast<char>(Rate >> 8 * Byte);
    return Dir.Write(Name, Changed);
  };
  // The 1 Hz MP4 and the WAVs claiming 1, 999 and 768001 Hz must all fail to open with FILEFORM.
  for (const std::string& Path :
       {std::string(VEMRO_TEST_DATA) + "mp4-one-hertz.m4a", WithRate("one.wav", 1),
        WithRate("below.wav", 999), WithRate("above.wav", 768001)}) {
    SCOPED_TRACE(Path);
    EXPECT_EQ(OpenDecoding(Path), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  }
  // The bounds themselves, 1000 and 768000 Hz, still open. Both reuse edge.wav, and the first
  // stream is freed before the file is rewritten.
  for (const uint32_t Rate : {1000u, 768000u}) {
    const HSTREAM Stream = OpenDecoding(WithRate("edge.wav", Rate));
    EXPECT_NE(Stream, 0u) << Rate;
    BASS_StreamFree(Stream);
  }
  BASS_PluginFree(0);
}

// Counts END syncs across tests, so each test resets it first. It is atomic because the test
// thread polls it while the library calls CountEnd.
std::atomic<int> Ends{0};
void CountEnd(HSYNC, DWORD, DWORD, void*) { ++Ends; }

// An MPEG layer I stream in a WAV at 32 kHz whose decoder gives 2048 frames, then none,
// then 384 more: the end it reported once stands, whether the stream is pulled or played.
TEST_F(LibraryTest, AnEndOnceReportedIsFinal) {
  const std::string Path = std::string(VEMRO_TEST_DATA) + "crash-resampler.wav";
  const HSTREAM Decoding = OpenDecoding(Path);
  ASSERT_NE(Decoding, 0u) << BASS_ErrorGetCode();
  // 2048 frames at 32 kHz resample to 2048 × 44100 / 32000 ≈ 2822 frames at 44100 Hz, within 64.
  EXPECT_NEAR(DecodeAll(Decoding).size() / 2.0, 2048 * 44100.0 / 32000, 64);
  // A further pull after the end still returns -1, so the 384 frames the decoder would give later
  // never appear.
  EXPECT_EQ(BASS_ChannelGetData(Decoding, std::vector<float>(512).data(), 2048), DWORD(-1));
  // Moving back starts the stream afresh.
  ASSERT_TRUE(BASS_ChannelSetPosition(Decoding, 0, BASS_POS_BYTE));
  // After the seek to 0, data comes again.
  EXPECT_GT(DecodeAll(Decoding).size(), 0u);
  BASS_StreamFree(Decoding);

  Ends = 0;
  const HSTREAM Played = BASS_StreamCreateFile(false, Path.c_str(), 0, 0, 0);
  ASSERT_NE(Played, 0u);
  // Played on the device, the stream must fire its END sync exactly once within 20 s and leave the
  // channel stopped.
  ASSERT_NE(BASS_ChannelSetSync(Played, BASS_SYNC_END, 0, &CountEnd, nullptr), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(Played, false));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Ends == 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(BASS_ChannelIsActive(Played), BASS_ACTIVE_STOPPED);
}

TEST_F(LibraryTest, StaleHandlesAreRefused) {
  const HSTREAM Stream = OpenDecoding(MakeTone(Dir, "a.wav"));
  ASSERT_TRUE(BASS_StreamFree(Stream));
  // A freed handle and handle 0 are both refused. Afterwards the position call gives -1, the
  // conversion gives a negative time, and play fails.
  EXPECT_FALSE(BASS_StreamFree(Stream));
  EXPECT_FALSE(BASS_StreamFree(0));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_EQ(BASS_ChannelGetPosition(Stream, BASS_POS_BYTE), QWORD(-1));
  EXPECT_LT(BASS_ChannelBytes2Seconds(Stream, 100), 0);
  EXPECT_FALSE(BASS_ChannelPlay(Stream, false));
}

TEST_F(LibraryTest, ErrorsArePerThread) {
  EXPECT_EQ(BASS_StreamCreateFile(false, Dir.File("missing.mp3").c_str(), 0, 0, 0), 0u);
  int Other = -100;
  // A new thread sees BASS_OK, while this thread still reads the FILEOPEN left by its failed call.
  std::thread([&] { Other = BASS_ErrorGetCode(); }).join();
  EXPECT_EQ(Other, BASS_OK);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST_F(LibraryTest, PlayedStreamEndsOnceAndShowsItsRecentOutput) {
  Ends = 0;
  const HSTREAM Stream = BASS_StreamCreateFile(
      false, MakeTone(Dir, "p.wav", TToneSpec{.Seconds = 0.6}).c_str(), 0, 0, 0);
  ASSERT_NE(Stream, 0u);
  ASSERT_NE(BASS_ChannelSetSync(Stream, BASS_SYNC_END, 0, &CountEnd, nullptr), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
  int16_t Wave[1024] = {};
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int Loudest = 0;
  while (Ends == 0 && std::chrono::steady_clock::now() < Deadline) {
    // On a playing, non-decoding channel, GetData returns recent output; each pass must fill all
    // 2048 bytes, that is 1024 16-bit samples.
    ASSERT_EQ(BASS_ChannelGetData(Stream, Wave, 2048), 2048u);
    for (int16_t S : Wave) Loudest = std::max(Loudest, std::abs(static_cast<int>(S)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Ends, 1);
  // The captured output must have exceeded a quarter of full scale, 8191.
  EXPECT_GT(Loudest, 32767 / 4);
  EXPECT_EQ(BASS_ChannelIsActive(Stream), BASS_ACTIVE_STOPPED);
  // After the end, the position reads 0.6 s, the tone's whole length.
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetPosition(Stream, BASS_POS_BYTE)),
              0.6, 0.01);
  // Waits 100 ms more so that a second END sync would be caught.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Ends, 1);
}

// SDL names its output threads "SDLAudioP<n>"; one runs while a device is open.
int OutputThreads() {
  // Reads each thread's name from /proc/self/task/<id>/comm, so this works only on Linux; rfind at
  // position 0 is a prefix test.
  int Count = 0;
  for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream Comm(Task.path() / "comm");
    std::string Name;
    std::getline(Comm, Name);
    Count += Name.rfind("SDLAudioP", 0) == 0;
  }
  return Count;
}

bool OutputThreadsBecome(int Wanted) {
  // Polls every 5 ms for up to 5 s and checks once more after the deadline, so a count reached
  // late still passes.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (OutputThreads() != Wanted && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return OutputThreads() == Wanted;
}

// A device that only mixes silence keeps the sound server awake: it is open only while
// something plays (and for a moment after, so that changing songs does not reopen it).
TEST_F(LibraryTest, OutputDeviceIsOpenOnlyWhileAStreamPlays) {
  // No device thread may be running before any stream plays, or every count below would be off by
  // one.
  ASSERT_TRUE(OutputThreadsBecome(0));
  const HSTREAM Stream = BASS_StreamCreateFile(
      false, MakeTone(Dir, "long.wav", TToneSpec{.Seconds = 30}).c_str(), 0, 0, 0);
  ASSERT_NE(Stream, 0u);
  // Creating a stream alone does not open the device.
  EXPECT_EQ(OutputThreads(), 0);
  const struct {
    const char* Step;
    std::function<BOOL()> Call;
    int Threads;
  } Steps[] = {
      {"play", [&] { return BASS_ChannelPlay(Stream, false); }, 1},
      {"pause", [&] { return BASS_ChannelPause(Stream); }, 0},
      {"resume", [&] { return BASS_ChannelPlay(Stream, false); }, 1},
      {"stop", [&] { return BASS_ChannelStop(Stream); }, 0},
      {"play again", [&] { return BASS_ChannelPlay(Stream, false); }, 1},
      {"free", [&] { return BASS_StreamFree(Stream); }, 0},
  };
  // The steps run in order on the same stream, and each must settle at the thread count shown; the
  // last step frees the stream.
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Step);
    EXPECT_TRUE(Step.Call());
    EXPECT_TRUE(OutputThreadsBecome(Step.Threads)) << OutputThreads();
  }
  // Playing on after a pause: the position moves again.
  const HSTREAM Next = BASS_StreamCreateFile(
      false, MakeTone(Dir, "next.wav", TToneSpec{.Seconds = 30}).c_str(), 0, 0, 0);
  // Pause followed by Play without restart must resume: the loop waits up to 5 s for the position
  // to move past the paused one.
  ASSERT_TRUE(BASS_ChannelPlay(Next, false));
  ASSERT_TRUE(BASS_ChannelPause(Next));
  const QWORD Paused = BASS_ChannelGetPosition(Next, BASS_POS_BYTE);
  ASSERT_TRUE(BASS_ChannelPlay(Next, false));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (BASS_ChannelGetPosition(Next, BASS_POS_BYTE) == Paused &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(BASS_ChannelGetPosition(Next, BASS_POS_BYTE), Paused);
}

// exit() runs the library's destructor: it must stop and join its threads (decoding,
// sync) rather than abort on a joinable thread or hang on SDL's.
TEST(LibraryExitTest, ExitWhilePlayingEndsTheProcessCleanly) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary, so the
  // child starts without the threads of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTempDir Dir;
  const std::string Song = MakeTone(Dir, "exit.wav", TToneSpec{.Seconds = 30});
  // The child waits until playback has moved the position off 0 and then exits with 0; only a
  // clean exit with code 0 passes, and any output is allowed.
  EXPECT_EXIT(
      {
        alarm(10);  // a hang ends in SIGALRM, not in a clean exit
        BASS_Init(-1, 44100, 0, nullptr, nullptr);
        const HSTREAM Stream = BASS_StreamCreateFile(false, Song.c_str(), 0, 0, 0);
        BASS_ChannelSetSync(Stream, BASS_SYNC_END, 0, &CountEnd, nullptr);
        BASS_ChannelPlay(Stream, false);
        while (BASS_ChannelGetPosition(Stream, BASS_POS_BYTE) == 0) std::this_thread::yield();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// ---- network streams ----

struct TDownloads {
  // Shared between the download procedure and the test thread, each holding Lock while using it;
  // Ends counts end calls separately from data blocks.
  std::mutex Lock;
  std::string Bytes;
  int Blocks = 0;
  int Ends = 0;
};

void Collect(const void* Buffer, DWORD Length, void* User) {
  // A null Buffer counts as the end of the download; any other call appends Length bytes and
  // counts one block.
  auto& D = *static_cast<TDownloads*>(User);
  std::lock_guard Guard(D.Lock);
  if (!Buffer) ++D.Ends;
  else {
    D.Bytes.append(static_cast<const char*>(Buffer), Length);
    ++D.Blocks;
  }
}

bool WaitUntil(const std::function<bool()>& Done) {
  // Polls every 10 ms for up to 20 s and returns Done's final result.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Done() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Done();
}

TEST_F(LibraryTest, UrlStreamHandsEveryBlockToTheDownloadProcedure) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "net.mp3", TToneSpec{.Seconds = 1.0}));
  // The server sends the MP3 in 2000-byte pieces 5 ms apart, so the download arrives in several
  // blocks.
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.ContentType = "audio/mpeg";
    R.Body = Mp3;
    R.ChunkBytes = 2000;
    R.ChunkDelayMs = 5;
  });
  // A pre-buffer of 0 lets BASS_StreamCreateURL return without waiting for data.
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
  TDownloads D;
  const HSTREAM Stream = BASS_StreamCreateURL((Server->BaseUrl() + "/song.mp3").c_str(), 0,
                                              BASS_STREAM_DECODE, &Collect, &D);
  ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
  // The total size is known from the start and equals the MP3's.
  EXPECT_EQ(BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_END), Mp3.size());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard Guard(D.Lock);
    return D.Ends > 0;
  }));
  std::lock_guard Guard(D.Lock);
  // The procedure must have seen every byte once and in order, spread over more than one block,
  // followed by a single end call.
  EXPECT_EQ(D.Bytes, Mp3);
  EXPECT_GT(D.Blocks, 1);
  EXPECT_EQ(D.Ends, 1);
  EXPECT_EQ(BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_DOWNLOAD), Mp3.size());
  // Everything has arrived, so every position can be reached.
  EXPECT_TRUE(
      BASS_ChannelSetPosition(Stream, BASS_ChannelSeconds2Bytes(Stream, 0.5), BASS_POS_BYTE));
  BASS_StreamFree(Stream);
}

// A stream freed half way: its procedure hears nothing more, and no end that would
// pass the torn-off download for a complete one.
TEST_F(LibraryTest, FreeingAUrlStreamEndsItsDownloadCalls) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "net.mp3", TToneSpec{.Seconds = 4.0}));
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.Body = Mp3;
    R.ChunkBytes = 1000;
    R.ChunkDelayMs = 20;
  });
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
  TDownloads D;
  const HSTREAM Stream = BASS_StreamCreateURL((Server->BaseUrl() + "/song.mp3").c_str(), 0,
                                              BASS_STREAM_DECODE, &Collect, &D);
  ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
  // The stream is freed right after creation; with 1000-byte pieces 20 ms apart, the 4 s MP3 is
  // expected not to have fully arrived, which AtFree then checks.
  ASSERT_TRUE(BASS_StreamFree(Stream));
  const size_t AtFree = [&] {
    std::lock_guard Guard(D.Lock);
    return D.Bytes.size();
  }();
  ASSERT_LT(AtFree, Mp3.size());
  // 200 ms later, no further bytes and no end call may have come.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard Guard(D.Lock);
  EXPECT_EQ(D.Bytes.size(), AtFree);
  EXPECT_EQ(D.Ends, 0);
}

TEST_F(LibraryTest, UrlStreamSeeksOnlyWithinWhatHasArrived) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "net.mp3", TToneSpec{.Seconds = 4.0}));
  // The rest never comes while the test runs.
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.Body = Mp3;
    // Only the first quarter arrives before a 60 s pause, so 0.2 s lies in the received part,
    // while 3.5 s, in the last quarter, does not.
    R.ChunkBytes = Mp3.size() / 4;
    R.ChunkDelayMs = 60000;
  });
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
  const HSTREAM Stream = BASS_StreamCreateURL((Server->BaseUrl() + "/a.mp3").c_str(), 0,
                                              BASS_STREAM_DECODE, nullptr, nullptr);
  ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
  EXPECT_TRUE(
      BASS_ChannelSetPosition(Stream, BASS_ChannelSeconds2Bytes(Stream, 0.2), BASS_POS_BYTE));
  EXPECT_FALSE(
      BASS_ChannelSetPosition(Stream, BASS_ChannelSeconds2Bytes(Stream, 3.5), BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
  Server->Stop();
  BASS_StreamFree(Stream);
}

TEST_F(LibraryTest, UrlStreamWaitsForItsPreBuffer) {
  // 4 s at 128 kbit/s: half of a 5 s buffer is 2.5 s, about 40 000 bytes.
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "net.mp3", TToneSpec{.Seconds = 4.0}));
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.Body = Mp3;
    R.ChunkBytes = 4000;
    R.ChunkDelayMs = 20;
  });
  // A value of 50 makes creation wait until half the buffer is filled.
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 50);
  const HSTREAM Stream =
      BASS_StreamCreateURL((Server->BaseUrl() + "/a.mp3").c_str(), 0, 0, nullptr, nullptr);
  ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
  // size × 5 / 2 / 4 is 2.5 s of the 4 s file, and the last /2 allows half of that; for a
  // 64000-byte file, at least 20000 bytes.
  EXPECT_GE(BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_DOWNLOAD), Mp3.size() * 5 / 2 / 4 / 2);
  BASS_StreamFree(Stream);
}

TEST_F(LibraryTest, EndlessStreamHasNoTotalSize) {
  const std::string Mp3 =
      test::ReadFileBytes(MakeTone(Dir, "radio.mp3", TToneSpec{.Seconds = 1.0}));
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.Body = Mp3;
    R.ChunkBytes = 4096;
    R.ChunkDelayMs = 20;
    R.Endless = true;
  });
  const HSTREAM Stream =
      BASS_StreamCreateURL((Server->BaseUrl() + "/live").c_str(), 0, 0, nullptr, nullptr);
  ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
  // Endless responses give no total size, so the end file position reads 0.
  EXPECT_EQ(BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_END), 0u);
  EXPECT_TRUE(BASS_StreamFree(Stream));
  Server->Stop();
}

TEST_F(LibraryTest, PlaylistUrlsLeadToTheirFirstEntry) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "entry.mp3"));
  test::THttpTestServer Server([&](const test::THttpRequest& Request) {
    test::THttpResponse R;
    if (Request.Path == "/list.pls")
      R.Body = "[playlist]\nNumberOfEntries=2\nFile1=first.mp3\nTitle1=x\nFile2=/other.mp3\n";
    else if (Request.Path == "/list.m3u8")
      R.Body = "#EXTM3U\n#EXTINF:-1,x\n/first.mp3\n/other.mp3\n";
    else if (Request.Path == "/first.mp3") R.Body = Mp3;
    else R.Status = 404;
    return R;
  });
  // With playlist handling on, both lists lead to their first entry, which is given relative as
  // first.mp3 in the .pls and absolute as /first.mp3 in the .m3u8.
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
  for (const char* List : {"/list.pls", "/list.m3u8"}) {
    SCOPED_TRACE(List);
    const HSTREAM Stream =
        BASS_StreamCreateURL((Server.BaseUrl() + List).c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
    // The stream's size is the entry's, not the playlist's.
    EXPECT_EQ(BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_END), Mp3.size());
    BASS_StreamFree(Stream);
  }
  // The last request made is for the first entry's file.
  EXPECT_EQ(Server.Requests().back().Path, "/first.mp3");
}

TEST_F(LibraryTest, UrlFailuresEndInAnErrorWithinTheTimeout) {
  test::THttpTestServer Server([](const test::THttpRequest& Request) {
    test::THttpResponse R;
    if (Request.Path == "/silent") R.NeverAnswer = true;
    else if (Request.Path == "/missing") R.Status = 404;
    else R.Body = "<html>not sound</html>";
    return R;
  });
  // A 500 ms timeout keeps the silent server's case short.
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 500);
  struct TCase {
    std::string Url;
    int Error;
  } Cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::THttpTestServer::UnusedPort()) + "/a.mp3",
       BASS_ERROR_NONET},
      {Server.BaseUrl() + "/silent", BASS_ERROR_TIMEOUT},
      {Server.BaseUrl() + "/missing", BASS_ERROR_FILEOPEN},
      {Server.BaseUrl() + "/page.mp3", BASS_ERROR_FILEFORM},
      {"not a url", BASS_ERROR_FILEOPEN},
  };
  // Each failure has its own code: NONET when nothing listens, TIMEOUT when there is no answer,
  // FILEOPEN for a 404 or a malformed URL, and FILEFORM for an HTML page.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Url);
    EXPECT_EQ(BASS_StreamCreateURL(Case.Url.c_str(), 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), Case.Error);
  }
  Server.Stop();
}

// ---- tags ----

std::string WithId3v2(const TTempDir& Dir, const std::string& Name,
                      const TagLib::ByteVector& TitleBytes, TagLib::String::Type Encoding) {
  // Writes a tone, then adds a TIT2 frame declared as Encoding whose text is TitleBytes read as
  // Latin-1, one character per byte, so with Latin-1 the bytes are stored unchanged; the tag takes
  // ownership of the frame, and only the ID3v2 tag is saved.
  const std::string Path = MakeTone(Dir, Name);
  TagLib::MPEG::File File(Path.c_str());
  auto* Tag = File.ID3v2Tag(true);
  auto* Frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", Encoding);
  Frame->setText(TagLib::String(TitleBytes, TagLib::String::Latin1));
  Tag->addFrame(Frame);
  Tag->setArtist("Artist");
  Tag->setAlbum("Album");
  File.save(TagLib::MPEG::File::ID3v2);
  return Path;
}

TEST_F(LibraryTest, TagsDecodeGbkHiddenInLatin1Frames) {
  struct TCase {
    const char* Bytes;
    const char* Expected;
  } Cases[] = {
      {"\xC4\xE3\xBA\xC3", "你好"},      // GBK bytes in a Latin-1 frame
      {"Caf\xE9 No\xEBl", "Café Noël"},  // real Latin-1 stays Latin-1
      {"plain", "plain"},
  };
  // N gives each case its own file name.
  int N = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    const std::string Path = WithId3v2(Dir, "t" + std::to_string(N++) + ".mp3",
                                       TagLib::ByteVector(Case.Bytes), TagLib::String::Latin1);
    const HSTREAM Stream = OpenDecoding(Path);
    ASSERT_NE(Stream, 0u);
    // Title, artist and album are read through TAGS_Read format strings; artist and album are
    // plain ASCII in every case.
    EXPECT_STREQ(TAGS_Read(Stream, "%TITL"), Case.Expected);
    EXPECT_STREQ(TAGS_Read(Stream, "%ARTI"), "Artist");
    EXPECT_STREQ(TAGS_Read(Stream, "%ALBM"), "Album");
    BASS_StreamFree(Stream);
  }
  // A handle that was never created gives an empty string, not a null pointer.
  EXPECT_STREQ(TAGS_Read(12345, "%TITL"), "");
}

}  // namespace
}  // namespace vemro
