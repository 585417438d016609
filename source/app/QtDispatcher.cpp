/*
 * Posted tasks wait in a mutex-guarded queue, and an eventfd watched by a QSocketNotifier wakes
 * the UI thread's event loop to run them. Post writes to the eventfd only when the queue was
 * empty, and RunPosted runs tasks until the queue is empty again. Send runs the task directly on
 * the UI thread; from any other thread it posts the task and blocks until it has run. Timers wrap
 * a QTimer that calls a replaceable handler.
 */
#include "app/QtDispatcher.h"

#include "base/Log.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <future>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

namespace vemro {
namespace {

class TQtTimer : public ITimer {
public:
  TQtTimer() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (FHandler) FHandler();
    });
  }
  void SetInterval(int32_t Ms) override { FTimer.setInterval(Ms); }
  int32_t Interval() const override { return FTimer.interval(); }
  // Calling QTimer::start on an active timer would restart it; the early return keeps its phase.
  void SetEnabled(bool Enabled) override {
    if (Enabled == FTimer.isActive()) return;
    if (Enabled) FTimer.start();
    else FTimer.stop();
  }
  bool Enabled() const override { return FTimer.isActive(); }
  void SetHandler(std::function<void()> OnTimer) override { FHandler = std::move(OnTimer); }

private:
  QTimer FTimer;
  std::function<void()> FHandler;
};

}  // namespace

// The constructing thread becomes the UI thread. Non-blocking, so the read in RunPosted returns at
// once when the counter is zero.
TQtDispatcher::TQtDispatcher() : FUiThread(std::this_thread::get_id()) {
  FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWake < 0) throw std::runtime_error("cannot create the dispatcher's eventfd");
  FNotifier = std::make_unique<QSocketNotifier>(FWake, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { RunPosted(); });
}

// The notifier goes before the descriptor is closed, so it never watches a closed fd.
TQtDispatcher::~TQtDispatcher() {
  FNotifier.reset();
  close(FWake);
}

void TQtDispatcher::Post(std::function<void()> Task) {
  bool WasEmpty;
  {
    std::lock_guard Guard(FLock);
    WasEmpty = FQueue.empty();
    FQueue.push_back(std::move(Task));
  }
  // A non-empty queue already has a wake-up pending or is being drained by RunPosted's loop, so
  // one write per empty-to-non-empty change is enough.
  if (!WasEmpty) return;
  const uint64_t One = 1;
  [[maybe_unused]] const auto Ignored = write(FWake, &One, sizeof(One));
}

void TQtDispatcher::RunPosted() {
  uint64_t Count;
  // Reading resets the eventfd counter to zero.
  [[maybe_unused]] const auto Ignored = read(FWake, &Count, sizeof(Count));
  // One at a time, so that a task that runs a nested event loop keeps the order.
  for (;;) {
    std::function<void()> Task;
    {
      std::lock_guard Guard(FLock);
      if (FQueue.empty()) return;
      Task = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      Task();
    } catch (const std::exception& Error) {
      // Errors that reach the event loop are discarded; the next task still runs.
      LogWarning(std::string("a task failed: ") + Error.what());
    }
  }
}

void TQtDispatcher::Send(std::function<void()> Task) {
  if (IsUiThread()) {
    Task();
    return;
  }
  // The promise is set in TSignal's destructor, so the waiting thread wakes even when Task throws;
  // capturing by reference holds because the caller waits here.
  std::promise<void> Done;
  Post([&] {
    struct TSignal {
      std::promise<void>& P;
      ~TSignal() { P.set_value(); }
    } Signal{Done};
    Task();
  });
  Done.get_future().wait();
}

std::unique_ptr<ITimer> TQtDispatcher::CreateTimer() { return std::make_unique<TQtTimer>(); }

bool TQtDispatcher::IsUiThread() const { return std::this_thread::get_id() == FUiThread; }

}  // namespace vemro
