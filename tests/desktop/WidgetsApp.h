#pragma once
// The one widgets application of the test program, on the offscreen platform (no tray
// host, no window manager), and pumping its events.

#include <chrono>
#include <functional>

namespace vemro::test {

void EnsureWidgetsApp();
bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout = std::chrono::seconds(10));

}  // namespace vemro::test
