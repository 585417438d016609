#include "WidgetsApp.h"

#include <QApplication>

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

}  // namespace vemro::test
