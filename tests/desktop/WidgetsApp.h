#pragma once
// The one widgets application of the test program, on the offscreen platform (no tray
// host, no window manager). PumpQtUntil (QtTestApp.h) runs its events.

#include "QtTestApp.h"

namespace vemro::test {

void EnsureWidgetsApp();

}  // namespace vemro::test
