#pragma once
// A small levelled log on the standard error. By default only what a user must know is
// written (errors and warnings: no audio device, a file moved aside, a save that failed,
// a plug-in refused); --verbose or VEMRO_LOG=debug shows what the program does as well.
// Safe to call from any thread; every message is one line written at once.

#include <string>
#include <string_view>

namespace vemro {

enum class TLogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

// The level below which nothing is written; from VEMRO_LOG (error, warning, info, debug)
// at the first message, Warning when it is unset or unknown.
TLogLevel LogLevel();
void SetLogLevel(TLogLevel Level);
bool LogEnabled(TLogLevel Level);

void Log(TLogLevel Level, std::string_view Message);
inline void LogError(std::string_view Message) { Log(TLogLevel::Error, Message); }
inline void LogWarning(std::string_view Message) { Log(TLogLevel::Warning, Message); }
inline void LogInfo(std::string_view Message) { Log(TLogLevel::Info, Message); }
inline void LogDebug(std::string_view Message) { Log(TLogLevel::Debug, Message); }

}  // namespace vemro
