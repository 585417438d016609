/*
 * Tests how the Qt platform plug-in is chosen and the two display probes that choice relies on.
 * ChoosePlatform takes the environment and whether an X server and a Wayland compositor answer,
 * and returns a platform name and a notice for the user. The probes are checked against listening
 * Unix sockets set up here: they must report true while the socket listens and false once it is
 * closed.
 */
#include "platform/Platform.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vemro {
namespace {

TEST(ChoosePlatform, PrefersXAndSaysWhatItFallsBackTo) {
  struct TCase {
    TDisplayEnvironment Environment;
    bool XReachable, WaylandReachable;
    std::string Platform;
    std::string Notice;  // a part of it
  };
  // Each environment lists QtPlatform, Display and WaylandDisplay, in the order Shown prints them.
  // An empty expected platform goes with an environment that already names one. X is chosen
  // whenever it answers, Wayland comes next with a notice, and with nothing reachable the result
  // is offscreen. Its notice tells a display that is set but dead apart from no display at all.
  const TCase Cases[] = {
      {{"offscreen", ":0", "wayland-0"}, true, true, "", ""},  // the user's choice stands
      {{"", ":0", ""}, true, false, "xcb", ""},                // X11
      {{"", ":0", "wayland-0"}, true, true, "xcb", ""},        // Wayland with XWayland
      {{"", ":0", "wayland-0"}, false, true, "wayland", "cannot stay above other windows"},
      {{"", "", "wayland-0"}, false, true, "wayland", "no X server"},
      {{"", "", "wayland-0"},
       false,
       false,
       "offscreen",
       "no display reachable: running without windows"},
      {{"", ":5", ""}, false, false, "offscreen", "no display reachable: running without windows"},
      {{"", "", ""}, false, false, "offscreen", "no display: running without windows"},
  };
  for (const auto& Case : Cases) {
    const TPlatformChoice Choice =
        ChoosePlatform(Case.Environment, Case.XReachable, Case.WaylandReachable);
    const std::string Shown = Case.Environment.QtPlatform + "|" + Case.Environment.Display + "|" +
                              Case.Environment.WaylandDisplay + "|" +
                              std::to_string(Case.WaylandReachable);
    EXPECT_EQ(Choice.QtPlatform, Case.Platform) << Shown;
    // An empty expected notice requires an empty notice; otherwise only that part of the text has
    // to appear, so the wording around it can change.
    if (Case.Notice.empty()) EXPECT_EQ(Choice.Notice, "") << Shown;
    else
      EXPECT_NE(Choice.Notice.find(Case.Notice), std::string::npos)
          << Shown << ": " << Choice.Notice;
  }
}

TEST(XServerReachable, ConnectsToTheDisplaysSocket) {
  // A listening socket where an X server of display N would listen (abstract namespace).
  const std::string Number = std::to_string(40000 + getpid() % 20000);
  // The display number is 40000 plus the process id modulo 20000, so it lies between 40000 and
  // 59999, away from real displays, and test processes running side by side get different numbers.
  const std::string Name = "/tmp/.X11-unix/X" + Number;
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  // Address is zeroed, so sun_path[0] stays 0, which puts the name in the abstract namespace. The
  // name starts at the second byte, and the length given to bind counts that zero and the name but
  // no terminator: for display 45000 that is 1 + 21 bytes after the family field.
  std::copy(Name.begin(), Name.end(), Address.sun_path + 1);
  ASSERT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&Address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + Name.size())),
            0);
  ASSERT_EQ(listen(Fd, 4), 0);
  EXPECT_TRUE(XServerReachable(":" + Number));
  EXPECT_TRUE(XServerReachable("unix:" + Number + ".0"));
  close(Fd);
  // Closing the listener makes the same address fail, so the probe depends on an answer and not
  // only on the display string parsing.
  EXPECT_FALSE(XServerReachable(":" + Number));
  EXPECT_FALSE(XServerReachable(""));
  EXPECT_FALSE(XServerReachable(":x"));
  EXPECT_TRUE(XServerReachable("otherhost:10.0"));  // taken on trust
}

TEST(WaylandReachable, ConnectsToTheCompositorsSocket) {
  test::TTempDir Runtime;
  const std::string Path = Runtime.File("wayland-7");
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::copy(Path.begin(), Path.end(), Address.sun_path);
  ASSERT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  ASSERT_EQ(listen(Fd, 4), 0);
  EXPECT_TRUE(WaylandReachable("wayland-7", Runtime.Path().string()));
  // An absolute path is used as it stands, with no runtime folder; a bare name with an empty
  // runtime folder gives false.
  EXPECT_TRUE(WaylandReachable(Path, ""));
  EXPECT_FALSE(WaylandReachable("wayland-8", Runtime.Path().string()));
  EXPECT_FALSE(WaylandReachable("wayland-7", ""));
  close(Fd);
  // Closing a pathname socket leaves its file on disk, so this false shows that the probe needs a
  // listener, not just an existing file.
  EXPECT_FALSE(WaylandReachable("wayland-7", Runtime.Path().string()));
}

}  // namespace
}  // namespace vemro
