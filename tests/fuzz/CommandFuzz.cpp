// The texts of commands another program hands over through the command record.
#include "app/CommandRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  size_t Commas = 0;
  for (char C : Text) Commas += C == ',';
  // Every "," ends at most one song; a piece after the last one adds one more.
  if (NetListEntries(Text).size() > Commas + 1) __builtin_trap();
  CommandsFromArguments({"/l", Text});
  return 0;
}
