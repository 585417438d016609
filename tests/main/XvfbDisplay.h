#pragma once
// A private X server for one test, and the X clients that drive and inspect it
// (xdotool, xwininfo, xprop) by window id.

#include "XServer.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include <sys/types.h>

namespace vemro::test {

class TXvfbDisplay {
public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;

  // ":N".
  const std::string& Name() const { return FServer.Display(); }
  std::string Environment() const { return "DISPLAY=" + Name(); }

  // Output of an X client run on this display (through the shell).
  std::string Run(const std::string& Command) const;
  // Starts a client in the background; its output goes to OutputFile.
  pid_t Start(const std::string& Command, const std::string& OutputFile) const;
  // The first visible window named Name, once it is mapped.
  std::optional<std::string> WaitWindow(const std::string& Name,
                                        std::chrono::milliseconds Timeout = std::chrono::seconds(20)) const;
  // Where the window stands on the screen.
  QRect Geometry(const std::string& Window) const;
  // Counts the visible windows of the class until there are Count of them.
  bool WaitWindowCount(const std::string& Class, size_t Count,
                       std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;
  void Click(QPoint At) const;
  void MoveMouse(QPoint To) const;

private:
  TXServer FServer{kWidth, kHeight};
};

}  // namespace vemro::test
