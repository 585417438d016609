/*
 * Works out how much of the shown text has been sung at a playing time. LineTimingOf lays the
 * group's non-empty lines out in UTF-16 positions and shifts the word times and the next time by
 * the offset. StopsOf turns one line into fill stops for the chosen mode. SungParts interpolates
 * between those stops, and FillEnd takes the latest last stop. Nothing is kept between calls: the
 * stops are rebuilt from the timing each time.
 */
#include "lyrics/LyricFill.h"

#include <algorithm>

namespace vemro {
namespace {

// The last word's length is not written; it lasts as long as the line's words on average,
// or this long when the line has a single word.
constexpr int32_t kSingleWordMs = 1000;

// Auto becomes Word in a file with word times and Off otherwise. Only a resolved Word on a line
// that has word times fills by words, so Line, and Word on a line without word times, fill evenly
// by duration.
bool ByWords(const TLineTiming& Timing, TLyricFill Fill, const TLineTiming::TLine& Line) {
  if (Fill == TLyricFill::Auto) Fill = Timing.FileHasWords ? TLyricFill::Word : TLyricFill::Off;
  return Fill == TLyricFill::Word && !Line.Words.empty();
}

bool Fills(const TLineTiming& Timing, TLyricFill Fill) {
  return Fill == TLyricFill::Word || Fill == TLyricFill::Line ||
         (Fill == TLyricFill::Auto && Timing.FileHasWords);
}

// The line's fill as stops in time order, the first at the line's beginning and the last at
// its end; empty when it does not fill.
std::vector<TFillStop> StopsOf(const TLineTiming& Timing, TLyricFill Fill,
                               const TLineTiming::TLine& Line) {
  if (!Fills(Timing, Fill) || Line.End <= Line.Begin) return {};
  if (!ByWords(Timing, Fill, Line)) {
    // Next equals Start when no time follows, so that last line has no duration and shows no fill.
    if (Timing.Next <= Timing.Start) return {};
    return {{Timing.Start, Line.Begin}, {Timing.Next, Line.End}};
  }
  std::vector<TFillStop> Stops;
  // Text before the first word gets a stop at Start, so the first stop is always at Line.Begin and
  // the line shows nothing before it begins.
  if (Line.Words.front().Position > Line.Begin) Stops.push_back({Timing.Start, Line.Begin});
  for (const TFillStop& Word : Line.Words) {
    // Times out of order or positions out of the line are held to the words before them.
    const TFillStop Last = Stops.empty() ? TFillStop{Word.Time, Line.Begin} : Stops.back();
    Stops.push_back(
        {std::max(Word.Time, Last.Time), std::clamp(Word.Position, Last.Position, Line.End)});
  }
  // The last word has no end, so a closing stop follows after the average gap of the stops so far,
  // at least 1 ms, and capped at a later Next. E.g. stops at 1000, 1500 and 2200 ms give (2200 -
  // 1000) / 2 = 600, so the end is at 2800, or 2500 when Next is 2500.
  if (Stops.back().Position < Line.End) {
    const int64_t Spoken = int64_t(Stops.back().Time) - Stops.front().Time;
    const int64_t Length = Stops.size() > 1 ? Spoken / int64_t(Stops.size() - 1) : kSingleWordMs;
    int64_t End = Stops.back().Time + std::max<int64_t>(Length, 1);
    if (Timing.Next > Stops.back().Time) End = std::min<int64_t>(End, Timing.Next);
    End = std::min<int64_t>(End, std::numeric_limits<int32_t>::max());
    Stops.push_back({static_cast<int32_t>(End), Line.End});
  }
  return Stops;
}

// Linear between the two stops around Ms: from {1000, 0} to {1500, 4}, Ms 1250 gives 2.0. A
// segment whose stops share a time is passed over before its return, so the division never has a
// zero divisor.
double PositionAt(const std::vector<TFillStop>& Stops, int32_t Ms) {
  if (Ms < Stops.front().Time) return Stops.front().Position;
  for (size_t K = 1; K < Stops.size(); ++K) {
    const TFillStop &From = Stops[K - 1], &To = Stops[K];
    if (Ms >= To.Time) continue;
    return From.Position + double(To.Position - From.Position) * (double(Ms) - From.Time) /
                               (double(To.Time) - From.Time);
  }
  return Stops.back().Position;
}

}  // namespace

int32_t Utf16Length(const std::string& Text, size_t Bytes) {
  int32_t Units = 0;
  for (size_t K = 0; K < std::min(Bytes, Text.size()); ++K) {
    const auto Byte = static_cast<unsigned char>(Text[K]);
    // A four-byte lead (0xF0 and up) becomes a surrogate pair: "a" plus an emoji counts 1 + 2 = 3.
    if ((Byte & 0xC0) != 0x80) Units += Byte >= 0xF0 ? 2 : 1;  // a lead byte or ASCII
  }
  return Units;
}

TLineTiming LineTimingOf(const std::vector<TLyricItem>& Items, size_t First, size_t Last,
                         int32_t Next, int32_t Offset, bool FileHasWords) {
  TLineTiming Timing;
  if (First >= Last || Last > Items.size()) return Timing;
  const auto Shifted = [Offset](int32_t Time) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(Time) - Offset,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  Timing.Start = Shifted(Items[First].Time);
  Timing.Next = Next == kNoFillEnd ? Timing.Start : Shifted(Next);
  Timing.FileHasWords = FileHasWords;
  int32_t Position = 0;
  for (size_t K = First; K < Last; ++K) {
    const TLyricItem& Item = Items[K];
    if (Item.Text.empty()) continue;
    TLineTiming::TLine Line;
    Line.Begin = Position;
    Line.End = Position + Utf16Length(Item.Text, Item.Text.size());
    for (const TLyricWord& Word : Item.Words)
      Line.Words.push_back({Shifted(Word.Time), Position + Utf16Length(Item.Text, Word.Start)});
    Position = Line.End + 1;  // the "\n" between the lines
    Timing.Lines.push_back(std::move(Line));
  }
  return Timing;
}

std::vector<TSungPart> SungParts(const TLineTiming& Timing, TLyricFill Fill, int32_t PositionMs) {
  std::vector<TSungPart> Parts;
  for (const TLineTiming::TLine& Line : Timing.Lines) {
    const std::vector<TFillStop> Stops = StopsOf(Timing, Fill, Line);
    if (Stops.empty()) continue;
    const double End = PositionAt(Stops, PositionMs);
    // Before a line's first stop PositionAt returns Line.Begin, so lines not yet begun give no
    // part.
    if (End > Line.Begin) Parts.push_back({Line.Begin, End});
  }
  return Parts;
}

int32_t FillEnd(const TLineTiming& Timing, TLyricFill Fill) {
  int32_t End = kNoFillEnd;
  for (const TLineTiming::TLine& Line : Timing.Lines)
    if (const std::vector<TFillStop> Stops = StopsOf(Timing, Fill, Line); !Stops.empty())
      End = std::max(End, Stops.back().Time);
  return End;
}

}  // namespace vemro
