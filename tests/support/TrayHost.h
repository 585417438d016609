#pragma once
// A tray host as small as the XEmbed system tray protocol allows: it takes the tray
// selection of screen 0, announces itself as its manager, and records the dock requests
// of the icons that come to it.

#include <chrono>
#include <string>

#include <xcb/xcb.h>

namespace vemro::test {

class TTrayHost {
public:
  explicit TTrayHost(const std::string& Display);
  ~TTrayHost();
  TTrayHost(const TTrayHost&) = delete;
  TTrayHost& operator=(const TTrayHost&) = delete;

  bool Running() const { return FWindow != 0; }
  // Waits for an icon asking to be docked.
  bool WaitDockRequest(std::chrono::milliseconds Timeout);

private:
  xcb_atom_t Atom(const char* Name);

  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FWindow = 0;
  xcb_atom_t FOpcode = 0;
};

}  // namespace vemro::test
