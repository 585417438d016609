/*
 * Keeps the parsed lyrics sorted by time, with the slogan appended after the sort. It also derives
 * the current line group and its fill timing from the playing position. SetPosition finds the last
 * item due, and ShowGroup joins the items sharing its time into the shown text and a TLineTiming.
 */
#include "lyrics/LyricStore.h"

#include <algorithm>

namespace vemro {
namespace {
constexpr int32_t kSloganLeadMs = 1000;
}

void TLyricStore::LoadText(const std::string& Text) {
  FSourceText = Text;
  FCurrentLine.clear();
  FCurrentTiming = {};
  FLyric.ParseText(FSourceText);
  FHasWords = std::any_of(FLyric.Items().begin(), FLyric.Items().end(),
                          [](const TLyricItem& Item) { return !Item.Words.empty(); });
  FOffset = FLyric.Info().Offset;
  FLyric.SortByTime();
  FHasSlogan = false;
}

void TLyricStore::AddSlogan(int32_t TrackLengthMs) {
  TLyricItem Slogan;
  Slogan.Text = FSlogan;
  // E.g. a 180000 ms track puts the slogan at 179000 ms; a track of 1000 ms or less puts it at 0.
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
  // Passed counts the items due strictly before the position, and the last of them is current.
  // Before any item is due, the first line is shown ahead.
  ShowGroup(Passed >= 2 ? Passed - 1 : 0);
}

void TLyricStore::ShowGroup(size_t Index) {
  const std::vector<TLyricItem>& Items = FLyric.Items();
  // The slogan is out of time order: it joins no group, and nothing of it fills.
  const size_t Sorted = Items.size() - (FHasSlogan ? 1 : 0);
  if (Index >= Sorted) {
    FCurrentLine = Items[Index].Text;
    FCurrentTiming = {};
    return;
  }
  size_t First = Index, Last = Index + 1;
  while (First > 0 && Items[First - 1].Time == Items[Index].Time) --First;
  while (Last < Sorted && Items[Last].Time == Items[Index].Time) ++Last;
  FCurrentLine.clear();
  for (size_t K = First; K < Last; ++K) {
    if (Items[K].Text.empty()) continue;
    if (!FCurrentLine.empty()) FCurrentLine += '\n';
    FCurrentLine += Items[K].Text;
  }
  // The slogan, due in the track's last second, ends the last line.
  int32_t Next = kNoFillEnd;
  // The following group's time ends this group's line fill. With no time after it, LineTimingOf
  // makes Next equal Start, so a line fill stays off.
  if (Last < Sorted) Next = Items[Last].Time;
  else if (FHasSlogan && Items.back().Time > Items[Index].Time) Next = Items.back().Time;
  FCurrentTiming = LineTimingOf(Items, First, Last, Next, FOffset, FHasWords);
}

}  // namespace vemro
