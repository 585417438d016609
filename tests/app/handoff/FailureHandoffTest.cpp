/*
 * Raises eight kinds of fault in gtest death-test children and checks the failure hand-off after
 * each one. The child must end with exit code zero. The bugreport script in the program folder
 * must run with -os while the instance lock the child took is free. The files given to
 * SetCrashCopy must be on disk in full. Crash takes the lock, installs the hand-off and registers
 * the copies before the fault, and Reported then waits in the parent for the script's note. SetUp
 * gives each case a fresh script and a playlist of several megabytes, and two further tests cover
 * a missing reporter and a signal sent with std::raise.
 */
#include "app/FailureHandoff.h"

#include "lyrics/LrcParser.h"

#include "TempDir.h"
#include "VirtualDispatcher.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// Each fault runs in a child process that the hand-off ends.
void WriteThroughNull() {
  volatile int* Nowhere = nullptr;
  *Nowhere = 1;
}

// The parser reads a text whose second half cannot be read.
void FaultInLyricParser() {
  // Appends LRC lines until the text reaches 1 << 20 = 1048576 bytes; Line % 50 keeps the seconds
  // field between 10 and 59.
  std::string Text;
  for (int Line = 0; Text.size() < (1 << 20); ++Line)
    Text += "[00:" + std::to_string(10 + Line % 50) + ".00]第" + std::to_string(Line) + "行\r\n";
  const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Adding a page and masking with ~(Page - 1) gives the first page boundary above the middle.
  // With 4096-byte pages, a middle at 0x10234 yields 0x11000.
  const uintptr_t From =
      (reinterpret_cast<uintptr_t>(Text.data()) + Text.size() / 2 + Page) & ~(Page - 1);
  // Sixteen pages from that boundary lose all access, so the parser faults once it reads past it.
  mprotect(reinterpret_cast<void*>(From), Page * 16, PROT_NONE);
  TLrcDocument Lyrics;
  Lyrics.ParseText(Text);
}

void FaultInWorkerThread() {
  // The fault happens on a thread other than the main one, and the hand-off must end the process
  // from there too.
  std::thread Worker(WriteThroughNull);
  Worker.join();
}

// Each frame keeps a kilobyte alive across the call, so the stack runs out.
int Recurse(int Depth) {
  volatile char Frame[1024];
  Frame[0] = static_cast<char>(Depth);
  if (Depth >= 0) Recurse(Depth + 1);
  // Reading Frame after the recursive call keeps the call from being a tail call.
  return Frame[0];
}

void OverflowStack() { Recurse(0); }

void OverflowStackOfWorkerThread() {
  std::thread Worker([] {
    // The worker creates a TFaultStack before it overflows, and the same result is expected as for
    // the overflow on the main thread.
    TFaultStack Stack;
    OverflowStack();
  });
  Worker.join();
}

// Under UndefinedBehaviorSanitizer the division must still reach the processor.
__attribute__((no_sanitize("integer-divide-by-zero"))) void DivideByZero() {
  // The volatile operands keep the division from being worked out at compile time.
  volatile int Zero = 0;
  volatile int Seven = 7;
  volatile int Result = Seven / Zero;
  (void)Result;
}

void ReadPastMappedFile() {
  char Name[] = "/tmp/vemro-empty-XXXXXX";
  const int File = mkstemp(Name);
  // Unlinking right away removes the name, while the descriptor keeps the empty file open for
  // mmap.
  unlink(Name);
  // Mapping a page of a zero-length file succeeds, but touching it raises SIGBUS, which is the
  // case named Bus.
  volatile char* Bytes = static_cast<char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, File, 0));
  (void)Bytes[0];
}

// __builtin_trap stops the program with a trapping instruction, which is the case named
// IllegalInstruction.
void Trap() { __builtin_trap(); }

struct TFault {
  const char* Name;
  std::function<void()> Raise;
  // PrintTo makes gtest print the fault's name rather than the bytes of the std::function.
  friend void PrintTo(const TFault& Fault, std::ostream* Out) { *Out << Fault.Name; }
};

class FailureHandoffTest : public ::testing::TestWithParam<TFault> {
protected:
  void SetUp() override {
    // The reporter notes its arguments and whether the lock the player held is free.
    Dir.Write("program/bugreport",
              "#!/bin/sh\n"
              "if flock -n \"$VEMRO_TEST_LOCK\" true; then lock=free; else lock=held; fi\n"
              "echo \"$* $lock\" > \"$(dirname \"$0\")/reported.tmp\"\n"
              "mv \"$(dirname \"$0\")/reported.tmp\" \"$(dirname \"$0\")/reported\"\n");
    // owner_all gives the script the execute bit it needs to be started.
    fs::permissions(Dir.File("program/bugreport"), fs::perms::owner_all);
    // The script reads this variable to find the file that the child locks in Crash.
    setenv("VEMRO_TEST_LOCK", Dir.File("instance.lock").c_str(), 1);
    // 3 << 20 = 3145728 bytes of items with non-ASCII titles and paths make the playlist copy
    // large.
    for (int Index = 0; Playlist.size() < (3 << 20); ++Index)
      Playlist += "<item title=\"歌" + std::to_string(Index) + "\" path=\"/音乐/" +
                  std::to_string(Index) + ".mp3\"/>\n";
  }

  // In the child: the state of a running player, then the fault.
  void Crash(const std::function<void()>& Raise) {
    const int Lock = open(Dir.File("instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // The child holds the lock exclusively, as a running player would. The expected lock=free
    // shows the lock is no longer held when the reporter checks it.
    flock(Lock, LOCK_EX);
    InstallFailureHandoff(Dir.File("program") + "/", Lock);
    // The second call for the same file replaces the first, so the test expects Playlist on disk
    // and not "stale".
    SetCrashCopy(TCrashFile::Playlist, Dir.File("Default.pls"), "stale");
    SetCrashCopy(TCrashFile::Playlist, Dir.File("Default.pls"), Playlist);
    // Settings declares GB2312 and must come back byte for byte.
    SetCrashCopy(TCrashFile::Settings, Dir.File("Vemro.xml"), Settings);
    Raise();
  }

  // The reporter runs on its own after the child has ended.
  std::string Reported() const {
    test::TVirtualDispatcher Clock;
    // The script's mv makes the file appear only when it is complete, and the wait allows 30
    // seconds.
    Clock.WaitFor([&] { return fs::exists(Dir.File("program/reported")); },
                  std::chrono::seconds(30));
    return test::ReadFileBytes(Dir.File("program/reported"));
  }

  test::TTempDir Dir;
  std::string Playlist;
  const std::string Settings =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><PlayMode value=\"2\"/></config>\n";
};

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEMRO_THREAD_SANITIZER 1
#endif
#endif

TEST_P(FailureHandoffTest, SavesTheFilesStartsTheReporterAndEndsWithCodeZero) {
#ifdef VEMRO_THREAD_SANITIZER
  // ThreadSanitizer's own frames need more stack than a fault on an exhausted one leaves.
  if (std::string(GetParam().Name).find("StackOverflow") != std::string::npos)
    GTEST_SKIP() << "no stack overflow under ThreadSanitizer";
#endif
  // EXPECT_EXIT runs Crash in a child and accepts any output on stderr.
  EXPECT_EXIT(Crash(GetParam().Raise), ::testing::ExitedWithCode(0), "");
  // -os is the argument the hand-off passes, and free is the lock state the script saw.
  EXPECT_EQ(Reported(), "-os free\n");
  // EXPECT_TRUE on == keeps gtest from printing megabytes of playlist on a mismatch.
  EXPECT_TRUE(test::ReadFileBytes(Dir.File("Default.pls")) == Playlist);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Vemro.xml")), Settings);
  // No .crash-tmp may be left beside the playlist once it is written.
  EXPECT_FALSE(fs::exists(Dir.File("Default.pls.crash-tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailureHandoffTest,
    ::testing::Values(TFault{"NullWrite", WriteThroughNull},
                      TFault{"LyricParser", FaultInLyricParser},
                      TFault{"WorkerThread", FaultInWorkerThread},
                      TFault{"StackOverflow", OverflowStack},
                      TFault{"WorkerStackOverflow", OverflowStackOfWorkerThread},
                      TFault{"DivideByZero", DivideByZero}, TFault{"Bus", ReadPastMappedFile},
                      TFault{"IllegalInstruction", Trap}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Here the folder has no bugreport and no lock is passed, yet the exit code and the settings copy
// must be the same as with a reporter.
TEST(FailureHandoffWithoutReporterTest, EndsWithCodeZeroAllTheSame) {
  test::TTempDir Dir;
  EXPECT_EXIT(
      {
        InstallFailureHandoff(Dir.File("nothing-here") + "/");
        SetCrashCopy(TCrashFile::Settings, Dir.File("Vemro.xml"), "<config/>");
        WriteThroughNull();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Vemro.xml")), "<config/>");
}

// A SIGSEGV sent with std::raise, with no faulting instruction behind it, must take the same path
// and still write the playlist copy.
TEST(FailureHandoffRaisedSignalTest, ARaisedSignalIsHandledLikeAFault) {
  test::TTempDir Dir;
  EXPECT_EXIT(
      {
        InstallFailureHandoff(Dir.File("nothing-here") + "/");
        SetCrashCopy(TCrashFile::Playlist, Dir.File("Default.pls"), "list");
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Default.pls")), "list");
}

}  // namespace
}  // namespace vemro
