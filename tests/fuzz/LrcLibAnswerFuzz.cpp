// Answers of the lyrics server.
#include "lyrics/lrclib_service/LrcLibAnswers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string Json(reinterpret_cast<const char*>(Data), Size);
  // Whatever the server says: results with ids, and no song both found and not found.
  for (const double Length : {0.0, 200.0}) {
    const TLrcLibOutcome Outcome = RankSearchAnswer(Json, Length, "");
    for (const TLrcLibResult& Result : Outcome.Results)
      if (Result.Id < 0) __builtin_trap();
    if (Outcome.NoSyncedLyrics && !Outcome.Results.empty()) __builtin_trap();
  }
  const TLrcLibOutcome Exact = ReadExactAnswer(Json, "");
  if (Exact.NoSyncedLyrics && !Exact.Results.empty()) __builtin_trap();
  ParseGetAnswer(Json);
  return 0;
}
