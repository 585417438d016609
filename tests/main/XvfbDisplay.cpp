/*
 * Drives an X display through X clients run by the shell. Run pipes a command with DISPLAY set and
 * collects its stdout, and Start spawns a client in the background with its output sent to a file.
 * The xdotool wrappers search, measure, click or move on top of Run. WaitWindow and
 * WaitWindowCount call Run repeatedly inside WaitUntil until their condition holds or the timeout
 * passes.
 */
#include "XvfbDisplay.h"

#include <array>
#include <cstdio>
#include <sstream>

#include <spawn.h>

extern char** environ;

namespace vemro::test {
namespace {

// Returns 0 when posix_spawn fails, so callers can tell a failure from a child pid.
pid_t SpawnShell(const std::string& Script) {
  const char* Argv[] = {"/bin/sh", "-c", Script.c_str(), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(Argv), environ) != 0) return 0;
  return Pid;
}

}  // namespace

std::string TXvfbDisplay::Run(const std::string& Command) const {
  std::string Output;
  // stderr is dropped, so Output holds only stdout; an empty result also covers a failed popen.
  FILE* Pipe = popen(("DISPLAY=" + Name() + " " + Command + " 2>/dev/null").c_str(), "r");
  if (!Pipe) return Output;
  std::array<char, 4096> Buffer;
  size_t Read = 0;
  while ((Read = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0) Output.append(Buffer.data(), Read);
  pclose(Pipe);
  return Output;
}

pid_t TXvfbDisplay::Start(const std::string& Command, const std::string& OutputFile) const {
  // With exec the shell replaces itself with the command, so the returned pid is the client's own.
  return SpawnShell("DISPLAY=" + Name() + " exec " + Command + " >'" + OutputFile + "' 2>&1");
}

std::optional<std::string> TXvfbDisplay::WaitWindow(const std::string& Name,
                                                     std::chrono::milliseconds Timeout) const {
  std::optional<std::string> Found;
  WaitUntil(
      [&] {
        std::istringstream Ids(Run("xdotool search --onlyvisible --name '^" + Name + "$'"));
        std::string Id;
        // When several windows match, only the first id is taken.
        if (Ids >> Id) Found = Id;
        return Found.has_value();
      },
      Timeout);
  return Found;
}

QRect TXvfbDisplay::Geometry(const std::string& Window) const {
  // "X=.. Y=.. WIDTH=.. HEIGHT=.." lines
  std::istringstream Lines(Run("xdotool getwindowgeometry --shell " + Window));
  int X = 0, Y = 0, W = 0, H = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    const auto Equal = Line.find('=');
    if (Equal == std::string::npos) continue;
    const std::string Key = Line.substr(0, Equal);
    // atoi yields 0 for a non-number, and missing keys leave their field at 0; "WIDTH=640" sets W
    // to 640.
    const int Value = std::atoi(Line.c_str() + Equal + 1);
    if (Key == "X") X = Value;
    if (Key == "Y") Y = Value;
    if (Key == "WIDTH") W = Value;
    if (Key == "HEIGHT") H = Value;
  }
  return QRect(X, Y, W, H);
}

bool TXvfbDisplay::WaitWindowCount(const std::string& Class, size_t Count,
                                   std::chrono::milliseconds Timeout) const {
  return WaitUntil(
      [&] {
        std::istringstream Ids(Run("xdotool search --onlyvisible --class '" + Class + "'"));
        size_t N = 0;
        for (std::string Id; Ids >> Id;) ++N;
        // The match must be exact, so more windows than Count also keep it waiting.
        return N == Count;
      },
      Timeout);
}

void TXvfbDisplay::Click(QPoint At) const {
  Run("xdotool mousemove " + std::to_string(At.x()) + " " + std::to_string(At.y()) + " click 1");
}

void TXvfbDisplay::MoveMouse(QPoint To) const {
  Run("xdotool mousemove " + std::to_string(To.x()) + " " + std::to_string(To.y()));
}

}  // namespace vemro::test
