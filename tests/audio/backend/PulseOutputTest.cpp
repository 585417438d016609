// The sound-server output against a private PulseAudio server with a null sink: what
// plays is recorded from the sink's monitor with parec and measured.

#include "TempDir.h"
#include "WaitUntil.h"
#include "audio/backend/AudioLibrary.h"
#include "audio/backend/PulseOutput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vemro::test {
namespace {

using namespace std::chrono_literals;
using audio::TPulseOutput;

constexpr int Rate = 44100;
const std::string SinkName = "vemro_test";

// Runs Argv with Environment added; Output, when given, receives its standard output.
pid_t Spawn(const std::vector<std::string>& Argv, const std::vector<std::string>& Environment,
            int* Output = nullptr) {
  int Pipe[2] = {-1, -1};
  if (Output && pipe(Pipe) != 0) return -1;
  const pid_t Pid = fork();
  if (Pid == 0) {
    for (const std::string& Entry : Environment) putenv(const_cast<char*>(Entry.c_str()));
    if (Output) dup2(Pipe[1], STDOUT_FILENO);
    const int Null = open("/dev/null", O_WRONLY);
    dup2(Null, STDERR_FILENO);
    std::vector<char*> Args;
    for (const std::string& Arg : Argv) Args.push_back(const_cast<char*>(Arg.c_str()));
    Args.push_back(nullptr);
    execvp(Args[0], Args.data());
    _exit(127);
  }
  if (Output) {
    close(Pipe[1]);
    *Output = Pipe[0];
  }
  return Pid;
}

void Stop(pid_t& Pid) {
  if (Pid <= 0) return;
  kill(Pid, SIGKILL);
  waitpid(Pid, nullptr, 0);
  Pid = -1;
}

bool Accepts(const std::string& Socket) {
  const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, Socket.c_str(), sizeof Address.sun_path - 1);
  const bool Connected = connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  close(Fd);
  return Connected;
}

// A PulseAudio server of the test's own, with a null sink as its default.
class TPrivateServer {
public:
  explicit TPrivateServer(const TTempDir& Dir)
      : FHome(Dir.File("pulse-home")), FSocket(Dir.File("native")) {}
  ~TPrivateServer() { Stop(); }

  bool Start() {
    std::filesystem::create_directories(FHome);
    std::ofstream(FHome + "/server.pa")
        << "load-module module-null-sink sink_name=" << SinkName << " rate=" << Rate << "\n"
        << "set-default-sink " << SinkName << "\n"
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << FSocket << "\n";
    FPid = Spawn({"pulseaudio", "-n", "-F", FHome + "/server.pa", "--daemonize=no",
                  "--exit-idle-time=-1", "--use-pid-file=no"},
                 {"HOME=" + FHome, "XDG_RUNTIME_DIR=" + FHome, "XDG_CONFIG_HOME=" + FHome});
    return FPid > 0 && WaitUntil([&] { return Accepts(FSocket); }, 10s);
  }
  void Stop() {
    vemro::test::Stop(FPid);
    std::filesystem::remove(FSocket);
  }
  std::string Address() const { return "unix:" + FSocket; }

private:
  std::string FHome, FSocket;
  pid_t FPid = -1;
};

// Records the null sink's monitor, 10 ms at a time.
class TRecorder {
public:
  explicit TRecorder(const std::string& Server) {
    FPid = Spawn({"parec", "--device=" + SinkName + ".monitor", "--raw", "--format=float32le",
                  "--rate=" + std::to_string(Rate), "--channels=2", "--latency-msec=10"},
                 {"PULSE_SERVER=" + Server}, &FFd);
    FReader = std::thread([this] { Read(); });
  }
  ~TRecorder() {
    Stop(FPid);
    FReader.join();
    close(FFd);
  }
  size_t Frames() {
    std::lock_guard Guard(FLock);
    return FSamples.size() / 2;
  }
  // The RMS level of the frames [From, From + Count).
  double Level(size_t From, size_t Count) {
    std::lock_guard Guard(FLock);
    double Sum = 0;
    for (size_t I = From * 2; I < (From + Count) * 2 && I < FSamples.size(); ++I)
      Sum += FSamples[I] * FSamples[I];
    return std::sqrt(Sum / (Count * 2));
  }
  // Waits for Count more frames and returns the level of those.
  double NextLevel(size_t Count) {
    const size_t From = Frames();
    EXPECT_TRUE(WaitUntil([&] { return Frames() >= From + Count; }, 10s));
    return Level(From, Count);
  }
  // The first frame from From on that starts 10 ms whose level Matches; waits for it.
  size_t FirstWhere(size_t From, const std::function<bool(double Level)>& Matches) {
    size_t Found = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (size_t I = From; I + 441 <= Frames(); I += 44)
            if (Matches(Level(I, 441))) return (Found = I), true;
          return false;
        },
        10s));
    return Found;
  }
  size_t FirstQuiet(size_t From, double Below) {
    return FirstWhere(From, [&](double Level) { return Level <= Below; });
  }
  bool WaitForSound(double Above) {
    return WaitUntil([&] { return Frames() > 4410 && Level(Frames() - 4410, 4410) > Above; }, 10s);
  }

private:
  void Read() {
    std::vector<float> Block(4096);
    for (;;) {
      const ssize_t Got = read(FFd, Block.data(), Block.size() * sizeof(float));
      if (Got <= 0) return;
      std::lock_guard Guard(FLock);
      // Whole samples only: a read may end inside one.
      FPending.append(reinterpret_cast<const char*>(Block.data()), static_cast<size_t>(Got));
      const size_t Whole = FPending.size() / sizeof(float);
      const size_t Old = FSamples.size();
      FSamples.resize(Old + Whole);
      std::memcpy(FSamples.data() + Old, FPending.data(), Whole * sizeof(float));
      FPending.erase(0, Whole * sizeof(float));
    }
  }

  pid_t FPid = -1;
  int FFd = -1;
  std::thread FReader;
  std::mutex FLock;
  std::string FPending;
  std::vector<float> FSamples;
};

// A 16-bit stereo WAV of a 440 Hz sine, one peak amplitude for each second.
std::string WriteTone(const TTempDir& Dir, const std::string& Name,
                      const std::vector<double>& Amplitudes) {
  const uint32_t Frames = static_cast<uint32_t>(Amplitudes.size()) * Rate;
  std::string Bytes = "RIFF____WAVEfmt ";
  const auto Put = [&](uint32_t Value, int Size) {
    for (int I = 0; I < Size; ++I) Bytes += static_cast<char>((Value >> (8 * I)) & 0xff);
  };
  Put(16, 4), Put(1, 2), Put(2, 2), Put(Rate, 4), Put(Rate * 4, 4), Put(4, 2), Put(16, 2);
  Bytes += "data";
  Put(Frames * 4, 4);
  for (uint32_t I = 0; I < Frames; ++I) {
    const double Value = Amplitudes[I / Rate] * std::sin(2 * M_PI * 440 * I / Rate);
    const auto Sample = static_cast<uint16_t>(static_cast<int16_t>(std::lrint(Value * 32767)));
    Put(Sample, 2), Put(Sample, 2);
  }
  const uint32_t Riff = static_cast<uint32_t>(Bytes.size() - 8);
  for (int I = 0; I < 4; ++I) Bytes[4 + I] = static_cast<char>((Riff >> (8 * I)) & 0xff);
  return Dir.Write(Name, Bytes);
}

double Decibels(double Level, double Reference) { return 20 * std::log10(Level / Reference); }

// Peak 0.5: an RMS level of 0.354.
constexpr double ToneLevel = 0.5 / M_SQRT2;
constexpr size_t Ms50 = Rate / 20;

class PulseOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Server.Start()) GTEST_SKIP() << "no private PulseAudio server (is pulseaudio installed?)";
    setenv("PULSE_SERVER", Server.Address().c_str(), 1);
    setenv("VEMRO_AUDIO_DRIVER", "pulse", 1);
    ASSERT_TRUE(BASS_Init(-1, Rate, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    StartRecording();
  }
  // Once parec is connected: until then the null sink renders in blocks of seconds, and
  // what it rendered is not heard by a monitor that connects later.
  void StartRecording() {
    Recorder = std::make_unique<TRecorder>(Server.Address());
    ASSERT_TRUE(WaitUntil([&] { return Recorder->Frames() > 0; }, 10s));
  }
  void TearDown() override {
    BASS_Free();
    Recorder.reset();
    unsetenv("VEMRO_AUDIO_DRIVER");
  }
  HSTREAM PlayTone(const std::vector<double>& Amplitudes) {
    const std::string File = WriteTone(Dir, "tone.wav", Amplitudes);
    const HSTREAM Stream = BASS_StreamCreateFile(0, File.c_str(), 0, 0, 0);
    EXPECT_NE(Stream, 0u) << BASS_ErrorGetCode();
    EXPECT_TRUE(BASS_ChannelPlay(Stream, 0)) << BASS_ErrorGetCode();
    EXPECT_TRUE(Recorder->WaitForSound(ToneLevel / 2));
    return Stream;
  }

  TTempDir Dir;
  TPrivateServer Server{Dir};
  std::unique_ptr<TRecorder> Recorder;
};

TEST_F(PulseOutputTest, PlaysAtTheFilesLevelAndHearsVolumeAtOnce) {
  const HSTREAM Stream = PlayTone({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  EXPECT_NEAR(Decibels(Recorder->NextLevel(Rate / 2), ToneLevel), 0, 0.5);
  const size_t Mark = Recorder->Frames();
  ASSERT_TRUE(BASS_ChannelSetAttribute(Stream, BASS_ATTRIB_VOL, 0.5f));
  // Within 50 ms the buffered second is heard at the new level, and stays there.
  const size_t Changed = Recorder->FirstWhere(
      Mark, [](double Level) { return std::abs(Decibels(Level, ToneLevel) + 6) < 1; });
  EXPECT_LE(Changed - Mark, Ms50);
  RecordProperty("volume_ms", static_cast<int>((Changed - Mark) * 1000 / Rate));
  ASSERT_TRUE(WaitUntil([&] { return Recorder->Frames() > Changed + Rate / 4; }, 10s));
  EXPECT_NEAR(Decibels(Recorder->Level(Changed, Rate / 4), ToneLevel), -6, 1);
}

TEST_F(PulseOutputTest, PauseIsSilentWithin50MsAndResumeGoesOn) {
  const HSTREAM Stream = PlayTone({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  const size_t Mark = Recorder->Frames();
  ASSERT_TRUE(BASS_ChannelPause(Stream));
  const size_t Quiet = Recorder->FirstQuiet(Mark, 0.01);
  EXPECT_LE(Quiet - Mark, Ms50);
  RecordProperty("pause_ms", static_cast<int>((Quiet - Mark) * 1000 / Rate));
  const double Paused = BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetPosition(Stream, 0));
  EXPECT_NEAR(Recorder->NextLevel(Rate / 4), 0, 0.001);
  EXPECT_EQ(BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetPosition(Stream, 0)), Paused);
  const size_t Resumed = Recorder->Frames();
  ASSERT_TRUE(BASS_ChannelPlay(Stream, 0));
  const size_t Sounding =
      Recorder->FirstWhere(Resumed, [](double Level) { return Level > ToneLevel / 2; });
  EXPECT_LE(Sounding - Resumed, Ms50);
  RecordProperty("resume_ms", static_cast<int>((Sounding - Resumed) * 1000 / Rate));
}

TEST_F(PulseOutputTest, SeekIsHeardWithin50MsAndThePositionIsWhatIsHeard) {
  // Loud for three seconds, then quiet.
  const HSTREAM Stream = PlayTone({0.5, 0.5, 0.5, 0.1, 0.1, 0.1});
  const double Before = BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetPosition(Stream, 0));
  EXPECT_LT(Before, 0.5);
  const size_t Mark = Recorder->Frames();
  ASSERT_TRUE(BASS_ChannelSetPosition(Stream, BASS_ChannelSeconds2Bytes(Stream, 4.0), 0));
  const size_t Moved = Recorder->FirstQuiet(Mark, 0.1 / M_SQRT2 * 1.2);
  EXPECT_LE(Moved - Mark, Ms50);
  RecordProperty("seek_ms", static_cast<int>((Moved - Mark) * 1000 / Rate));
  EXPECT_NEAR(Decibels(Recorder->NextLevel(Rate / 4), 0.1 / M_SQRT2), 0, 1);
  const double After = BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetPosition(Stream, 0));
  EXPECT_GT(After, 4.0);
  EXPECT_LT(After, 4.6);
}

void CountEnd(HSYNC, DWORD, DWORD, void* User) { ++*static_cast<std::atomic<int>*>(User); }

// A song shorter than the server's buffer: all of it is written at once, before the server
// has said where it is.
TEST_F(PulseOutputTest, EndComesWhenTheLastSoundIsHeard) {
  std::atomic<int> Ends{0};
  const HSTREAM Stream = PlayTone({0.5});
  ASSERT_TRUE(BASS_ChannelSetSync(Stream, BASS_SYNC_END, 0, &CountEnd, &Ends));
  ASSERT_TRUE(WaitUntil([&] { return Ends > 0; }, 10s));
  // Not a second early, with the server's buffer still to play: at most the recording's
  // own lag of tone is still to come.
  const size_t Mark = Recorder->Frames();
  EXPECT_LE(Recorder->FirstQuiet(Mark, 0.01) - Mark, Ms50);
}

TEST_F(PulseOutputTest, ServerThatGoesAwayEndsPlaybackAndTheNextServerPlays) {
  std::atomic<int> Ends{0};
  const HSTREAM Stream = PlayTone({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  ASSERT_TRUE(BASS_ChannelSetSync(Stream, BASS_SYNC_END, 0, &CountEnd, &Ends));
  Recorder.reset();
  Server.Stop();
  ASSERT_TRUE(WaitUntil([&] { return Ends > 0; }, 10s));
  EXPECT_EQ(BASS_ChannelIsActive(Stream), BASS_ACTIVE_STOPPED);

  ASSERT_TRUE(Server.Start());
  StartRecording();
  ASSERT_TRUE(BASS_ChannelPlay(Stream, 1)) << BASS_ErrorGetCode();
  EXPECT_TRUE(Recorder->WaitForSound(ToneLevel / 2));
}

size_t Silence(float*, size_t) { return 0; }

TEST(PulseOutputAloneTest, NoServerLetsAnotherOutputPlay) {
  TTempDir Dir;
  setenv("PULSE_SERVER", ("unix:" + Dir.File("none")).c_str(), 1);
  TPulseOutput Output;
  // Refused at once, or reported from the output's thread while the refusal is on its way;
  // from then on an open fails at once, so that another output plays.
  std::atomic<bool> Lost{false};
  if (Output.Open({Rate, 2}, &Silence, [&] { Lost = true; })) {
    EXPECT_TRUE(WaitUntil([&] { return Lost.load(); }, 10s));
    Output.Close();
  }
  EXPECT_FALSE(Output.Open({Rate, 2}, &Silence, [] {}));
  EXPECT_FALSE(Output.IsOpen());
}

// A server that takes the connection and never says a word does not hold up the caller:
// the open is taken while the server is silent, and the silence is reported from the
// output's thread once the server has had its second.
TEST(PulseOutputAloneTest, SilentServerIsReportedWithoutHoldingTheOpen) {
  TTempDir Dir;
  const std::string Socket = Dir.File("silent");
  const int Listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, Socket.c_str(), sizeof Address.sun_path - 1);
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  ASSERT_EQ(listen(Listener, 4), 0);
  setenv("PULSE_SERVER", ("unix:" + Socket).c_str(), 1);
  TPulseOutput Output;
  std::atomic<bool> Lost{false};
  EXPECT_TRUE(Output.Open({Rate, 2}, &Silence, [&] { Lost = true; }));
  EXPECT_FALSE(Lost);
  EXPECT_TRUE(WaitUntil([&] { return Lost.load(); }, 10s));
  close(Listener);
}

}  // namespace
}  // namespace vemro::test
