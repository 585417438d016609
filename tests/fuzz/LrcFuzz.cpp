// Feeds arbitrary bytes to the LRC parser and walks the store over them.
#include "lyrics/LyricStore.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  // The first eight bytes steer the walk; the rest is the text.
  int32_t Steer[2] = {0, 0};
  size_t SteerBytes = Size < sizeof(Steer) ? Size : sizeof(Steer);
  std::memcpy(Steer, Data, SteerBytes);
  std::string Text(reinterpret_cast<const char*>(Data) + SteerBytes, Size - SteerBytes);

  TLyricStore Store;
  Store.LoadText(Text);
  const TLrcDocument& Lyric = Store.Lyric();
  for (int32_t I = 1; I < Lyric.Count(); ++I)
    if (Lyric.GetItem(I - 1).Time > Lyric.GetItem(I).Time) __builtin_trap();
  Store.AddSlogan(Steer[0]);
  Store.SetOffset(Steer[1]);
  // At and just past the due times of up to 64 lines spread over the list: each walk
  // costs the whole list, and the fuzzer should spend its time on the texts.
  const int32_t Step = Lyric.Count() / 64 + 1;
  for (int32_t I = 0; I < Lyric.Count(); I += Step) {
    const int32_t Due = Lyric.GetItem(I).Time;  // times past the 32-bit range are clamped to it
    Store.SetPosition(Due);
    Store.SetPosition(Due == INT32_MAX ? Due : Due + 1);
  }
  Store.SetPosition(Steer[0]);
  // Lines that share a time are shown together, one under the other: each of them is
  // a piece of the text.
  if (Lyric.Count() == 0 || Store.CurrentLine() == kLyricSlogan) return 0;
  const std::string& Shown = Store.CurrentLine();
  for (size_t Start = 0; Start <= Shown.size();) {
    const size_t End = std::min(Shown.find('\n', Start), Shown.size());
    if (End - Start > Text.size()) __builtin_trap();
    Start = End + 1;
  }
  return 0;
}
