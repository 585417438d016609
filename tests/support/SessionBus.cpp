/*
 * Starts a private dbus-daemon and runs command-line clients against it. The constructor reads the
 * bus address that the daemon prints on a pipe. Spawn gives every child the inherited environment
 * with DBUS_SESSION_BUS_ADDRESS and LC_ALL replaced, its standard output on a given descriptor and
 * its standard error in /dev/null. Run collects a client's output to its end, and WaitOutput
 * repeats Run until the output is accepted. Watch leaves a client running with its output in a
 * file, which TWatcher polls; TWatcher also terminates the process when it goes.
 */
#include "SessionBus.h"

#include "PlayerProcess.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "base/StringUtils.h"

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vemro::test {
namespace {

using Clock = std::chrono::steady_clock;

void EndProcess(pid_t Pid) {
  // A Pid of 0 means no process was started, so nothing is signalled.
  if (Pid > 0) TPlayerHome::Terminate(Pid, std::chrono::seconds(10));
}

// Reads Fd to its end or to Deadline.
std::string ReadUntil(int Fd, Clock::time_point Deadline) {
  std::string Out;
  char Block[4096];
  for (;;) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    pollfd Poll{Fd, POLLIN, 0};
    // Each wait lasts only the time left until Deadline. A poll timeout, a poll error, end of file
    // or a failed read all end the loop with what has come so far.
    if (Left <= 0 || poll(&Poll, 1, static_cast<int>(Left)) <= 0) break;
    const ssize_t Got = read(Fd, Block, sizeof Block);
    if (Got <= 0) break;
    Out.append(Block, static_cast<size_t>(Got));
  }
  return Out;
}

}  // namespace

TSessionBus::TSessionBus() {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // The pipe has O_CLOEXEC, so the child keeps only the copy that dup2 puts on its standard
  // output. FAddress is still empty here, so the daemon gets no bus address.
  FDaemon =
      Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, Pipe[1]);
  // The parent's write end is closed, so a daemon that dies gives end of file instead of a hang.
  close(Pipe[1]);
  // The address is printed once the bus listens; the pipe stays open while it runs.
  std::string Line;
  char C;
  const auto Deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < Deadline) {
    pollfd Poll{Pipe[0], POLLIN, 0};
    // Bytes are read one at a time up to the newline, which is not kept. Each poll waits 100 ms
    // and is retried until 10 s have passed.
    if (poll(&Poll, 1, 100) <= 0) continue;
    if (read(Pipe[0], &C, 1) != 1 || C == '\n') break;
    Line += C;
  }
  close(Pipe[0]);
  // No address means the daemon failed or was too slow. It is ended before the exception, so no
  // process is left behind.
  if (Line.empty()) {
    EndProcess(FDaemon);
    throw std::runtime_error("dbus-daemon did not start");
  }
  FAddress = Line;
}

TSessionBus::~TSessionBus() { EndProcess(FDaemon); }

pid_t TSessionBus::Spawn(const std::vector<std::string>& Argv, int OutFd) const {
  std::vector<char*> Args;
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  const std::string Mine = Variable();
  // The clients print in their locale; the tests read UTF-8, whatever the developer's is.
  std::string Utf8 = "LC_ALL=C.UTF-8";
  std::vector<char*> Env;
  for (char** E = environ; *E; ++E)
    if (std::strncmp(*E, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0 &&
        std::strncmp(*E, "LC_ALL=", 7) != 0)
      Env.push_back(*E);
  // Mine and Utf8 own the strings these pointers refer to, and they live until posix_spawnp
  // returns.
  if (!FAddress.empty()) Env.push_back(const_cast<char*>(Mine.c_str()));
  Env.push_back(Utf8.data());
  Env.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, OutFd, 1);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  // posix_spawnp searches PATH for the client's name. The actions are destroyed whether or not the
  // client starts.
  const int Error = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), Env.data());
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(Error));
  return Pid;
}

TSessionBus::TResult TSessionBus::Run(const std::vector<std::string>& Argv,
                                      std::chrono::milliseconds Timeout) const {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  const pid_t Pid = Spawn(Argv, Pipe[1]);
  close(Pipe[1]);
  const auto Deadline = Clock::now() + Timeout;
  TResult Result;
  // Output is read until the client closes it or the deadline passes, and the same deadline then
  // bounds the wait for its exit. A client still running after the deadline is killed and gives
  // Code -1.
  Result.Out = ReadUntil(Pipe[0], Deadline);
  close(Pipe[0]);
  Result.Code =
      TPlayerHome::WaitExit(Pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::max(Deadline - Clock::now(), Clock::duration::zero())));
  return Result;
}

std::string TSessionBus::WaitOutput(const std::vector<std::string>& Argv,
                                    const std::function<bool(const std::string&)>& Accept,
                                    std::chrono::milliseconds Timeout) const {
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    std::string Out = Trim(Run(Argv).Out);
    // The last output is returned even when it was not accepted, so the caller can compare it.
    // Each Run has its own 10 s limit, so the total time can exceed Timeout.
    if (Accept(Out) || Clock::now() > Deadline) return Out;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::unique_ptr<TSessionBus::TWatcher> TSessionBus::Watch(const std::vector<std::string>& Argv,
                                                          const std::string& OutFile) const {
  const int Fd = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Fd < 0) throw std::runtime_error("cannot write " + OutFile);
  const pid_t Pid = Spawn(Argv, Fd);
  // The child has its own copy of Fd, so closing it here still leaves the file being written.
  close(Fd);
  return std::make_unique<TWatcher>(Pid, OutFile);
}

TSessionBus::TWatcher::~TWatcher() { EndProcess(FPid); }

std::string TSessionBus::TWatcher::Output() const { return ReadFileBytes(FOutFile); }

bool TSessionBus::TWatcher::WaitFor(const std::function<bool(const std::string&)>& Accept,
                                    std::chrono::milliseconds Timeout) const {
  // The whole file is read again at each poll.
  return WaitUntil([&] { return Accept(Output()); }, Timeout);
}

}  // namespace vemro::test
