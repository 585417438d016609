#pragma once
// An X server of the test's own (Xvfb, display number chosen by the server), a
// connection to it for looking at windows as the window system sees them, and the
// outside tools (xdotool, xprop) run against it.

#include "WaitUntil.h"

#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vemro::test {

struct TBox {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int Right() const { return X + Width; }
  int Bottom() const { return Y + Height; }
  bool Contains(int Px, int Py) const {
    return Px >= X && Px < Right() && Py >= Y && Py < Bottom();
  }
  bool operator==(const TBox&) const = default;
};

class TXServer {
public:
  TXServer(int Width = 1280, int Height = 1024);
  ~TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  // ":<n>", for DISPLAY.
  const std::string& Display() const { return FDisplay; }
  xcb_connection_t* Connection() const { return FConnection; }
  xcb_window_t Root() const { return FRoot; }

  // Runs a command line (sh) with DISPLAY set to this server; its exit code.
  int Run(const std::string& Command) const;
  // The top-level window whose WM_CLASS class is ClassName (inside a window manager's frame
  // too), waiting for it to appear.
  std::optional<xcb_window_t> FindWindow(
      const std::string& ClassName,
      std::chrono::milliseconds Timeout = std::chrono::seconds(20)) const;
  bool Viewable(xcb_window_t Window) const;
  // Position on the screen and size.
  TBox Geometry(xcb_window_t Window) const;
  // The input shape's rectangles, in the window's own coordinates.
  std::vector<TBox> InputShape(xcb_window_t Window) const;
  // The bounding shape's rectangles (the whole window when it has none), likewise.
  std::vector<TBox> BoundingShape(xcb_window_t Window) const;
  // The top-level window the pointer is over (input shapes taken into account).
  xcb_window_t WindowUnderPointer() const;
  // The screen's pixels in Area as 0xRRGGBB, row by row: what a user sees there.
  std::vector<uint32_t> ScreenPixels(const TBox& Area) const;

  // DISPLAY=<this server>, for a program's environment.
  std::string Environment() const { return "DISPLAY=" + FDisplay; }
  // What a command line (sh) run against this server prints on its standard output.
  std::string Output(const std::string& Command) const;
  // Starts a client in the background; its output goes to OutputFile.
  pid_t Start(const std::string& Command, const std::string& OutputFile) const;
  // The xdotool id of the first visible window named Name, once it is mapped.
  std::optional<std::string> WaitWindowNamed(
      const std::string& Name, std::chrono::milliseconds Timeout = std::chrono::seconds(20)) const;
  // Where the window of that xdotool id stands on the screen.
  QRect WindowGeometry(const std::string& Window) const;
  // Counts the visible windows of the class until there are Count of them.
  bool WaitWindowCount(const std::string& Class, size_t Count,
                       std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;
  void Click(QPoint At) const;
  void MoveMouse(QPoint To) const;

private:
  std::vector<TBox> ShapeRects(xcb_window_t Window, uint8_t Kind) const;
  // The window of that class among Parent's children, or Depth levels down.
  std::optional<xcb_window_t> FindClass(xcb_window_t Parent, const std::string& ClassName,
                                        int Depth) const;

  pid_t FServer = 0;
  std::string FDisplay;
  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FRoot = 0;
};

}  // namespace vemro::test
