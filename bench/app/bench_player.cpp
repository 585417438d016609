// The player's own figures: start to idle and to first sound (whole processes), adding
// 1,000 tagged files and deleting one entry of 10,000 (in process, real engine and files).
// The peer: mpv playing the same short file to its end on its null output.

#include "MainFixtures.h"
#include "PlayerProcess.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "app/CommandChannel.h"
#include "app/CommandRecord.h"
#include "app/PlayerController.h"
#include "storage/PlaylistFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// Times a whole process from spawn until WaitServed reports it serving; a false return only marks
// the run as errored, and the iteration still terminates the process.
void BM_StartToIdle(benchmark::State& State) {
  test::TPlayerHome Home;
  for (auto _ : State) {
    const pid_t Pid = Home.Spawn({});
    if (!Home.WaitServed()) State.SkipWithError("never served");
    // Termination runs with the clock paused, so each sample is start-up alone and the next Spawn
    // begins with no earlier player still running.
    State.PauseTiming();
    test::TPlayerHome::Terminate(Pid);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StartToIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// First sound: the first non-zero sample in the output of SDL's disk driver.
void BM_StartToFirstSound(benchmark::State& State) {
  test::TPlayerHome Home;
  const std::string Song = Home.Home().Write("song.wav", test::WavBytes(5));
  const std::string Output = Home.Home().File("sound.raw");
  for (auto _ : State) {
    // Removing the output first keeps samples written by the previous iteration's process from
    // counting as this one's first sound.
    fs::remove(Output);
    // The disk driver setting makes the player write its samples to Output, where the loop below
    // watches for them.
    const pid_t Pid =
        Home.Spawn({Song}, "", {"VEMRO_AUDIO_DRIVER=disk", "SDL_DISKAUDIOFILE=" + Output});
    bool Heard = false;
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Heard) {
      // After 10 s the iteration is marked errored and polling stops, but the process is still
      // terminated below.
      if (std::chrono::steady_clock::now() > GiveUp) {
        State.SkipWithError("no sound within 10 s");
        break;
      }
      // Each pass rereads the whole file and counts sound once any byte is non-zero, so silence
      // written before playback does not end the wait; polling every 2 ms adds up to that much to
      // a sample.
      std::ifstream In(Output, std::ios::binary);
      std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      Heard = Bytes.find_first_not_of('\0') != std::string::npos;
      if (!Heard) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    State.PauseTiming();
    test::TPlayerHome::Terminate(Pid);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PeerMpvShortFile(benchmark::State& State) {
  test::TTempDir Dir;
  const std::string Song = Dir.Write("song.wav", test::WavBytes(0.1));
  const std::string Command =
      "mpv --really-quiet --no-config --ao=null " + Song + " >/dev/null 2>&1";
  // std::system goes through a shell, so each sample includes the shell's start as well as mpv
  // playing the file to its end; a non-zero exit status marks an error.
  for (auto _ : State)
    if (std::system(Command.c_str()) != 0) State.SkipWithError("mpv failed");
}
BENCHMARK(BM_PeerMpvShortFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The longest wait for an answer to message 1807 while the real program takes the largest
// command 22 (65,534 items) and then saves that list after each of 20 added files.
void BM_Answer1807DuringLargestCommandAndSaves(benchmark::State& State) {
  test::TPlayerHome Home;
  const std::string Song = Home.Home().Write("song.wav", test::WavBytes(1));
  for (auto _ : State) {
    const pid_t Pid = Home.Spawn({});
    if (!Home.WaitServed()) State.SkipWithError("never served");
    auto Client = TCommandClient::Connect(Home.SocketPath());
    TCommandRecord Record(CommandRecordName());
    double Longest = 0;
    // Times one round trip of the remote-control message with wParam 50, keeps the longest over
    // the whole iteration, and returns true once the answer reaches Count; an empty answer counts
    // as not reached, so the caller asks again.
    const auto Answered = [&](int32_t Count) {
      const auto Asked = std::chrono::steady_clock::now();
      const auto Answer = Client->Send({kRemoteControlMessage, 50, 0});
      Longest = std::max(Longest, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - Asked)
                                      .count());
      return Answer && *Answer >= Count;
    };
    // The record is written before the frame is posted, so the player finds the command in place
    // when the message arrives.
    Record.Write({TCommandCode::AddNetList, std::string(kCommandTextMax, ',')});
    Client->Post({kCommandRecordMessage, 1, 1});
    // Asking in a loop until the count reaches 65,534 both waits for the command to be taken and
    // samples the answer time while the player works on it.
    while (!Answered(65534)) {
    }
    for (int I = 1; I <= 20; ++I) {
      Record.Write({TCommandCode::AddFile, Song});
      Client->Post({kCommandRecordMessage, 1, 1});
      while (!Answered(65534 + I)) {
      }
    }
    // Reassigned each iteration, so the reported value is the last iteration's longest wait.
    State.counters["longest_1807_ms"] = Longest;
    test::TPlayerHome::Terminate(Pid);
  }
}
BENCHMARK(BM_Answer1807DuringLargestCommandAndSaves)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The peer: mpv's longest answer to "get_property playlist-count" on its IPC socket while
// it loads a playlist of 65,534 entries and then appends 20 files.
void BM_PeerMpvAnswerDuringLargePlaylist(benchmark::State& State) {
  test::TTempDir Dir;
  const std::string Song = Dir.Write("song.wav", test::WavBytes(1));
  std::string List;
  for (int I = 0; I < 65534; ++I) List += "/music/song " + std::to_string(I) + ".mp3\n";
  const std::string ListFile = Dir.Write("list.m3u", List);
  const std::string Socket = Dir.File("mpv.sock");
  for (auto _ : State) {
    // The child replaces itself with mpv in idle mode, so mpv keeps running with its socket open
    // after the list is loaded; if exec fails it leaves through _exit with status 127, skipping
    // the parent's exit handlers.
    const pid_t Pid = fork();
    if (Pid == 0) {
      execlp("mpv", "mpv", "--no-config", "--really-quiet", "--idle=yes", "--ao=null", "--vo=null",
             ("--input-ipc-server=" + Socket).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int Fd = -1;
    // mpv creates its socket some time after start, so connecting is retried up to 500 times 10 ms
    // apart, about 5 s; a socket whose connect failed is closed and a new one made for the next
    // try.
    for (int Try = 0; Try < 500 && Fd < 0; ++Try) {
      Fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un Address{};
      Address.sun_family = AF_UNIX;
      std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Socket.c_str());
      if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
        close(Fd);
        Fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (Fd < 0) {
      State.SkipWithError("mpv never served its socket");
      break;
    }
    std::string Pending;
    // Sends one JSON command per line, as mpv's IPC expects.
    const auto Ask = [&](const std::string& Line) {
      const std::string Out = Line + "\n";
      [[maybe_unused]] const auto Sent = write(Fd, Out.data(), Out.size());
    };
    // Waits for the answer with request_id Id; its text.
    const auto Answer = [&](int Id) {
      // Bytes from the socket gather in Pending until a whole line holding this request_id has
      // arrived; that line is cut out and everything up to it, event lines and other replies
      // included, is dropped. A read of zero or less returns an empty string.
      const std::string Key = "\"request_id\":" + std::to_string(Id);
      for (;;) {
        const size_t At = Pending.find(Key);
        if (At != std::string::npos) {
          const size_t End = Pending.find('\n', At);
          if (End != std::string::npos) {
            const size_t Start = Pending.rfind('\n', At);
            std::string Line =
                Pending.substr(Start == std::string::npos ? 0 : Start + 1, End - Start);
            Pending.erase(0, End + 1);
            return Line;
          }
        }
        char Buffer[4096];
        const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
        if (Got <= 0) return std::string();
        Pending.append(Buffer, static_cast<size_t>(Got));
      }
    };
    double Longest = 0;
    int Id = 0;
    // Each call uses a new request_id, times the round trip into Longest and parses the number
    // seven characters after "data":; a reply such as
    // {"data":65534,"request_id":3,"error":"success"} gives 65534, one without "data": gives -1.
    const auto Count = [&] {
      const auto Asked = std::chrono::steady_clock::now();
      Ask("{\"command\":[\"get_property\",\"playlist-count\"],\"request_id\":" +
          std::to_string(++Id) + "}");
      const std::string Line = Answer(Id);
      Longest = std::max(Longest, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - Asked)
                                      .count());
      const size_t Data = Line.find("\"data\":");
      return Data == std::string::npos ? -1 : std::atoi(Line.c_str() + Data + 7);
    };
    // Replies to loadlist and loadfile carry their own large request_ids and are never awaited;
    // their progress is seen only through the rising playlist-count.
    Ask("{\"command\":[\"loadlist\",\"" + ListFile + "\",\"append\"],\"request_id\":999999}");
    while (Count() < 65534) {
    }
    for (int I = 1; I <= 20; ++I) {
      Ask("{\"command\":[\"loadfile\",\"" + Song +
          "\",\"append\"],\"request_id\":" + std::to_string(900000 + I) + "}");
      while (Count() < 65534 + I) {
      }
    }
    State.counters["longest_answer_ms"] = Longest;
    close(Fd);
    // SIGTERM then waitpid reaps the child, so each iteration starts a fresh mpv on the same
    // socket path.
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
}
BENCHMARK(BM_PeerMpvAnswerDuringLargePlaylist)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Add1000TaggedFiles(benchmark::State& State) {
  test::TTempDir Songs;
  std::vector<std::string> Files;
  // The 1,000 tagged files are written once, outside the timed loop, and reused by every
  // iteration.
  for (int I = 0; I < 1000; ++I)
    Files.push_back(Songs.Write("s" + std::to_string(I) + ".mp3",
                                test::TaggedMp3Bytes(1, "Title " + std::to_string(I), "Artist")));
  for (auto _ : State) {
    // Building and starting the controller happens with the clock paused, so only ChooseFiles is
    // measured.
    State.PauseTiming();
    auto C = std::make_unique<test::TControllerHome>();
    C->Start();
    State.ResumeTiming();
    C->ChooseFiles(Files);  // reads the tags, adds, saves, starts the first
    State.PauseTiming();
    // The size check and the controller's destruction also run paused; a wrong count marks the run
    // as errored.
    if (C->Main->Playlist().size() != 1000) State.SkipWithError("not added");
    C.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_Add1000TaggedFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DeleteOneOf10000(benchmark::State& State) {
  auto C = std::make_unique<test::TControllerHome>();
  fs::create_directories(C->DataFolder());
  {
    // The 10,200-entry playlist is written into the home before Start, so the controller starts
    // with that list; the extra 200 keep more than 10,000 entries through all 100 deletes.
    TPlaylistFile File(C->Home.File("Documents/vemro/Default.pls"), "DefaultList");
    for (int I = 0; I < 10000 + 200; ++I)
      File.AddItem("PlayerList/LIST", "歌曲 " + std::to_string(I), "歌手", "0",
                   "/music/song " + std::to_string(I) + ".mp3", 0);
    File.Save();
  }
  C->Start();
  for (auto _ : State) {
    // Each round asks to delete row 5000, answers the confirmation with yes and advances the
    // virtual clock 400 ms so the fade completes inside the timed round.
    C->Main->AskDeleteRow(5000);
    C->View.answerMessage(true);
    C->D.Advance(400);  // the fade
  }
  // Read after the loop; if each round removes one entry, 10,200 less 100 leaves 10,100.
  State.counters["entries_left"] = static_cast<double>(C->Main->Playlist().size());
}
BENCHMARK(BM_DeleteOneOf10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// The floor under a delete: writing the same 10,000 entries with the playlist file alone.
void BM_PeerSave10000Entries(benchmark::State& State) {
  test::TTempDir Dir;
  for (auto _ : State) {
    // Each round builds a new TPlaylistFile on the same path, clears PlayerList and adds the
    // 10,000 entries again, so building the list is timed together with the save.
    TPlaylistFile File(Dir.File("Default.pls"), "DefaultList");
    File.ClearList("PlayerList");
    for (int I = 0; I < 10000; ++I)
      File.AddItem("PlayerList/LIST", "歌曲 " + std::to_string(I), "歌手", "0",
                   "/music/song " + std::to_string(I) + ".mp3", 0);
    File.Save();
  }
}
BENCHMARK(BM_PeerSave10000Entries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace vemro

BENCHMARK_MAIN();
