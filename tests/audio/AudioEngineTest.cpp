// TAudioEngine through a virtual-time dispatcher, playing real files and streams
// through SDL's dummy driver.

#include "audio/AudioEngine.h"

#include "AudioFixtures.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vemro {
namespace {

using namespace std::chrono_literals;
using test::MakeTone;
using test::TToneSpec;

// This is the filter with no add-in patterns, and its label is the untranslated Chinese source
// text.
const std::string BaseFilter =
    "所有音乐|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm;*.aif";

// Engine folders end in a slash, and without VEMRO_PROGRAM_DIR the current directory is used.
std::string ProgramDir() {
  const char* Dir = std::getenv("VEMRO_PROGRAM_DIR");
  return Dir ? std::string(Dir) + "/" : "./";
}

// Engine callbacks may come from other threads, so every record goes through Lock, and WaitFor
// checks its condition under the same lock.
class AudioEngineTest : public ::testing::Test {
protected:
  void Create(const std::string& AppFolder = ProgramDir()) {
    Engine = std::make_unique<TAudioEngine>(Ui, AppFolder);
    Engine->OnStateChange = [this](TEngineState State) {
      std::lock_guard Guard(Lock);
      States.push_back(State);
    };
    Engine->OnError = [this](TEngineState Code, int32_t Detail) {
      std::lock_guard Guard(Lock);
      Errors.emplace_back(Code, Detail);
    };
    Engine->OnTrackEnd = [this](TEngineState State) {
      std::lock_guard Guard(Lock);
      TrackEnds.push_back(State);
    };
    // A null Buffer marks the end of a download, and every other call adds Length bytes.
    Engine->OnDownload = [this](const void* Buffer, uint32_t Length, void* User) {
      std::lock_guard Guard(Lock);
      EXPECT_EQ(User, nullptr);
      if (Buffer) Downloaded.append(static_cast<const char*>(Buffer), Length);
      else ++DownloadEnds;
    };
  }
  // Lock is declared after Engine and so is destroyed before it. Resetting here ends the engine
  // and its callbacks while Lock still exists.
  void TearDown() override { Engine.reset(); }

  // Runs the virtual dispatcher until Done holds or Timeout passes, calling Done under Lock.
  bool WaitFor(const std::function<bool()>& Done, std::chrono::milliseconds Timeout = 20s) {
    return Ui.WaitFor(
        [&] {
          std::lock_guard Guard(Lock);
          return Done();
        },
        Timeout);
  }
  bool WaitForState(TEngineState State) {
    // A matching state is not enough while the opener's completion is still due, since that
    // completion can change the state again.
    return Ui.WaitFor([&] { return Engine->State() == State && !Opening(); }, 20s);
  }
  // The opener's completion is still to run while the last event was not from it.
  bool Opening() {
    std::lock_guard Guard(Lock);
    return !States.empty() && States.back() == TEngineState::Connecting;
  }
  std::vector<TEngineState> StatesSeen() {
    std::lock_guard Guard(Lock);
    return States;
  }
  std::vector<std::pair<TEngineState, int32_t>> ErrorsSeen() {
    std::lock_guard Guard(Lock);
    return Errors;
  }
  void Clear() {
    std::lock_guard Guard(Lock);
    States.clear();
    Errors.clear();
    TrackEnds.clear();
  }

  test::TVirtualDispatcher Ui;
  test::TTempDir Dir;
  std::unique_ptr<TAudioEngine> Engine;
  std::mutex Lock;
  std::vector<TEngineState> States;
  std::vector<std::pair<TEngineState, int32_t>> Errors;
  std::vector<TEngineState> TrackEnds;
  std::string Downloaded;
  int DownloadEnds = 0;
};

TEST_F(AudioEngineTest, PlaysEveryFormatToItsEndOnce) {
  Create();
  // Each format plays a 0.5 s tone. Only Playing may be reported, the length must be 500 ± 30 ms,
  // and the track must end exactly once.
  for (const char* Name : {"a.mp3", "a.mp2", "a.mp1", "a.wav", "a.aif", "a.ogg", "a.mod", "a.flac",
                           "a.opus", "a.m4a"}) {
    SCOPED_TRACE(Name);
    Clear();
    const std::string Path = MakeTone(Dir, Name, TToneSpec{.Seconds = 0.5});
    Engine->Play(Path);
    ASSERT_TRUE(WaitFor([&] { return !States.empty(); }));
    EXPECT_EQ(StatesSeen(), std::vector<TEngineState>{TEngineState::Playing});
    EXPECT_NEAR(Engine->GetLength(), 500, 30);
    ASSERT_TRUE(WaitFor([&] { return !TrackEnds.empty(); }));
    EXPECT_EQ(Engine->State(), TEngineState::Ended);
    EXPECT_NEAR(Engine->GetPosition(), Engine->GetLength(), 30);
    // The never-true wait lets 150 ms pass, so a second track end would show up if there were one.
    Ui.WaitFor([] { return false; }, 150ms);
    std::lock_guard Guard(Lock);
    EXPECT_EQ(TrackEnds, std::vector<TEngineState>{TEngineState::Ended});
    EXPECT_TRUE(Errors.empty());
  }
}

TEST_F(AudioEngineTest, FileFilterListsTheAddinPatternsAfterTheBaseText) {
  // A temporary folder has no add-in, so only the base filter is listed. The program folder adds
  // the five patterns from the add-in's list.
  Create(Dir.Path().string() + "/");
  EXPECT_EQ(Engine->FileFilter(), BaseFilter);
  Engine.reset();
  Create();
  EXPECT_EQ(Engine->FileFilter(), BaseFilter + ";*.flac;*.opus;*.m4a;*.aac;*.mp4");
}

// Reads /proc/self/maps, so it tells whether a library whose path contains the name is loaded in
// this process.
bool Mapped(const std::string& Library) {
  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  while (std::getline(Maps, Line))
    if (Line.find(Library) != std::string::npos) return true;
  return false;
}

// FFmpeg's libraries cost a start dozens of libraries and megabytes: the add-in's list
// of formats stands in for it until a file needs it. Each case runs in a process of its
// own, where nothing has loaded FFmpeg yet.
TEST_F(AudioEngineTest, AddinIsLoadedWhenAFileNeedsItOrItsListIsStale) {
  // The threadsafe style starts each child by re-running the test binary, so no FFmpeg library is
  // loaded there yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  namespace fs = std::filesystem;
  const std::string Flac = MakeTone(Dir, "a.flac");
  for (const bool Stale : {false, true}) {
    SCOPED_TRACE(Stale ? "stale list" : "list as built");
    test::TTempDir Folder;
    fs::copy_file(ProgramDir() + "b_ffmpeg.so", Folder.File("b_ffmpeg.so"));
    fs::copy_file(ProgramDir() + "b_ffmpeg.formats", Folder.File("b_ffmpeg.formats"));
    // Dating the list 10 s before the .so makes it stale.
    if (Stale)
      fs::last_write_time(
          Folder.File("b_ffmpeg.formats"),
          fs::last_write_time(Folder.File("b_ffmpeg.so")) - std::chrono::seconds(10));
    // A stale list must load the add-in at start and a fresh one must not, yet both must list the
    // patterns and have it loaded after ReadTags decodes the FLAC. alarm(20) ends a hung child,
    // and _Exit reports the result without running destructors.
    EXPECT_EXIT(
        {
          alarm(20);
          Create(Folder.Path().string() + "/");
          const bool AtStart = Mapped("libavcodec");
          const bool Listed =
              Engine->FileFilter() == BaseFilter + ";*.flac;*.opus;*.m4a;*.aac;*.mp4";
          TTags Tags;
          Engine->ReadTags(Flac, Tags);
          const bool Decoded = Tags.Length > 0 && Mapped("libavcodec");
          std::fprintf(stderr, "at start %d, listed %d, decoded %d\n", AtStart, Listed, Decoded);
          std::_Exit(AtStart == Stale && Listed && Decoded ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(AudioEngineTest, AddinsOthersCouldHaveChangedAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  namespace fs = std::filesystem;
  const std::string Addin = Dir.File("b_ffmpeg.so");
  fs::copy_file(ProgramDir() + "b_ffmpeg.so", Addin);
  // Adding group write permission is enough for refusal. The filter stays the base text, FFmpeg
  // stays unloaded, and the message must match the pattern below.
  fs::permissions(Addin, fs::perms::group_write, fs::perm_options::add);
  EXPECT_EXIT(
      {
        Create(Dir.Path().string() + "/");
        std::_Exit(Engine->FileFilter() == BaseFilter && !Mapped("libavcodec") ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "format add-in .*b_ffmpeg.so refused: .*b_ffmpeg.so is writable by others");
}

TEST_F(AudioEngineTest, NothingToReportBeforeTheFirstOpen) {
  Create();
  EXPECT_EQ(Engine->State(), TEngineState::Stopped);
  EXPECT_EQ(Engine->GetPosition(), 0);
  EXPECT_EQ(Engine->GetLength(), 0);
  // SetPosition before any open changes nothing and reports no error.
  Engine->SetPosition(1000);
  int Ticks = 0;
  Engine->OnTick = [&](TEngineState, int32_t, int32_t, const TAuxData&, const TWaveData&) {
    ++Ticks;
  };
  Ui.Advance(500);
  EXPECT_EQ(Ticks, 0);  // no tick while stopped
  EXPECT_TRUE(ErrorsSeen().empty());
}

TEST_F(AudioEngineTest, TicksCarryStatePositionAndTheCurrentSound) {
  Create();
  Engine->Play(MakeTone(Dir, "tick.wav", TToneSpec{.Seconds = 3.0}));
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  TEngineState LastState = TEngineState::Stopped;
  int32_t LastLength = 0;
  bool Sound = false;
  Engine->OnTick = [&](TEngineState State, int32_t LengthMs, int32_t, const TAuxData& Aux,
                       const TWaveData& Wave) {
    LastState = State;
    LastLength = LengthMs;
    // A plain WAV carries no aux data.
    EXPECT_EQ(Aux, TAuxData{});
    Sound = false;
    // Only the first 512 wave entries may hold sound, and the rest must be zero.
    for (size_t I = 0; I < 512; ++I) Sound |= Wave[I] != 0;
    for (size_t I = 512; I < Wave.size(); ++I) EXPECT_EQ(Wave[I], 0u);
  };
  // Each check advances 50 ms until a tick carries sound.
  ASSERT_TRUE(Ui.WaitFor([&] {
    Ui.Advance(50);
    return Sound;
  }));
  EXPECT_EQ(LastState, TEngineState::Playing);
  // A 3.0 s tone gives a length of 3000 ms.
  EXPECT_EQ(LastLength, 3000);
  Engine->Pause();
  // The one tick after Pause reports Paused and an all-zero wave.
  Ui.Advance(50);
  EXPECT_EQ(LastState, TEngineState::Paused);
  EXPECT_FALSE(Sound);
  const int32_t Paused = Engine->GetPosition();
  // A seek while paused lands within 1 ms of the target.
  Engine->SetPosition(2000);
  EXPECT_NEAR(Engine->GetPosition(), 2000, 1);
  EXPECT_GT(Paused, 0);
  Engine->Resume();
  // Only changes are recorded: play, pause and resume, with nothing added by the seek.
  EXPECT_EQ(StatesSeen(), (std::vector<TEngineState>{TEngineState::Playing, TEngineState::Paused,
                                                     TEngineState::Playing}));
}

TEST_F(AudioEngineTest, TicksComeEvery50MsOrAtTheIntervalAskedFor) {
  Create();
  int Ticks = 0;
  Engine->OnTick = [&](TEngineState, int32_t, int32_t, const TAuxData&, const TWaveData&) {
    ++Ticks;
  };
  Engine->Play(MakeTone(Dir, "pace.wav", TToneSpec{.Seconds = 3.0}));
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  Ticks = 0;
  Ui.Advance(500);
  // 500 ms at the default 50 ms interval gives 10 ticks.
  EXPECT_EQ(Ticks, 10);
  Engine->SetTickInterval(500);
  Ticks = 0;
  // At a 500 ms interval, 450 ms give no tick and the next 50 ms give the first one.
  Ui.Advance(450);
  EXPECT_EQ(Ticks, 0);
  Ui.Advance(50);
  EXPECT_EQ(Ticks, 1);
}

// The loudest sample of the playing sound the ticks hand out over a while.
int LoudestTicked(test::TVirtualDispatcher& Ui, TAudioEngine& Engine) {
  int Loudest = 0;
  // The wave's bytes are read as 1024 signed 16-bit samples.
  Engine.OnTick = [&](TEngineState, int32_t, int32_t, const TAuxData&, const TWaveData& Wave) {
    const auto* Samples = reinterpret_cast<const int16_t*>(Wave.data());
    for (int I = 0; I < 1024; ++I)
      Loudest = std::max(Loudest, std::abs(static_cast<int>(Samples[I])));
  };
  for (int I = 0; I < 10; ++I) {
    // Lets 30 ms pass before each 50 ms tick so the engine can move on between ticks.
    Ui.WaitFor([] { return false; }, 30ms);
    Ui.Advance(50);
  }
  // OnTick captures the local Loudest, so it is cleared before the function returns.
  Engine.OnTick = nullptr;
  return Loudest;
}

TEST_F(AudioEngineTest, EqualizerAndVolumeSetWhileStoppedReachTheNextStream) {
  Create();
  const std::string Tone =
      MakeTone(Dir, "khz.wav", TToneSpec{.Seconds = 3.0, .Frequency = 1000, .Volume = 0.1});
  Engine->SetVolume(65);
  Engine->Play(Tone);
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  const int Flat = LoudestTicked(Ui, *Engine);
  Engine->Stop();
  // The 12 dB on the fifth band is set while stopped and must reach the next Play.
  Engine->SetEqualizer(TEqGains{0, 0, 0, 0, 12, 0, 0, 0, 0, 0});
  Engine->Play(Tone);
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  const int Boosted = LoudestTicked(Ui, *Engine);
  EXPECT_NEAR(Flat, 3277, 200);  // the tick shows the sound before the volume
  // 12 dB is a peak ratio of 10^(12/20) ≈ 3.98, so Boosted should be near 13000 when Flat is 3277.
  EXPECT_NEAR(20 * std::log10(static_cast<double>(Boosted) / Flat), 12.0, 0.6);
}

TEST_F(AudioEngineTest, TheWaveIsLeftOutWhileUnwantedAndTheSoundAgainOnceWanted) {
  Create();
  Engine->Play(MakeTone(Dir, "wave.wav", TToneSpec{.Seconds = 3.0, .Volume = 0.1}));
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  const int Before = LoudestTicked(Ui, *Engine);
  // With the wave unwanted, the ticks hand out silence. Once it is wanted again, the loudest
  // sample must be back within 5% of Before.
  Engine->SetWaveWanted(false);
  EXPECT_EQ(LoudestTicked(Ui, *Engine), 0);
  Engine->SetWaveWanted(true);
  EXPECT_NEAR(LoudestTicked(Ui, *Engine), Before, Before / 20);
}

TEST_F(AudioEngineTest, NetworkStreamConnectsPlaysAndHandsOverItsBytes) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "net.mp3", TToneSpec{.Seconds = 0.5}));
  // 1500-byte chunks every 2 ms let the download run alongside playback.
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.ContentType = "audio/mpeg";
    R.Body = Mp3;
    R.ChunkBytes = 1500;
    R.ChunkDelayMs = 2;
  });
  Create();
  Engine->Play(Server->BaseUrl() + "/net.mp3");
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  // A stream reports Connecting before Playing, unlike a local file.
  EXPECT_EQ(StatesSeen(),
            (std::vector<TEngineState>{TEngineState::Connecting, TEngineState::Playing}));
  // The download total is the whole body.
  EXPECT_EQ(Engine->DownloadTotal(), static_cast<int64_t>(Mp3.size()));
  ASSERT_TRUE(WaitFor([&] { return DownloadEnds > 0 && !TrackEnds.empty(); }));
  std::lock_guard Guard(Lock);
  // Every byte must reach OnDownload in order, followed by one end call.
  EXPECT_EQ(Downloaded, Mp3);
  EXPECT_EQ(DownloadEnds, 1);
  EXPECT_EQ(TrackEnds, std::vector<TEngineState>{TEngineState::Ended});
}

TEST_F(AudioEngineTest, UnreachableSourceFailsWithTheLibrarysCode) {
  Create();
  // An unused port refuses the connection. Only Connecting is reported, and the error detail
  // carries the library's nonzero code.
  Engine->Play("http://127.0.0.1:" + std::to_string(test::THttpTestServer::UnusedPort()) +
               "/a.mp3");
  ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }));
  EXPECT_EQ(StatesSeen(), std::vector<TEngineState>{TEngineState::Connecting});
  const auto Errors = ErrorsSeen();
  EXPECT_EQ(Errors[0].first, TEngineState::OpenFailed);
  EXPECT_NE(Errors[0].second, 0);
  EXPECT_EQ(Engine->State(), TEngineState::OpenFailed);
  EXPECT_EQ(Engine->GetPosition(), 0);
}

TEST_F(AudioEngineTest, StopDuringAnOpenDiscardsTheStream) {
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "slow.mp3"));
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.Body = Mp3;
    R.DelayMs = 500;
  });
  Create();
  Engine->Play(Server->BaseUrl() + "/slow.mp3");
  ASSERT_TRUE(WaitFor([&] { return !States.empty(); }));  // connecting
  // Stop during a reply delayed by 500 ms reports Stopped at once.
  Engine->Stop();
  EXPECT_EQ(Engine->State(), TEngineState::Stopped);
  EXPECT_EQ(StatesSeen().back(), TEngineState::Stopped);
  ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }));
  // The opener still finishes later with OpenFailed and detail 0. This sets the state but sends no
  // state event.
  EXPECT_EQ(ErrorsSeen(),
            (std::vector<std::pair<TEngineState, int32_t>>{{TEngineState::OpenFailed, 0}}));
  EXPECT_EQ(Engine->State(), TEngineState::OpenFailed);
  EXPECT_EQ(StatesSeen(),
            (std::vector<TEngineState>{TEngineState::Connecting, TEngineState::Stopped}));
}

// A server that sends a byte now and then: it never finishes an open on its own.
std::unique_ptr<test::THttpTestServer> ServeDripping(const std::string& Body) {
  return test::ServeAlways([Body](test::THttpResponse& R) {
    R.Body = Body;
    R.ChunkBytes = 1;
    R.ChunkDelayMs = 200;
  });
}

TEST_F(AudioEngineTest, PlayingAnotherSongEndsAPendingOpenAndPlaysIt) {
  auto Server = ServeDripping(test::ReadFileBytes(MakeTone(Dir, "slow.mp3")));
  Create();
  Engine->Play(Server->BaseUrl() + "/slow.mp3");
  ASSERT_TRUE(WaitFor([&] { return !States.empty(); }));  // connecting
  Engine->Play(MakeTone(Dir, "other.wav"));
  // The new file plays without any error from the dropped open.
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  EXPECT_EQ(StatesSeen(),
            (std::vector<TEngineState>{TEngineState::Connecting, TEngineState::Playing}));
  EXPECT_TRUE(ErrorsSeen().empty());
  EXPECT_GT(Engine->GetLength(), 0);
}

TEST_F(AudioEngineTest, AServerThatDripsIsGivenUp) {
  auto Server = ServeDripping(test::ReadFileBytes(MakeTone(Dir, "slow.mp3")));
  Create();
  Engine->Play(Server->BaseUrl() + "/slow.mp3");
  // The engine gives up by itself, and the test allows up to 60 s for that.
  ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }, 60s));
  EXPECT_EQ(ErrorsSeen()[0].first, TEngineState::OpenFailed);
  EXPECT_EQ(Engine->State(), TEngineState::OpenFailed);
}

TEST_F(AudioEngineTest, ClosingDuringAnOpenFromADrippingServerEndsIt) {
  auto Server = ServeDripping(test::ReadFileBytes(MakeTone(Dir, "slow.mp3")));
  Create();
  Engine->Play(Server->BaseUrl() + "/slow.mp3");
  ASSERT_TRUE(WaitFor([&] { return !States.empty(); }));
  Engine.reset();  // waited for as long as the server dripped
  EXPECT_FALSE(Engine);
}

TEST_F(AudioEngineTest, BadInputEndsInOpenFailed) {
  // This server never answers, which makes it the last of the bad sources.
  auto Server = test::ServeAlways([&](test::THttpResponse& R) { R.NeverAnswer = true; });
  const std::string Mp3 = test::ReadFileBytes(MakeTone(Dir, "good.mp3"));
  std::string Random(32 * 1024, '\0');
  uint32_t Seed = 7;
  // A linear congruential generator with a fixed seed gives the same bytes on every run, using the
  // top 8 bits of each state.
  for (char& C : Random) C = static_cast<char>((Seed = Seed * 1664525u + 1013904223u) >> 24);
  Create();
  // An empty file, the first 300 bytes of an MP3, 32 KiB of noise, a directory, a missing file and
  // a silent server must each end in OpenFailed with length 0.
  for (const std::string& Source :
       {Dir.Write("empty.mp3", ""), Dir.Write("cut.mp3", Mp3.substr(0, 300)),
        Dir.Write("random.mp3", Random), Dir.Path().string(), Dir.File("missing.mp3"),
        Server->BaseUrl() + "/silent.mp3"}) {
    SCOPED_TRACE(Source);
    Clear();
    Engine->Play(Source);
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }));
    EXPECT_EQ(ErrorsSeen()[0].first, TEngineState::OpenFailed);
    EXPECT_EQ(Engine->State(), TEngineState::OpenFailed);
    EXPECT_EQ(Engine->GetLength(), 0);
  }
  Server->Stop();
}

TEST_F(AudioEngineTest, ReadTagsLeavesThePlayingStreamAlone) {
  Create();
  const std::string Song = MakeTone(Dir, "song.wav", TToneSpec{.Seconds = 2.0});
  Engine->Play(Song);
  ASSERT_TRUE(WaitForState(TEngineState::Playing));
  TTags Tags;
  Engine->ReadTags(MakeTone(Dir, "other.ogg", TToneSpec{.Seconds = 1.0}), Tags);
  // Length is in days, so a 1 s tone gives Length × 86400 ≈ 1.0.
  EXPECT_NEAR(Tags.Length * 86400, 1.0, 0.01);
  Engine->ReadTags(Dir.Write("notes.txt", "just text\n"), Tags);
  EXPECT_EQ(Tags.Title, "");
  EXPECT_EQ(Tags.Artist, "");
  EXPECT_EQ(Tags.Album, "");
  EXPECT_EQ(Tags.Length, 0);
  // The playing song keeps its 2000 ms length and its Playing state.
  EXPECT_EQ(Engine->GetLength(), 2000);
  EXPECT_EQ(Engine->State(), TEngineState::Playing);
}

TEST_F(AudioEngineTest, DestructionStopsAndWaitsForAnOpen) {
  auto Server = test::ServeAlways([&](test::THttpResponse& R) {
    R.Body = "nothing to play";
    R.DelayMs = 300;
  });
  Create();
  Engine->Play(Server->BaseUrl() + "/a.mp3");
  // Destroying the engine while the open waits out the 300 ms delay still reports Stopped as the
  // last state.
  Engine.reset();
  EXPECT_EQ(StatesSeen().back(), TEngineState::Stopped);
  Ui.RunPending();  // the opener's completion finds no engine
  // The library is free again for the next engine.
  Create();
  EXPECT_EQ(Engine->StartupError(), 0);
}

}  // namespace
}  // namespace vemro
