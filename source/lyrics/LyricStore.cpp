#include "lyrics/LyricStore.h"

namespace vemro {
namespace {
constexpr int32_t kSloganLeadMs = 1000;
}

void TLyricStore::LoadText(const std::string& Text) {
  FSourceText = Text;
  FCurrentLine.clear();
  FLyric.ParseText(FSourceText);
  FOffset = FLyric.Info().Offset;
  FLyric.SortByTime();
  FHasSlogan = false;
}

void TLyricStore::AddSlogan(int32_t TrackLengthMs) {
  TLyricItem Slogan;
  Slogan.Text = FSlogan;
  Slogan.Time = TrackLengthMs > kSloganLeadMs ? TrackLengthMs - kSloganLeadMs : 0;
  FLyric.Add(Slogan);
  FHasSlogan = true;
}

void TLyricStore::SetPosition(int32_t Ms) {
  FPosition = Ms;
  UpdateCurrentLine();
}

void TLyricStore::UpdateCurrentLine() {
  const std::vector<TLyricItem>& Items = FLyric.Items();
  if (Items.empty()) return;
  size_t Passed = 0;
  // 64-bit, so that a large offset cannot overflow the comparison.
  while (Passed < Items.size() && int64_t(Items[Passed].Time) - FOffset < int64_t(FPosition))
    ++Passed;
  FCurrentLine = GroupText(Passed >= 2 ? Passed - 1 : 0);
}

std::string TLyricStore::GroupText(size_t Index) const {
  const std::vector<TLyricItem>& Items = FLyric.Items();
  // The slogan is out of time order: it joins no group.
  const size_t Sorted = Items.size() - (FHasSlogan ? 1 : 0);
  if (Index >= Sorted) return Items[Index].Text;
  size_t First = Index, Last = Index + 1;
  while (First > 0 && Items[First - 1].Time == Items[Index].Time) --First;
  while (Last < Sorted && Items[Last].Time == Items[Index].Time) ++Last;
  std::string Text;
  for (size_t K = First; K < Last; ++K) {
    if (Items[K].Text.empty()) continue;
    if (!Text.empty()) Text += '\n';
    Text += Items[K].Text;
  }
  return Text;
}

}  // namespace vemro
