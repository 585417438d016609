/*
 * Creates the single Qt application object on first call, and pumps its events until a condition
 * holds.
 */
#include "QtTestApp.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>

namespace vemro::test {
namespace {

// QCoreApplication keeps references to argc and argv, so they must live for the whole program.
int Argc = 1;
char Name[] = "vemro_tests";
char* Argv[] = {Name, nullptr};

}  // namespace

void EnsureQtApp() {
  if (!QCoreApplication::instance()) new QCoreApplication(Argc, Argv);
}

void EnsureWidgetsApp() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(Argc, Argv);
}

bool PumpQtUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents outside a running loop does not deliver deleteLater requests, so they are sent
    // here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vemro::test
