#include "HttpTestServer.h"
#include "MainFixtures.h"
#include "PlayerProcess.h"
#include "VirtualDispatcher.h"
#include "app/CommandChannel.h"
#include "app/CommandRecord.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int EnvCount(const char* Name, int Default) {
  const char* Value = std::getenv(Name);
  return Value && *Value ? std::atoi(Value) : Default;
}

int32_t SavedEntries(const std::string& List) {
  int32_t Saved = 0;
  for (size_t At = 0; (At = List.find("<LIST ", At)) != std::string::npos; ++At) ++Saved;
  return Saved;
}

class PlayerEndToEnd : public ::testing::Test {
protected:
  void TearDown() override {
    if (FPlayer > 0) test::TPlayerHome::Terminate(FPlayer);
  }
  void StartPlayer(const std::vector<std::string>& Args = {}) {
    FPlayer = Home.Spawn(Args);
    ASSERT_TRUE(Home.WaitServed()) << "the first instance never served its socket";
  }
  int StopPlayer() {
    const int Code = test::TPlayerHome::Terminate(FPlayer);
    FPlayer = 0;
    return Code;
  }
  std::string Song(const std::string& Name, double Seconds = 20) {
    return Home.Home().Write("songs/" + Name, test::WavBytes(Seconds));
  }

  // The running player's record, found as a second start finds it.
  std::unique_ptr<TCommandRecord> PlayersRecord() {
    std::string Refused;
    return OpenCommandRecord(CommandRecordName(), Home.RuntimeFolder() + "/vemro/", Refused);
  }

  test::TPlayerHome Home;
  pid_t FPlayer = 0;
};

TEST_F(PlayerEndToEnd, SecondStartsHandOverAndTheFilesSurviveTheExit) {
  StartPlayer();
  EXPECT_EQ(Home.Query(50), 0);
  const std::string SongPath = Song("song.wav"), Other = Song("other.wav");

  EXPECT_EQ(Home.Run({SongPath}), 0);
  ASSERT_TRUE(Home.WaitAnswer(50, 1));
  EXPECT_EQ(Home.Query(51), 0);

  EXPECT_EQ(Home.Run({"/l", Other}), 0);
  ASSERT_TRUE(Home.WaitAnswer(50, 2));
  EXPECT_EQ(Home.Query(51), 0);  // appended, not played

  EXPECT_EQ(Home.Run({}), 0);  // nothing to hand over
  EXPECT_EQ(Home.Query(50), 2);

  EXPECT_EQ(StopPlayer(), 0);
  EXPECT_FALSE(fs::exists(Home.SocketPath()));
  const std::string List = test::ReadFileBytes(Home.DataFolder() + "Default.pls");
  const auto First =
      List.find("Path=\"" + SongPath + "\" Title=\"song\" Artist=\"\" Url=\"0\" Ltime=\"0\"");
  const auto Second = List.find("Path=\"" + Other + "\" Title=\"other\"");
  EXPECT_NE(First, std::string::npos) << List;
  EXPECT_NE(Second, std::string::npos) << List;
  EXPECT_LT(First, Second);
  EXPECT_NE(List.find("<DefaultList>"), std::string::npos);

  const std::string Config = test::ReadFileBytes(Home.DataFolder() + "Vemro.xml");
  size_t At = Config.find("<Window>");
  ASSERT_NE(At, std::string::npos) << Config;
  for (const char* Key : {"<Volume Value=\"65\"/>", "<PLIST PATH=", "<PLAY PATTERN=\"0\"/>",
                          "<DESKTOPLRC SHOW=\"1\"/>", "<AUTORUN Value=\"0\"/>",
                          "<RUNJM Value=\"0\"/>", "<EQ ID=\"0\"/>", "<SKIN NAME=\"\"/>"}) {
    At = Config.find(Key, At);
    ASSERT_NE(At, std::string::npos) << Key << " in\n" << Config;
  }
}

TEST_F(PlayerEndToEnd, AFileOnTheFirstCommandLineIsPlayedAfterStartUp) {
  StartPlayer({Song("first.wav")});
  ASSERT_TRUE(Home.WaitAnswer(50, 1));
  EXPECT_EQ(Home.Query(51), 0);
  EXPECT_EQ(StopPlayer(), 0);
  // Started again, it finds its list.
  StartPlayer();
  EXPECT_EQ(Home.Query(50), 1);
  EXPECT_EQ(StopPlayer(), 0);
}

TEST_F(PlayerEndToEnd, TheDocumentedExampleDrivesThePlayer) {
  StartPlayer();
  const std::string A = Song("a.wav"), B = Song("b.wav"), C = Song("c.wav");
  EXPECT_EQ(Home.Run({"list", "22", "0" + A + "|Morning-Lin_,"}, VEMRO_REMOTE), 0);
  ASSERT_TRUE(Home.WaitAnswer(50, 1));
  EXPECT_EQ(Home.Run({"list", "2", "0" + B + "|Noon-Wu,0" + C + "|Night-Zhao_,"}, VEMRO_REMOTE), 0);
  ASSERT_TRUE(Home.WaitAnswer(50, 3));
  EXPECT_EQ(Home.Output({"send", "51"}, VEMRO_REMOTE), "1\n");
  EXPECT_EQ(Home.Output({"send", "50"}, VEMRO_REMOTE), "3\n");
  EXPECT_EQ(Home.Output({"send", "99"}, VEMRO_REMOTE), "-1\n");
  EXPECT_EQ(StopPlayer(), 0);
  const std::string List = test::ReadFileBytes(Home.DataFolder() + "Default.pls");
  EXPECT_NE(List.find("Title=\"Night\" Artist=\"Zhao\""), std::string::npos) << List;
}

// The start-stop count is VEMRO_STRESS_STARTS (bench/player_stress.sh runs 200).
TEST_F(PlayerEndToEnd, StartsAndStopsInARow) {
  const std::string File = Song("a.wav", 2);
  const int Rounds = EnvCount("VEMRO_STRESS_STARTS", 20);
  for (int I = 0; I < Rounds; ++I) {
    StartPlayer(I % 2 ? std::vector<std::string>{"/l", File} : std::vector<std::string>{});
    ASSERT_EQ(StopPlayer(), 0) << "round " << I;
  }
  StartPlayer();
  EXPECT_EQ(Home.Query(50), Rounds / 2);
}

// Random transport commands through the socket while songs change and entries arrive.
// The count is VEMRO_STRESS_COMMANDS.
TEST_F(PlayerEndToEnd, RandomCommandsLoseNoEntry) {
  std::vector<std::string> Songs;
  for (int I = 0; I < 4; ++I)
    Songs.push_back(Song("s" + std::to_string(I) + ".wav", 0.2 + 0.2 * I));
  StartPlayer();
  const auto Record = PlayersRecord();
  std::mt19937 Random(20261211);
  const int Commands = EnvCount("VEMRO_STRESS_COMMANDS", 1000);
  int32_t Added = 0;
  auto Client = TCommandClient::Connect(Home.SocketPath());
  ASSERT_TRUE(Client);
  for (int I = 0; I < Commands; ++I) {
    const int Pick = static_cast<int>(Random() % 10);
    if (Pick == 0) {
      // The record has no lock: one command at a time, each seen through before the next.
      Record->Write(
          {Random() % 2 ? TCommandCode::PlayFile : TCommandCode::AddFile, Songs[Random() % 4]});
      ASSERT_TRUE(Client->Post({kCommandRecordMessage, 1, 1}));
      ++Added;
      ASSERT_TRUE(Home.WaitAnswer(50, Added)) << "command " << I;
      continue;
    }
    const int32_t WParam = std::array{15, 16, 19, 20, 50, 51}[Random() % 6];
    ASSERT_TRUE(Client->Send({kRemoteControlMessage, WParam, 0}).has_value()) << "command " << I;
  }
  EXPECT_EQ(Home.Query(50), Added);
  EXPECT_EQ(StopPlayer(), 0);
  EXPECT_EQ(SavedEntries(test::ReadFileBytes(Home.DataFolder() + "Default.pls")), Added);
}

// A command of 65,535 list items: added at once, saved off the window's thread, and the
// window answers all the while.
TEST_F(PlayerEndToEnd, TheLargestNetListCommandIsAddedWhole) {
  StartPlayer();
  const auto Record = PlayersRecord();
  auto Client = TCommandClient::Connect(Home.SocketPath());
  ASSERT_TRUE(Client);
  // The text's last item but one loses its last byte: 65,534 empty items.
  const int32_t Items = static_cast<int32_t>(kCommandTextMax) - 1;
  Record->Write({TCommandCode::AddNetList, std::string(kCommandTextMax, ',')});
  ASSERT_TRUE(Client->Post({kCommandRecordMessage, 1, 1}));
  ASSERT_TRUE(Home.WaitAnswer(50, Items));
  EXPECT_EQ(StopPlayer(), 0);
  EXPECT_EQ(SavedEntries(test::ReadFileBytes(Home.DataFolder() + "Default.pls")), Items);
}

// A song whose server sends a byte now and then neither keeps the next song from starting
// nor the player from closing.
TEST_F(PlayerEndToEnd, ASongFromADrippingServerHoldsNothingUp) {
  test::THttpTestServer Server([](const test::THttpRequest&) {
    test::THttpResponse R;
    R.Body = std::string(100000, '\0');
    R.ChunkBytes = 1;
    R.ChunkDelayMs = 500;
    return R;
  });
  StartPlayer();
  EXPECT_EQ(Home.Run({"/l", Song("local.wav")}), 0);
  ASSERT_TRUE(Home.WaitAnswer(50, 1));
  EXPECT_EQ(Home.Run({Server.BaseUrl() + "/drip.mp3"}), 0);
  ASSERT_TRUE(Home.WaitAnswer(51, 1));
  EXPECT_EQ(Home.Query(20), 1);  // the next song, while the first one opens
  ASSERT_TRUE(Home.WaitAnswer(51, 0));
  EXPECT_EQ(Home.Query(20), 1);  // back to the dripping one
  ASSERT_TRUE(Home.WaitAnswer(51, 1));
  EXPECT_EQ(StopPlayer(), 0);  // while it opens
}

// A title that decodes to U+FFFF, which XML cannot hold even as a reference: the list is
// saved all the same and loads again at the next start.
TEST_F(PlayerEndToEnd, ATitleXmlCannotHoldLeavesAListThatLoadsAgain) {
  StartPlayer();
  const auto Record = PlayersRecord();
  auto Client = TCommandClient::Connect(Home.SocketPath());
  ASSERT_TRUE(Client);
  Record->Write({TCommandCode::AddNetList, "0/m/a.mp3|Title%EF%BF%BF-Artist_,"});
  ASSERT_TRUE(Client->Post({kCommandRecordMessage, 1, 1}));
  ASSERT_TRUE(Home.WaitAnswer(50, 1));
  EXPECT_EQ(StopPlayer(), 0);
  const std::string List = test::ReadFileBytes(Home.DataFolder() + "Default.pls");
  EXPECT_EQ(List.find("&#65535;"), std::string::npos) << List;
  StartPlayer();
  EXPECT_EQ(Home.Query(50), 1);
  EXPECT_FALSE(fs::exists(Home.DataFolder() + "Default.pls.bad"));
  EXPECT_EQ(StopPlayer(), 0);
}

// What a save killed half way left behind is gone after the next start.
TEST_F(PlayerEndToEnd, AStartRemovesWhatAKilledSaveLeftBehind) {
  const std::string Left =
      Home.Home().Write("Documents/vemro/.vemro-save-Ab12Cd", "<DefaultList><Pla");
  StartPlayer();
  EXPECT_FALSE(fs::exists(Left));
  EXPECT_EQ(StopPlayer(), 0);
}

// Another user planted the runtime folder: refused, and the player starts all the same in
// a private folder of its own, where a second start finds it.
TEST_F(PlayerEndToEnd, APlantedRuntimeFolderIsRefusedAndThePlayerStillStarts) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to plant a folder of another user";
  const std::string Planted = Home.RuntimeFolder() + "/vemro";
  fs::create_directories(Planted);
  ASSERT_EQ(chown(Planted.c_str(), 65534, 65534), 0);
  FPlayer = Home.Spawn({});
  const std::string Socket = Home.Home().File(".cache/vemro-runtime/command.sock");
  std::unique_ptr<TCommandClient> Client;
  test::TVirtualDispatcher Clock;
  ASSERT_TRUE(
      Clock.WaitFor([&] { return (Client = TCommandClient::Connect(Socket)) != nullptr; }, 30s));
  EXPECT_EQ(Client->Send({kRemoteControlMessage, 50, 0}), 0);
  EXPECT_EQ(Home.Run({"/l", Song("a.wav")}), 0);
  ASSERT_TRUE(Clock.WaitFor(
      [&] {
        return Client->Send({kRemoteControlMessage, 50, 0}) == 1;
      },
      30s));
  EXPECT_TRUE(fs::is_empty(Planted));
  EXPECT_EQ(StopPlayer(), 0);
}

// Another user planted the user's command record: refused, and the player starts all the
// same; a second start hands its song over through a record in the private folder. The
// player runs as nobody, so that what is planted under nobody's record name leaves the
// record of every other test alone.
TEST_F(PlayerEndToEnd, APlantedCommandRecordIsRefusedAndASecondStartStillHandsOver) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to plant an object of another user";
  constexpr uid_t kNobody = 65534;
  const std::vector<std::string> AsNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
  const auto Nobody = [&](std::vector<std::string> Args) {
    Args.insert(Args.begin(), AsNobody.begin(), AsNobody.end());
    return Args;
  };
  if (Home.Run(Nobody({"test", "-x", test::VemroProgram()}), "/usr/bin/setpriv") != 0)
    GTEST_SKIP() << "nobody cannot run the program in the folder it was built in";

  const std::string Name = "/vemro-cmd-" + std::to_string(kNobody);
  shm_unlink(Name.c_str());
  const int Fd = shm_open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (Fd < 0) GTEST_SKIP() << "no shared memory here to plant a record in";
  fchmod(Fd, 0666);  // open to all, as a trap would be
  close(Fd);
  const std::unique_ptr<const char, decltype(&shm_unlink)> Planted(Name.c_str(), &shm_unlink);
  const std::string SongPath = Song("a.wav");
  for (const auto& Entry : fs::recursive_directory_iterator(Home.Home().Path()))
    ASSERT_EQ(lchown(Entry.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(Home.Home().Path().c_str(), kNobody, kNobody), 0);

  // The socket answers its own user only: ask as nobody.
  const auto AskAsNobody = [&](const auto& Ask) {
    EXPECT_EQ(seteuid(kNobody), 0);
    const bool Answered = Ask();
    EXPECT_EQ(seteuid(0), 0);
    return Answered;
  };

  FPlayer = Home.Spawn(Nobody({test::VemroProgram()}), "/usr/bin/setpriv");
  ASSERT_TRUE(AskAsNobody([&] { return Home.WaitServed(); }));
  EXPECT_EQ(Home.Run(Nobody({test::VemroProgram(), "/l", SongPath}), "/usr/bin/setpriv"), 0);
  ASSERT_TRUE(AskAsNobody([&] { return Home.WaitAnswer(50, 1); }));
  EXPECT_EQ(fs::file_size("/dev/shm" + Name), 0u);  // nothing written where the other user reads
  EXPECT_TRUE(fs::exists(Home.RuntimeFolder() + "/vemro/command.record"));
  EXPECT_EQ(StopPlayer(), 0);
}

}  // namespace
}  // namespace vemro
