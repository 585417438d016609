#include "GuiTestApp.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>

namespace vemro::test {

void EnsureGuiApp() {
  static int Argc = 1;
  static char Name[] = "display_tests";
  static char* Argv[] = {Name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: the devices Qt makes for synthetic pointer events would outlive it
  // among the exit handlers.
  static auto* App = new QApplication(Argc, Argv);
  (void)App;
}

bool PumpGuiUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vemro::test
