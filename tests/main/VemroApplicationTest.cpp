/*
 * Checks that an exception thrown from an event-loop callback does not end TVemroApplication's
 * loop. Two zero-delay timers throw, one from an out-of-range vector::at and one from a
 * runtime_error, and a 20 ms timer then proves the loop still runs and quits it.
 */
#include "main/VemroApplication.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vemro {
namespace {

TEST(VemroApplicationTest, AnErrorRaisedInTheEventLoopIsDiscardedAndTheLoopGoesOn) {
  // The 0 keeps any platform already set and otherwise lets the app start without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int Argc = 1;
  char Name[] = "vemro";
  char* Argv[] = {Name, nullptr};
  TVemroApplication App(Argc, Argv);

  int Raised = 0;
  bool WentOn = false;
  QTimer::singleShot(0, &App, [&] {
    ++Raised;
    std::vector<int> List(3);
    (void)List.at(3);  // a list index out of range
  });
  QTimer::singleShot(0, &App, [&] {
    ++Raised;
    throw std::runtime_error("raised by the program");
  });
  QTimer::singleShot(20, &App, [&] {
    WentOn = true;
    App.quit();
  });
  EXPECT_EQ(App.exec(), 0);
  EXPECT_EQ(Raised, 2);
  EXPECT_TRUE(WentOn);
}

}  // namespace
}  // namespace vemro
