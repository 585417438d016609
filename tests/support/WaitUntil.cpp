/*
 * Polls Done every 10 ms against a steady-clock deadline; a Done that already holds returns true
 * even with a zero Timeout.
 */
#include "WaitUntil.h"

#include <thread>

namespace vemro::test {

bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vemro::test
