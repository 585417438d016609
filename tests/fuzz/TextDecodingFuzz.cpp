// Text from outside in any encoding: what comes out is UTF-8, and cuts stay on characters.
#include "base/TextEncoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  const std::string Text = DecodeTextBytes(Bytes);
  if (!IsValidUtf8(Text)) __builtin_trap();
  if (!IsValidUtf8(GbkToUtf8(Bytes))) __builtin_trap();
  if (const auto Gbk = Utf8ToGbk(Text); Gbk && IsValidUtf8(Text) && GbkToUtf8(*Gbk) != Text)
    __builtin_trap();
  const size_t Cut = Size > 0 ? Data[0] : 0;
  if (!IsValidUtf8(CutUtf8(Text, Cut)) || CutUtf8(Text, Cut).size() > Cut) __builtin_trap();
  if (!IsValidUtf8(FirstUtf8Chars(Text, Cut))) __builtin_trap();
  Utf8ToGb18030(Text);
  return 0;
}
