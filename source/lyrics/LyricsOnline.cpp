/*
 * Says whether the lyrics service may be used: never when disabled, else whatever the update-check
 * callback says, else the answer of a one-time reachability check run on a worker thread.
 */
#include "lyrics/LyricsOnline.h"

namespace vemro {

TLyricsOnline::TLyricsOnline(IDispatcher& Dispatcher, TLrcService& Service, bool Enabled,
                             std::function<bool()> UpdateCheckOnline)
    : FEnabled(Enabled), FUpdateCheckOnline(std::move(UpdateCheckOnline)) {
  if (!FEnabled || FUpdateCheckOnline) return;
  FCheck = std::make_unique<TLyricWorker>(Dispatcher);
  FCheck->Start([this, &Service] { FAnswered = Service.Reachable(); },
                [this] {
                  // FReachable stays false until this UI-thread handler copies in the worker's
                  // answer.
                  FReachable = FAnswered;
                  FCheck.reset();
                });
}

bool TLyricsOnline::Online() const {
  if (!FEnabled) return false;
  return FUpdateCheckOnline ? FUpdateCheckOnline() : FReachable;
}

}  // namespace vemro
