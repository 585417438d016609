/*
 * Chooses Qt's platform plugin by setting QT_QPA_PLATFORM, which Qt reads when the application
 * object is created. PreparePlatform reads the environment, probes the X socket and then the
 * Wayland socket, and lets ChoosePlatform decide between X, Wayland and offscreen. A
 * QT_QPA_PLATFORM set by the user is left untouched.
 */
#include "platform/Platform.h"

#include "base/Log.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vemro {
namespace {

std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

// An abstract name begins with a NUL byte, which the zeroed Address supplies at sun_path[0]. The
// length passed covers only the name, so the abstract name matches exactly. The socket is closed
// at once, because only reachability is tested.
bool Connects(const std::string& SocketName, bool Abstract) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  const size_t Offset = Abstract ? 1 : 0;
  if (SocketName.size() + Offset >= sizeof(Address.sun_path)) return false;
  std::memcpy(Address.sun_path + Offset, SocketName.data(), SocketName.size());
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  const auto Length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Offset + SocketName.size());
  const bool Connected = connect(Fd, reinterpret_cast<const sockaddr*>(&Address), Length) == 0;
  close(Fd);
  return Connected;
}

}  // namespace

TPlatformChoice ChoosePlatform(const TDisplayEnvironment& Environment, bool XServerReachable,
                               bool WaylandReachable) {
  if (!Environment.QtPlatform.empty()) return {};
  // X is preferred even where Wayland works, because the lyrics window needs X to stay on top,
  // keep its place and pass clicks through.
  if (!Environment.Display.empty() && XServerReachable) return {"xcb", ""};
  if (!Environment.WaylandDisplay.empty() && WaylandReachable)
    return {"wayland",
            "no X server (XWayland) reachable: running on Wayland itself, where the desktop lyrics "
            "window cannot stay above other windows, keep its place or let clicks through between "
            "its letters"};
  const bool Named = !Environment.Display.empty() || !Environment.WaylandDisplay.empty();
  return {
      "offscreen",
      std::string(Named ? "no display reachable" : "no display") +
          ": running without windows; 'vemro FILE' and the desktop's media controls still work"};
}

bool XServerReachable(const std::string& Display) {
  const size_t Colon = Display.rfind(':');
  if (Colon == std::string::npos) return false;
  const std::string Host = Display.substr(0, Colon);
  // A remote host is assumed reachable without probing. ":1" or "unix:1.0" yields the number 1 and
  // the socket /tmp/.X11-unix/X1, which is tried first as an abstract socket and then as a file.
  if (!Host.empty() && Host != "unix") return true;
  const std::string Number = Display.substr(Colon + 1, Display.find('.', Colon) - Colon - 1);
  if (Number.empty() || Number.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string Socket = "/tmp/.X11-unix/X" + Number;
  return Connects(Socket, true) || Connects(Socket, false);
}

bool WaylandReachable(const std::string& WaylandDisplay, const std::string& RuntimeFolder) {
  if (WaylandDisplay.empty()) return false;
  // WAYLAND_DISPLAY may be an absolute path; otherwise it is relative to XDG_RUNTIME_DIR.
  if (WaylandDisplay[0] == '/') return Connects(WaylandDisplay, false);
  return !RuntimeFolder.empty() && Connects(RuntimeFolder + "/" + WaylandDisplay, false);
}

void PreparePlatform() {
  const TDisplayEnvironment Environment{Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"),
                                        Variable("WAYLAND_DISPLAY")};
  const bool Choosing = Environment.QtPlatform.empty();
  // Probes run only when choosing, and Wayland is not probed once X is reachable.
  const bool XReachable =
      Choosing && !Environment.Display.empty() && XServerReachable(Environment.Display);
  const bool WaylandUp = Choosing && !XReachable &&
                         WaylandReachable(Environment.WaylandDisplay, Variable("XDG_RUNTIME_DIR"));
  const TPlatformChoice Choice = ChoosePlatform(Environment, XReachable, WaylandUp);
  if (!Choice.QtPlatform.empty()) setenv("QT_QPA_PLATFORM", Choice.QtPlatform.c_str(), 1);
  if (!Choice.Notice.empty()) LogWarning(Choice.Notice);
  LogDebug("Qt platform: " + Variable("QT_QPA_PLATFORM"));
}

}  // namespace vemro
