/*
 * Runs the real program as a child process in a controlled environment. The constructor copies the
 * inherited environment without the home, display, locale, bus and program variables. It then adds
 * a home, a private runtime folder, offscreen Qt, the dummy audio driver, a fixed locale and a
 * lyrics address on an unused local port. Every start goes through SpawnWith, where per-call
 * entries win over these, and WaitExit reaps the child or kills it. Captured runs send standard
 * output and error to numbered files in the home, and Query talks to the running instance over its
 * command socket.
 */
#include "PlayerProcess.h"

#include "HttpTestServer.h"
#include "WaitUntil.h"
#include "app/CommandChannel.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vemro::test {
namespace {

// These are prefix matches: "XDG_", "VEMRO_" and "LC_" remove whole families, while the names
// ending in '=' match one variable only.
bool Overridden(const std::string& Entry) {
  // No session bus either: a test that wants one starts its own.
  for (const char* Name :
       {"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "SDL_AUDIODRIVER=",
        "VEMRO_", "DBUS_SESSION_BUS_ADDRESS=", "LANG=", "LANGUAGE=", "LC_"})
    if (Entry.starts_with(Name)) return true;
  return false;
}

}  // namespace

std::string VemroProgram() {
  const char* Bin = std::getenv("VEMRO_PROGRAM_DIR");
  return std::string(Bin ? Bin : ".") + "/vemro";
}

TPlayerHome::TPlayerHome() {
  // The runtime folder is made private (0700), as XDG_RUNTIME_DIR requires, and the command socket
  // lives below it.
  std::filesystem::create_directory(RuntimeFolder());
  chmod(RuntimeFolder().c_str(), 0700);
  for (char** E = environ; *E; ++E)
    if (!Overridden(*E)) FEnvironment.emplace_back(*E);
  FEnvironment.push_back("HOME=" + FHome.Path().string());
  FEnvironment.push_back("XDG_RUNTIME_DIR=" + RuntimeFolder());
  FEnvironment.push_back("QT_QPA_PLATFORM=offscreen");
  FEnvironment.push_back("VEMRO_AUDIO_DRIVER=dummy");
  // The same texts whatever the developer's locale: Chinese, in UTF-8.
  FEnvironment.push_back("LC_ALL=C.UTF-8");
  FEnvironment.push_back("VEMRO_LANG=zh_CN");
  // Lyrics are never fetched from the internet in a test.
  FEnvironment.push_back("VEMRO_LYRICS_URL=http://127.0.0.1:" +
                         std::to_string(THttpTestServer::UnusedPort()));
}

pid_t TPlayerHome::Spawn(const std::vector<std::string>& Args, const std::string& Program,
                         const std::vector<std::string>& Environment) const {
  return SpawnWith(nullptr, Args, Program, Environment);
}

pid_t TPlayerHome::SpawnWith(const posix_spawn_file_actions_t* Actions,
                             const std::vector<std::string>& Args, const std::string& Program,
                             const std::vector<std::string>& Environment) const {
  const std::string Path = Program.empty() ? VemroProgram() : Program;
  // Argv and Envp hold pointers into Path, Args, Environment and FEnvironment, all of which
  // outlive the posix_spawn call.
  std::vector<char*> Argv{const_cast<char*>(Path.c_str())};
  for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::vector<char*> Envp;
  for (const auto& E : Environment) Envp.push_back(const_cast<char*>(E.c_str()));
  for (const auto& E : FEnvironment) {
    // The name keeps its '=', so an override "VEMRO_LANG=en" replaces "VEMRO_LANG=zh_CN", but
    // "LC_ALL=" does not match "LC_ALLX=...".
    const std::string Name = E.substr(0, E.find('=') + 1);
    bool Replaced = false;
    for (const auto& Mine : Environment) Replaced = Replaced || Mine.starts_with(Name);
    if (!Replaced) Envp.push_back(const_cast<char*>(E.c_str()));
  }
  Envp.push_back(nullptr);
  pid_t Pid = 0;
  // posix_spawn takes Path as given, with no PATH search. A nonzero result is an error code and is
  // turned into an exception.
  if (posix_spawn(&Pid, Path.c_str(), Actions, nullptr, Argv.data(), Envp.data()) != 0)
    throw std::runtime_error("cannot start " + Path);
  return Pid;
}

int TPlayerHome::WaitExit(pid_t Pid, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    int Status = 0;
    const pid_t Done = waitpid(Pid, &Status, WNOHANG);
    // A death by signal maps to 128 plus the signal number, as shells report it: SIGTERM (15)
    // gives 143.
    if (Done == Pid) return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    if (std::chrono::steady_clock::now() > Deadline) {
      // Past the deadline the child is killed and reaped, so no zombie is left, and -1 is
      // returned.
      kill(Pid, SIGKILL);
      waitpid(Pid, &Status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int TPlayerHome::Run(const std::vector<std::string>& Args, const std::string& Program,
                     std::chrono::milliseconds Timeout) const {
  return WaitExit(Spawn(Args, Program), Timeout);
}

TPlayerHome::TCapture TPlayerHome::SpawnCaptured(
    const std::vector<std::string>& Args, const std::string& Folder,
    const std::vector<std::string>& Environment) const {
  // FCaptures is mutable so that this const method can number its files captured-1, captured-2 and
  // so on.
  const std::string Name = "captured-" + std::to_string(++FCaptures);
  TCapture Capture{0, FHome.File(Name + ".out"), FHome.File(Name + ".err")};
  const std::string Where = Folder.empty() ? FHome.Path().string() : Folder;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, Capture.OutFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, Capture.ErrFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child changes into Where itself; posix_spawn_file_actions_addchdir_np is a glibc
  // extension.
  posix_spawn_file_actions_addchdir_np(&Actions, Where.c_str());
  try {
    Capture.Pid = SpawnWith(&Actions, Args, "", Environment);
  } catch (...) {
    posix_spawn_file_actions_destroy(&Actions);
    throw;
  }
  posix_spawn_file_actions_destroy(&Actions);
  return Capture;
}

TPlayerHome::TRun TPlayerHome::TCapture::Result(int ExitCode) const {
  return {ExitCode, ReadFileBytes(OutFile), ReadFileBytes(ErrFile)};
}

TPlayerHome::TRun TPlayerHome::RunCaptured(const std::vector<std::string>& Args,
                                           const std::string& Folder,
                                           const std::vector<std::string>& Environment) const {
  const TCapture Capture = SpawnCaptured(Args, Folder, Environment);
  // The files are read even when the 30-second wait ran out and the exit code is -1.
  return Capture.Result(WaitExit(Capture.Pid, std::chrono::seconds(30)));
}

std::string TPlayerHome::Output(const std::vector<std::string>& Args,
                                const std::string& Program) const {
  const std::string OutFile = FHome.File("output.txt");
  // sh gets Program as $0 and Args as $@, then execs it with standard output in output.txt, so the
  // exit code is Program's own. The file is overwritten on each call.
  std::vector<std::string> Shell = {"-c", "exec \"$0\" \"$@\" > '" + OutFile + "'", Program};
  Shell.insert(Shell.end(), Args.begin(), Args.end());
  // A nonzero exit, or -1 after a timeout, gives the text "(failed)".
  if (Run(Shell, "/bin/sh") != 0) return "(failed)";
  return ReadFileBytes(OutFile);
}

std::optional<int32_t> TPlayerHome::Query(int32_t WParam) const {
  // Each query opens a fresh connection; when nothing is listening on the socket, the result is
  // nullopt.
  auto Client = TCommandClient::Connect(SocketPath());
  if (!Client) return std::nullopt;
  return Client->Send({kRemoteControlMessage, WParam, 0});
}

bool TPlayerHome::WaitServed(std::chrono::milliseconds Timeout) const {
  return WaitAnswer(15, 1, Timeout);
}

bool TPlayerHome::WaitAnswer(int32_t WParam, int32_t Value,
                             std::chrono::milliseconds Timeout) const {
  // A nullopt never equals Value, so polling goes on while no instance is listening.
  return WaitUntil([&] { return Query(WParam) == Value; }, Timeout);
}

int TPlayerHome::Terminate(pid_t Pid, std::chrono::milliseconds Timeout) {
  // A child that ignores SIGTERM is killed by WaitExit at the deadline.
  kill(Pid, SIGTERM);
  return WaitExit(Pid, Timeout);
}

}  // namespace vemro::test
