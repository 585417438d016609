/*
 * Tests the parts that let a second start hand its command to the running player.
 * CommandsFromArguments turns arguments into commands, and TCommandRecord is a named shared-memory
 * record with a fixed byte layout, size and mode 0600. When shared memory is refused or planted by
 * another user, OpenCommandRecord falls back to a command.record file in the private instance
 * folder. The tests also cover the 12-byte message frame, the choice and permissions of
 * InstanceFolder and the exclusive TInstanceLock. Last come TCommandServer and TCommandClient over
 * a Unix socket: the client runs on a worker thread while the test thread pumps Qt events, so the
 * server's handler runs there.
 */
#include "QtTestApp.h"
#include "TempDir.h"
#include "app/CommandChannel.h"
#include "app/CommandRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// A record of its own per test, so that parallel tests and a running player never meet.
struct TPrivateRecordName {
  // Shared-memory names need a leading slash; the pid and the test name keep parallel runs apart.
  // The destructor unlinks the object, so no test leaves one behind.
  std::string Name = "/vemro-test-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  ~TPrivateRecordName() { shm_unlink(Name.c_str()); }
};

// Containers and chroots may have no writable /dev/shm; the player then keeps its record
// in its private folder (shown below), and the tests of the shared object have nothing to test.
bool SharedMemoryWorks() {
  TPrivateRecordName Probe;
  // Creating an object proves /dev/shm is writable; the probe's destructor then removes it.
  const int Fd = shm_open(Probe.Name.c_str(), O_RDWR | O_CREAT, 0600);
  if (Fd >= 0) close(Fd);
  return Fd >= 0;
}
#define SKIP_WITHOUT_SHARED_MEMORY() \
  if (!SharedMemoryWorks()) GTEST_SKIP() << "no shared memory here"

mode_t ModeOf(const std::string& Path) {
  // Returns only the permission bits. A failed stat is reported as a test failure, and the zeroed
  // mode is returned.
  struct stat Info {};
  EXPECT_EQ(stat(Path.c_str(), &Info), 0) << Path;
  return Info.st_mode & 0777;
}

TEST(CommandLine, GivesACommandForEveryArgumentTheFirstPlaying) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::pair<TCommandCode, std::string>> Expected;
  };
  // The first file plays and the rest are added. A lowercase "/l" as the first argument turns
  // every file into AddFile and produces no command of its own. "/L" is not that switch and is
  // treated as a file. "/l" alone gives nothing.
  const TCase Cases[] = {
      {{}, {}},
      {{"song.mp3"}, {{TCommandCode::PlayFile, "song.mp3"}}},
      {{"/l", "song.mp3"}, {{TCommandCode::AddFile, "song.mp3"}}},
      {{"/L", "song.mp3"}, {{TCommandCode::PlayFile, "/L"}, {TCommandCode::AddFile, "song.mp3"}}},
      {{"a.mp3", "b.mp3", "c.mp3"},
       {{TCommandCode::PlayFile, "a.mp3"},
        {TCommandCode::AddFile, "b.mp3"},
        {TCommandCode::AddFile, "c.mp3"}}},
      {{"/l", "a.mp3", "b.mp3"},
       {{TCommandCode::AddFile, "a.mp3"}, {TCommandCode::AddFile, "b.mp3"}}},
      {{"/l"}, {}},
  };
  for (const auto& Case : Cases) {
    std::vector<std::pair<TCommandCode, std::string>> Got;
    for (const TCommand& Command : CommandsFromArguments(Case.Args))
      Got.emplace_back(Command.Code, Command.Text);
    EXPECT_EQ(Got, Case.Expected) << ::testing::PrintToString(Case.Args);
  }
}

TEST(CommandRecord, IsSharedBetweenMappingsWithTheDocumentedLayout) {
  SKIP_WITHOUT_SHARED_MEMORY();
  TPrivateRecordName Name;
  // Two mappings of one name: a write through Writer must be visible through Reader.
  TCommandRecord Writer(Name.Name);
  TCommandRecord Reader(Name.Name);
  Writer.Clear();
  Writer.Write({TCommandCode::AddFile, "/music/歌曲.mp3"});

  EXPECT_EQ(Reader.Read().Code, TCommandCode::AddFile);
  EXPECT_EQ(Reader.Read().Text, "/music/歌曲.mp3");
  // The object is created with mode 0600 and exactly kCommandRecordSize bytes, as seen through
  // /dev/shm.
  EXPECT_EQ(ModeOf("/dev/shm" + Name.Name), 0600u);
  EXPECT_EQ(fs::file_size("/dev/shm" + Name.Name), kCommandRecordSize);

  // An outside program sees the raw bytes: code at 0, zero padding and flags, text at 8.
  const int Fd = shm_open(Name.Name.c_str(), O_RDONLY, 0);
  ASSERT_GE(Fd, 0);
  auto* Raw =
      static_cast<unsigned char*>(mmap(nullptr, kCommandRecordSize, PROT_READ, MAP_SHARED, Fd, 0));
  close(Fd);
  ASSERT_NE(Raw, MAP_FAILED);
  // The code byte comes first and bytes 1..7 are zero, so the text starts at offset 8.
  EXPECT_EQ(Raw[0], 11);
  for (int I = 1; I < 8; ++I) EXPECT_EQ(Raw[I], 0) << I;
  EXPECT_EQ(std::memcmp(Raw + 8, "/music/", 7), 0);
  munmap(Raw, kCommandRecordSize);

  // A Clear through the other mapping resets both code and text for every reader.
  Reader.Clear();
  EXPECT_EQ(Writer.Read().Code, TCommandCode::None);
  EXPECT_EQ(Writer.Read().Text, "");
}

TEST(CommandRecord, TakesAtMostTheTextLimitAndNeverReadsAnOlderTail) {
  SKIP_WITHOUT_SHARED_MEMORY();
  TPrivateRecordName Name;
  TCommandRecord Record(Name.Name);
  Record.Clear();
  // A 70000-byte text is cut to kCommandTextMax.
  Record.Write({TCommandCode::PlayFile, std::string(70000, 'x')});
  EXPECT_EQ(Record.Read().Text.size(), kCommandTextMax);

  // The shorter text must end where it ends, with no bytes of the longer text showing after it.
  Record.Write({TCommandCode::PlayFile, "short"});
  EXPECT_EQ(Record.Read().Text, "short");
}

TEST(CommandRecord, RestrictsAnObjectCreatedWithWiderRights) {
  SKIP_WITHOUT_SHARED_MEMORY();
  TPrivateRecordName Name;
  const int Fd = shm_open(Name.Name.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(Fd, 0);
  // fchmod sets 0666 regardless of the umask. The record must then narrow the object to 0600 and
  // size it.
  fchmod(Fd, 0666);
  close(Fd);
  TCommandRecord Record(Name.Name);
  EXPECT_EQ(ModeOf("/dev/shm" + Name.Name), 0600u);
  EXPECT_EQ(fs::file_size("/dev/shm" + Name.Name), kCommandRecordSize);
}

// Another user may plant an object under the user's record name: it is refused, and the
// record lives in the private instance folder instead, where every start of the user finds it.
TEST(CommandRecord, APlantedRecordIsRefusedForOneInThePrivateFolder) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to plant an object of another user";
  SKIP_WITHOUT_SHARED_MEMORY();
  TPrivateRecordName Name;
  test::TTempDir Folder;
  const int Fd = shm_open(Name.Name.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(Fd, 0);
  // The object now belongs to another uid, which only root can arrange.
  ASSERT_EQ(fchown(Fd, 65534, 65534), 0);
  close(Fd);
  std::string Refused;
  // The planted name is reported in Refused, and the record opens as the command.record file in
  // the given folder.
  const auto Record = OpenCommandRecord(Name.Name, Folder.Path().string() + "/", Refused);
  EXPECT_NE(Refused.find(Name.Name), std::string::npos) << Refused;
  Record->Write({TCommandCode::AddFile, "/m/a.mp3"});
  EXPECT_EQ(ModeOf(Folder.File("command.record")), 0600u);
  std::string Again;
  // A later open with the same arguments finds the same file and its text.
  EXPECT_EQ(OpenCommandRecord(Name.Name, Folder.Path().string() + "/", Again)->Read().Text,
            "/m/a.mp3");

  TPrivateRecordName Own;
  OpenCommandRecord(Own.Name + "-own", Folder.Path().string() + "/", Refused);
  // OpenCommandRecord clears Refused for a name it does not refuse, even though Refused still held
  // the earlier message.
  EXPECT_EQ(Refused, "");
  shm_unlink((Own.Name + "-own").c_str());
}

// Where shared memory cannot be opened at all (a name it refuses stands in for a missing or
// read-only /dev/shm), the record is the file in the private folder, and still one record.
TEST(CommandRecord, WithoutSharedMemoryTheRecordIsAFileInThePrivateFolder) {
  test::TTempDir Folder;
  const std::string Private = Folder.Path().string() + "/";
  std::string Refused;
  const auto Writer = OpenCommandRecord("/no/shared/memory", Private, Refused);
  EXPECT_EQ(Refused, "");  // nothing of another user was refused: nothing to warn about
  Writer->Write({TCommandCode::PlayFile, "/m/歌.mp3"});
  EXPECT_EQ(ModeOf(Folder.File("command.record")), 0600u);
  EXPECT_EQ(fs::file_size(Folder.File("command.record")), kCommandRecordSize);
  // A second open reads the text the first one wrote, so both starts share one record.
  EXPECT_EQ(OpenCommandRecord("/no/shared/memory", Private, Refused)->Read().Text, "/m/歌.mp3");
}

TEST(MessageFrame, IsTwelveLittleEndianBytes) {
  // Msg, WParam and LParam are each four bytes, least significant first, in that order.
  const auto Bytes = EncodeFrame({kCommandRecordMessage, 1, 1});
  const std::array<unsigned char, 12> Expected = {0xAE, 0x0A, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(Bytes, Expected);
  // The round trip keeps a negative WParam and a full 32-bit LParam.
  const auto Back = DecodeFrame(EncodeFrame({kRemoteControlMessage, -5, 0x12345678}).data());
  EXPECT_EQ(Back.Msg, kRemoteControlMessage);
  EXPECT_EQ(Back.WParam, -5);
  EXPECT_EQ(Back.LParam, 0x12345678);
}

class InstanceFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both variables are saved so TearDown can restore them, or unset them if they were absent.
    const char* Old = std::getenv("XDG_RUNTIME_DIR");
    FOld = Old ? std::optional<std::string>(Old) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
    const char* OldCache = std::getenv("XDG_CACHE_HOME");
    FOldCache = OldCache ? std::optional<std::string>(OldCache) : std::nullopt;
    setenv("XDG_CACHE_HOME", FCache.Path().c_str(), 1);
  }
  void TearDown() override {
    if (FOld) setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    if (FOldCache) setenv("XDG_CACHE_HOME", FOldCache->c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
  }
  std::string InstanceFolder() {
    std::string Refused;
    const std::string Folder = ::vemro::InstanceFolder(Refused);
    // Any refusal in a test that plants nothing fails that test.
    EXPECT_EQ(Refused, "");
    return Folder;
  }
  test::TTempDir FRuntime;
  test::TTempDir FCache;
  std::optional<std::string> FOld;
  std::optional<std::string> FOldCache;
};

TEST_F(InstanceFolderTest, IsMadePrivateInTheRuntimeFolder) {
  const std::string Folder = InstanceFolder();
  // The folder is vemro/ inside XDG_RUNTIME_DIR, created with mode 0700.
  EXPECT_EQ(Folder, FRuntime.File("vemro") + "/");
  EXPECT_EQ(ModeOf(Folder), 0700u);

  // A loosened mode is tightened back to 0700 by the next call, which returns the same folder.
  chmod(Folder.c_str(), 0755);
  EXPECT_EQ(InstanceFolder(), Folder);
  EXPECT_EQ(ModeOf(Folder), 0700u);
}

TEST_F(InstanceFolderTest, RefusesWhatWasPlantedInItsPlaceAndUsesThePrivateCacheFolder) {
  const std::string Elsewhere = FRuntime.File("elsewhere");
  fs::create_directory(Elsewhere);
  // A symlink in place of the folder is refused and named in Refused. vemro-runtime under
  // XDG_CACHE_HOME is used instead, and nothing is written into the symlink's target.
  fs::create_directory_symlink(Elsewhere, FRuntime.File("vemro"));
  std::string Refused;
  EXPECT_EQ(::vemro::InstanceFolder(Refused), FCache.File("vemro-runtime") + "/");
  EXPECT_NE(Refused.find(FRuntime.File("vemro")), std::string::npos) << Refused;
  EXPECT_EQ(ModeOf(FCache.File("vemro-runtime")), 0700u);
  EXPECT_TRUE(fs::is_empty(Elsewhere));

  // And where even that is taken, a fresh folder of its own.
  fs::create_directory_symlink(Elsewhere, FCache.File("vemro-runtime-taken"));
  fs::remove(FCache.File("vemro-runtime"));
  fs::create_directory_symlink(Elsewhere, FCache.File("vemro-runtime"));
  const std::string Fresh = ::vemro::InstanceFolder(Refused);
  EXPECT_EQ(Fresh.rfind("/tmp/vemro-", 0), 0u) << Fresh;
  EXPECT_EQ(ModeOf(Fresh), 0700u);
  fs::remove(Fresh);
}

TEST_F(InstanceFolderTest, LockIsHeldByOneAtATime) {
  const std::string Folder = InstanceFolder();
  // TryAcquire fails while another lock on the folder is alive; releasing the first lets the next
  // one succeed.
  auto First = TInstanceLock::TryAcquire(Folder);
  ASSERT_TRUE(First);
  EXPECT_FALSE(TInstanceLock::TryAcquire(Folder));
  First.reset();
  EXPECT_TRUE(TInstanceLock::TryAcquire(Folder));
}

class CommandServerTest : public ::testing::Test {
protected:
  void SetUp() override { test::EnsureQtApp(); }

  // Runs Client on its own thread while this thread serves the socket.
  void RunClient(const std::function<void()>& Client) {
    // The client blocks on its worker thread while this thread pumps Qt events. Without the
    // pumping the server's handler would never run.
    std::atomic<bool> Done = false;
    std::thread Worker([&] {
      Client();
      Done = true;
    });
    EXPECT_TRUE(test::PumpQtUntil([&] { return Done.load(); }));
    Worker.join();
  }

  test::TTempDir FFolder;
  std::string FPath = FFolder.File("command.sock");
  std::vector<TMessageFrame> FHandled;
  int32_t FAnswer = 42;
};

TEST_F(CommandServerTest, AnswersOnly1807AndHandlesFramesInOrder) {
  TCommandServer Server(FPath, [this](const TMessageFrame& F) {
    FHandled.push_back(F);
    // The answer is 42 plus the number of frames handled, so the second frame answers 44.
    return FAnswer + static_cast<int32_t>(FHandled.size());
  });
  EXPECT_EQ(ModeOf(FPath), 0600u);

  std::optional<int32_t> Answer;
  RunClient([&] {
    auto Client = TCommandClient::Connect(FPath);
    ASSERT_TRUE(Client);
    // Post returns once the frame is written and takes no answer; Send waits for the handler's
    // 4-byte result.
    ASSERT_TRUE(Client->Post({kCommandRecordMessage, 1, 1}));
    Answer = Client->Send({kRemoteControlMessage, 50, 0});
  });
  ASSERT_EQ(Answer, 44);  // the second frame's answer: 2734 wrote nothing back
  ASSERT_EQ(FHandled.size(), 2u);
  EXPECT_EQ(FHandled[0].Msg, kCommandRecordMessage);
  EXPECT_EQ(FHandled[1].WParam, 50);
}

TEST_F(CommandServerTest, JoinsFramesSplitAcrossWritesAndSurvivesACutOffPeer) {
  TCommandServer Server(FPath, [this](const TMessageFrame& F) {
    FHandled.push_back(F);
    return 7;
  });
  RunClient([&] {
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strcpy(Address.sun_path, FPath.c_str());
    ASSERT_EQ(connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    const auto Bytes = EncodeFrame({kRemoteControlMessage, 16, 0});
    // One byte at a time with pauses makes the server gather partial reads until it holds all 12
    // bytes.
    for (unsigned char B : Bytes) {
      ASSERT_EQ(write(Fd, &B, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int32_t Answer = 0;
    // The answer arrives as a raw 4-byte int32.
    ASSERT_EQ(read(Fd, &Answer, 4), 4);
    EXPECT_EQ(Answer, 7);
    ASSERT_EQ(write(Fd, Bytes.data(), 5), 5);  // half a frame, then gone
    close(Fd);
  });
  // The half frame is never handled, and the server still serves others.
  std::optional<int32_t> Answer;
  RunClient([&] { Answer = TCommandClient::Connect(FPath)->Send({kRemoteControlMessage, 15, 0}); });
  EXPECT_EQ(Answer, 7);
  // Two frames were handled: the byte-wise one and the second client's. The 5-byte half was
  // dropped.
  EXPECT_EQ(FHandled.size(), 2u);
}

TEST_F(CommandServerTest, RefusesAPeerOfAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  TCommandServer Server(FPath, [this](const TMessageFrame& F) {
    FHandled.push_back(F);
    return 1;
  });
  // Open the way so that only the peer check stands between the other user and the server.
  chmod(FFolder.Path().c_str(), 0777);
  chmod(FPath.c_str(), 0666);
  // The child uses bare system calls only: the parent has other threads running.
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strcpy(Address.sun_path, FPath.c_str());
  const auto Frame = EncodeFrame({kRemoteControlMessage, 50, 0});
  int Status = -1;
  RunClient([&] {
    const pid_t Child = fork();
    if (Child == 0) {
      // The child takes another uid and gid; exit code 3 means it could not.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) _exit(2);
      // The server may have closed the connection already: no SIGPIPE, that is a refusal too.
      if (send(Fd, Frame.data(), Frame.size(), MSG_NOSIGNAL) != 12) _exit(0);
      pollfd Wait{Fd, POLLIN, 0};
      int32_t Answer = 0;
      // Exit 1 only if an answer arrives within 3 seconds; a refused peer gets none and exits 0.
      _exit(poll(&Wait, 1, 3000) == 1 && read(Fd, &Answer, 4) == 4 ? 1 : 0);
    }
    // Retries when a signal interrupts waitpid, so Status holds the child's real exit.
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
  });
  EXPECT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1 = answered, 2 = could not connect, 3 = no setuid";
  EXPECT_TRUE(FHandled.empty());
}

TEST_F(CommandServerTest, ReplacesAStaleSocketAndRemovesItsOwn) {
  {
    // The server removes its own socket when destroyed, so afterwards Connect finds nothing.
    TCommandServer Stale(FPath, [](const TMessageFrame&) { return 0; });
  }
  EXPECT_FALSE(fs::exists(FPath));
  EXPECT_FALSE(TCommandClient::Connect(FPath));
  FFolder.Write("command.sock", "left over by a crash");
  // A leftover regular file at the socket path is replaced, and the new server answers.
  TCommandServer Server(FPath, [](const TMessageFrame&) { return 9; });
  std::optional<int32_t> Answer;
  RunClient([&] { Answer = TCommandClient::Connect(FPath)->Send({kRemoteControlMessage, 15, 0}); });
  EXPECT_EQ(Answer, 9);
}

}  // namespace
}  // namespace vemro
