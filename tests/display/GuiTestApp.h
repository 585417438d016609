#pragma once
// The one widgets application of the display tests, on Qt's offscreen platform.

#include <chrono>
#include <functional>

namespace vemro::test {

void EnsureGuiApp();
// Processes Qt events until Done() holds or Timeout passes. Returns Done().
bool PumpGuiUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout = std::chrono::seconds(10));

}  // namespace vemro::test
