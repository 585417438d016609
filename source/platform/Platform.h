#pragma once
// Which Qt platform the player runs on. The desktop lyrics window needs to stay on top, be
// placed and let clicks through between its letters, which X11 allows and Wayland does
// not: in a Wayland session the player goes through XWayland. Without an X server it runs
// on Wayland itself, and without any display it runs without windows.

#include <string>

namespace vemro {

struct TDisplayEnvironment {
  std::string QtPlatform;      // QT_QPA_PLATFORM
  std::string Display;         // DISPLAY
  std::string WaylandDisplay;  // WAYLAND_DISPLAY
};

struct TPlatformChoice {
  std::string QtPlatform;  // what QT_QPA_PLATFORM becomes; "" leaves it as it is
  std::string Notice;      // what the user is told about it, once; "" for nothing
};

TPlatformChoice ChoosePlatform(const TDisplayEnvironment& Environment, bool XServerReachable,
                               bool WaylandReachable);

// Whether something accepts connections at the X display Display (":0", "unix:1.0");
// a display on another host is taken on trust.
bool XServerReachable(const std::string& Display);
// Whether a compositor accepts connections at WaylandDisplay ("wayland-0", relative to
// RuntimeFolder, or an absolute path).
bool WaylandReachable(const std::string& WaylandDisplay, const std::string& RuntimeFolder);

// Chooses for this process's environment, sets QT_QPA_PLATFORM and tells the notice.
void PreparePlatform();

}  // namespace vemro
