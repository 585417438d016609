/*
 * A levelled log on stderr whose threshold is read from VEMRO_LOG at the first call, unless
 * SetLogLevel set one first. Each message is composed into one line and then written with
 * write(2).
 */
#include "base/Log.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace vemro {
namespace {

constexpr std::array<const char*, 4> kLevelNames = {"error", "warning", "info", "debug"};
constexpr int kUnset = -1;

std::atomic<int> gLevel{kUnset};

TLogLevel LevelFromEnvironment() {
  // The match ignores case; a name's position in kLevelNames equals its enum value.
  if (const char* Wanted = std::getenv("VEMRO_LOG"))
    for (size_t I = 0; I < kLevelNames.size(); ++I)
      if (strcasecmp(Wanted, kLevelNames[I]) == 0) return static_cast<TLogLevel>(I);
  return TLogLevel::Warning;
}

}  // namespace

TLogLevel LogLevel() {
  int Level = gLevel.load();
  if (Level == kUnset) {
    Level = static_cast<int>(LevelFromEnvironment());
    int Expected = kUnset;
    // When two threads read the environment at once, or SetLogLevel stored a level meanwhile, the
    // value already stored wins and this call adopts it.
    if (!gLevel.compare_exchange_strong(Expected, Level)) Level = Expected;
  }
  return static_cast<TLogLevel>(Level);
}

void SetLogLevel(TLogLevel Level) { gLevel.store(static_cast<int>(Level)); }

bool LogEnabled(TLogLevel Level) { return Level <= LogLevel(); }

void Log(TLogLevel Level, std::string_view Message) {
  if (!LogEnabled(Level)) return;
  std::string Line = "vemro: ";
  // Info lines carry no level word.
  if (Level != TLogLevel::Info) Line.append(kLevelNames[static_cast<size_t>(Level)]).append(": ");
  Line.append(Message).append("\n");
  // One write per line, so that lines of different threads never mix.
  for (size_t Done = 0; Done < Line.size();) {
    // Partial writes are continued from where they stopped; an error or a zero-byte write drops
    // the rest of the line.
    const ssize_t Written = ::write(STDERR_FILENO, Line.data() + Done, Line.size() - Done);
    if (Written <= 0) break;
    Done += static_cast<size_t>(Written);
  }
}

}  // namespace vemro
