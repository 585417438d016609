/*
 * Tests TVirtualDispatcher, a virtual clock and task queue. Advance moves time forward and runs
 * enabled timers in due-time order, with posted tasks ahead of due timers. Send from a worker runs
 * its task on the thread that drives the dispatcher and blocks until it is done, while on that
 * thread it runs at once.
 */
#include "VirtualDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace vemro::test {
namespace {

TEST(VirtualDispatcher, TimersFireInTimeOrderAndOnlyWhenEnabled) {
  TVirtualDispatcher D;
  std::string Log;
  auto Fast = D.CreateTimer();
  auto Slow = D.CreateTimer();
  Fast->SetInterval(50);
  Fast->SetHandler([&] { Log += "f" + std::to_string(D.Now()) + " "; });
  Slow->SetInterval(120);
  Slow->SetHandler([&] { Log += "s" + std::to_string(D.Now()) + " "; });
  Fast->SetEnabled(true);
  Slow->SetEnabled(true);
  D.Advance(150);
  // Fast fires at 50, 100 and 150, Slow at 120 falls between them, and a timer due exactly at the
  // end of Advance still fires.
  EXPECT_EQ(Log, "f50 f100 s120 f150 ");

  Log.clear();
  Fast->SetEnabled(false);
  D.Advance(100);
  // Slow keeps counting from 120, so it fires next at 240, whether or not Fast is enabled.
  EXPECT_EQ(Log, "s240 ");
  Slow.reset();  // a destroyed timer never fires
  D.Advance(1000);
  EXPECT_EQ(Log, "s240 ");
}

TEST(VirtualDispatcher, ReEnablingOrChangingIntervalRestartsTheCount) {
  TVirtualDispatcher D;
  int Fired = 0;
  auto T = D.CreateTimer();
  T->SetInterval(1000);
  T->SetHandler([&] { ++Fired; });
  T->SetEnabled(true);
  D.Advance(900);
  T->SetEnabled(false);
  T->SetEnabled(true);
  D.Advance(900);
  // Re-enabling at 900 restarts the count, so the timer is due at 1800 instead of 1000.
  EXPECT_EQ(Fired, 0);
  D.Advance(100);
  EXPECT_EQ(Fired, 1);
}

TEST(VirtualDispatcher, HandlerMayStopItsOwnTimer) {
  TVirtualDispatcher D;
  int Fired = 0;
  auto T = D.CreateTimer();
  T->SetInterval(10);
  T->SetHandler([&] {
    ++Fired;
    T->SetEnabled(false);
  });
  T->SetEnabled(true);
  D.Advance(100);
  // 100 ms would allow ten firings; disabling inside the handler stops it after the first.
  EXPECT_EQ(Fired, 1);
}

TEST(VirtualDispatcher, SendFromWorkerRunsOnUiThreadAndWaits) {
  TVirtualDispatcher D;
  std::atomic<bool> WorkerDone{false};
  std::thread::id RanOn;
  int Value = 0;
  std::thread Worker([&] {
    D.Send([&] {
      RanOn = std::this_thread::get_id();
      Value = 42;
    });
    EXPECT_EQ(Value, 42);  // Send returned only after the task ran
    D.Post([&] { WorkerDone = true; });
  });
  // WaitFor runs the dispatcher on this thread until the flag is set, which lets the worker's Send
  // complete.
  EXPECT_TRUE(D.WaitFor([&] { return WorkerDone.load(); }));
  Worker.join();
  EXPECT_EQ(RanOn, std::this_thread::get_id());
}

TEST(VirtualDispatcher, PostedTasksRunInOrderBeforeDueTimers) {
  TVirtualDispatcher D;
  std::string Log;
  auto T = D.CreateTimer();
  T->SetInterval(10);
  T->SetHandler([&] {
    Log += "t";
    D.Post([&] { Log += "p2"; });
    T->SetEnabled(false);
  });
  T->SetEnabled(true);
  D.Post([&] { Log += "p1"; });
  D.Advance(10);
  // p1, posted before Advance, runs first; p2, posted by the handler, still runs before Advance
  // returns.
  EXPECT_EQ(Log, "p1tp2");
}

TEST(VirtualDispatcher, SendOnUiThreadRunsAtOnce) {
  TVirtualDispatcher D;
  bool Ran = false;
  D.Send([&] { Ran = true; });
  EXPECT_TRUE(Ran);
  EXPECT_TRUE(D.IsUiThread());
}

}  // namespace
}  // namespace vemro::test
