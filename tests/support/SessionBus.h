#pragma once
// A private D-Bus session bus started by a test, and the desktop's own clients
// (playerctl, gdbus, dbus-send) run on it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vemro::test {

class TSessionBus {
public:
  struct TResult {
    int Code = -1;  // -1 when it did not end in time
    std::string Out;
  };

  // A client left running on the bus (playerctl --follow, gdbus monitor), its standard
  // output gathered in a file; ended when it goes.
  class TWatcher {
  public:
    TWatcher(pid_t Pid, std::string OutFile) : FPid(Pid), FOutFile(std::move(OutFile)) {}
    ~TWatcher();
    TWatcher(const TWatcher&) = delete;
    TWatcher& operator=(const TWatcher&) = delete;
    std::string Output() const;
    // Polls the output until Accept takes it; false at the deadline.
    bool WaitFor(const std::function<bool(const std::string&)>& Accept,
                 std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;

  private:
    pid_t FPid;
    std::string FOutFile;
  };

  // Starts dbus-daemon; throws when it does not come up.
  TSessionBus();
  ~TSessionBus();
  TSessionBus(const TSessionBus&) = delete;
  TSessionBus& operator=(const TSessionBus&) = delete;

  // "DBUS_SESSION_BUS_ADDRESS=..." for the programs that are to use the bus.
  std::string Variable() const { return "DBUS_SESSION_BUS_ADDRESS=" + FAddress; }

  // Runs Argv (a program on PATH) on the bus to its end; its exit code and output.
  TResult Run(const std::vector<std::string>& Argv,
              std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;
  // Runs Argv again and again until Accept takes its output (trimmed); the last output.
  std::string WaitOutput(const std::vector<std::string>& Argv,
                         const std::function<bool(const std::string&)>& Accept,
                         std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;
  std::string WaitOutput(const std::vector<std::string>& Argv, const std::string& Expected,
                         std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const {
    return WaitOutput(
        Argv, [&](const std::string& Out) { return Out == Expected; }, Timeout);
  }
  // Starts Argv on the bus, its output going to OutFile.
  std::unique_ptr<TWatcher> Watch(const std::vector<std::string>& Argv,
                                  const std::string& OutFile) const;

private:
  pid_t Spawn(const std::vector<std::string>& Argv, int OutFd) const;

  pid_t FDaemon = 0;
  std::string FAddress;
};

}  // namespace vemro::test
