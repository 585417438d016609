#pragma once
// Whether the lyrics service may be used. Where an update host is configured, the
// player is online once the update check has reached its server, as it always was;
// elsewhere no update server exists, so a background check of the lyrics service's
// own server at start decides. The user can switch online lyrics off altogether (no
// network traffic for lyrics at all). UI thread only.

#include "base/Dispatcher.h"
#include "lyrics/LrcService.h"
#include "lyrics/LyricTasks.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vemro {

class TLyricsOnline {
public:
  // UpdateCheckOnline: given when an update host is configured, it says whether the
  // update check has reached its server. Without it, and with Enabled, the service's
  // server is checked at once on a worker thread.
  TLyricsOnline(IDispatcher& Dispatcher, TLrcService& Service, bool Enabled,
                std::function<bool()> UpdateCheckOnline);

  bool Online() const;
  // The background check has not answered yet.
  bool Checking() const { return FCheck != nullptr; }

private:
  const bool FEnabled;
  const std::function<bool()> FUpdateCheckOnline;
  bool FReachable = false;
  std::atomic<bool> FAnswered{false};
  std::unique_ptr<TLyricWorker> FCheck;  // last: joined before the fields go
};

}  // namespace vemro
