#pragma once
// The real vemro program run by a test, in a home and runtime folder of its own, on the
// dummy audio driver and Qt's offscreen platform, driven through its command socket.

#include "TempDir.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>

namespace vemro::test {

// The vemro program the tests run.
std::string VemroProgram();

class TPlayerHome {
public:
  TPlayerHome();

  // Starts Program (vemro unless named) with Args; Environment entries ("NAME=value")
  // replace those of the home. Returns its process id.
  pid_t Spawn(const std::vector<std::string>& Args, const std::string& Program = "",
              const std::vector<std::string>& Environment = {}) const;
  // Runs Program to its end; its exit code, or -1 when it did not end within Timeout.
  int Run(const std::vector<std::string>& Args, const std::string& Program = "",
          std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;
  struct TRun {
    int ExitCode = -1;
    std::string Out, Err;
  };
  // A started vemro whose standard output and error go to files of their own.
  struct TCapture {
    pid_t Pid = 0;
    std::string OutFile, ErrFile;
    // What it wrote, with the exit code it ended with.
    TRun Result(int ExitCode) const;
  };
  // Starts vemro with Args in Folder (the home unless named).
  TCapture SpawnCaptured(const std::vector<std::string>& Args, const std::string& Folder = "",
                         const std::vector<std::string>& Environment = {}) const;
  // SpawnCaptured, run to its end.
  TRun RunCaptured(const std::vector<std::string>& Args, const std::string& Folder = "",
                   const std::vector<std::string>& Environment = {}) const;
  // Output of Program (for the example client).
  std::string Output(const std::vector<std::string>& Args, const std::string& Program) const;
  // Waits until the running instance answers message 1807.
  bool WaitServed(std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;
  // Message 1807 with WParam; nullopt when nobody answers.
  std::optional<int32_t> Query(int32_t WParam) const;
  // Polls message 1807 WParam until it answers Value.
  bool WaitAnswer(int32_t WParam, int32_t Value,
                  std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;
  // SIGTERM, then its exit code (-1 when it did not end within Timeout).
  static int Terminate(pid_t Pid, std::chrono::milliseconds Timeout = std::chrono::seconds(30));
  static int WaitExit(pid_t Pid, std::chrono::milliseconds Timeout);

  const TTempDir& Home() const { return FHome; }
  std::string DataFolder() const { return FHome.File("Documents/vemro") + "/"; }
  std::string RuntimeFolder() const { return FHome.File("run"); }
  std::string SocketPath() const { return RuntimeFolder() + "/vemro/command.sock"; }

private:
  pid_t SpawnWith(const posix_spawn_file_actions_t* Actions, const std::vector<std::string>& Args,
                  const std::string& Program, const std::vector<std::string>& Environment) const;

  TTempDir FHome;
  std::vector<std::string> FEnvironment;
  mutable int FCaptures = 0;
};

}  // namespace vemro::test
