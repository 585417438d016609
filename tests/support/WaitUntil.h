#pragma once
// Waiting for something outside the test (another process, a window, a file) to happen.

#include <chrono>
#include <functional>

namespace vemro::test {

// Polls Done every 10 ms until it holds or Timeout passes; Done().
bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout);

}  // namespace vemro::test
