#pragma once
// The karaoke fill: how much of the line on show has been sung at a playing position. Each
// line of a time (a bilingual file's original and translation) fills on its own: by the
// word times of enhanced LRC, smoothly within each word, or evenly between the line's time
// and the next line's. Positions count UTF-16 code units of the shown text (the lines of
// the time joined by "\n"), as text layouts count them.

#include "lyrics/LrcParser.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vemro {

// How the sung part is shown: by word where the file has word times and off otherwise, by
// word (a line without word times fills by its duration), by line, or not at all.
enum class TLyricFill { Auto, Word, Line, Off };

// From Time on (playing position, ms), the shown text before Position is sung.
struct TFillStop {
  int32_t Time = 0;
  int32_t Position = 0;
  bool operator==(const TFillStop&) const = default;
};

// When the lines of the time on show are sung.
struct TLineTiming {
  struct TLine {
    int32_t Begin = 0, End = 0;    // the line's text in the shown text
    std::vector<TFillStop> Words;  // its word times, in text order; empty without any
    bool operator==(const TLine&) const = default;
  };
  std::vector<TLine> Lines;  // empty: nothing fills (the slogan, no lyrics)
  int32_t Start = 0;         // the time of the lines
  int32_t Next = 0;          // the next time; Start when no line follows
  bool FileHasWords = false;
  bool operator==(const TLineTiming&) const = default;
};

// The timing of Items[First..Last), which are shown joined by "\n" (empty texts left
// out); Next is the time of the lines after them, Offset the lyrics' offset.
TLineTiming LineTimingOf(const std::vector<TLyricItem>& Items, size_t First, size_t Last,
                         int32_t Next, int32_t Offset, bool FileHasWords);

// A sung part of the shown text: [Begin, End), End fractional within a character.
struct TSungPart {
  int32_t Begin = 0;
  double End = 0;
  bool operator==(const TSungPart&) const = default;
};

// What is sung at PositionMs, one part per line that has begun.
std::vector<TSungPart> SungParts(const TLineTiming& Timing, TLyricFill Fill, int32_t PositionMs);

inline constexpr int32_t kNoFillEnd = std::numeric_limits<int32_t>::min();
// The position from which the fill no longer moves (every line fully sung); kNoFillEnd
// when nothing fills.
int32_t FillEnd(const TLineTiming& Timing, TLyricFill Fill);

// The number of UTF-16 code units of the UTF-8 Text's first Bytes bytes.
int32_t Utf16Length(const std::string& Text, size_t Bytes);

}  // namespace vemro
