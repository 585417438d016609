// The update server's descriptor.
#include "update/UpdateCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const TUpdateCheckResult Result = ReadDescriptor(Text, 423517u);
  // If any descriptor reports an update without also being marked well-formed, the run stops here.
  if (Result.UpdateFound && !Result.DescriptorOk) __builtin_trap();
  // substr clamps, so text shorter than 12 characters is passed whole.
  ParseVersionNumber(Text.substr(0, 12));
  return 0;
}
