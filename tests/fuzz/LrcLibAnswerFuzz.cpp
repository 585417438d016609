// Answers of the lyrics server.
#include "lyrics/lrcdown/LrcLibAnswers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string Json(reinterpret_cast<const char*>(Data), Size);
  for (const TLrcLibResult& Result : ParseSearchAnswer(Json))
    if (Result.Id < 0) __builtin_trap();
  ParseGetAnswer(Json);
  return 0;
}
