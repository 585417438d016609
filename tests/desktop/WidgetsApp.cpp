#include "WidgetsApp.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>

namespace vemro::test {

void EnsureWidgetsApp() {
  static int Argc = 1;
  static char Name[] = "desktop_tests";
  static char* Argv[] = {Name, nullptr};
  if (QApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: widgets and devices of the tests may outlive an application ended at exit.
  new QApplication(Argc, Argv);
}

bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vemro::test
