#pragma once
// The one Qt application object of a test program, and pumping its event loop.

#include <chrono>
#include <functional>

namespace vemro::test {

// A QCoreApplication, created on first use; call it from the test's main thread.
void EnsureQtApp();
// A QApplication on Qt's offscreen platform (no tray host, no window manager), for tests of
// windows and widgets. Never destroyed: the widgets and the devices Qt makes for synthetic
// pointer events would outlive it among the exit handlers.
void EnsureWidgetsApp();
// Processes Qt events, deferred deletes included, until Done() holds or Timeout passes.
// Returns Done().
bool PumpQtUntil(const std::function<bool()>& Done,
                 std::chrono::milliseconds Timeout = std::chrono::seconds(10));

}  // namespace vemro::test
