/*
 * Tests how the lyric store picks the line on show from a playback position. Each test loads LRC
 * text and may set an offset or add the slogan before calling SetPosition, which LineAt pairs with
 * CurrentLine. SetOffset alone leaves the current line as it was. A line is due only once the
 * position is strictly past its time shifted by the offset. Lines sharing a time show joined by
 * newlines, and the slogan goes after the lyrics, due one second before the track's end.
 */
#include "lyrics/LyricStore.h"

#include <gtest/gtest.h>

namespace vemro {
namespace {

const char* const kThreeLines = "[00:01.00]one\r\n[00:02.00]two\r\n[00:03.00]three\r\n";

std::string LineAt(TLyricStore& Store, int32_t Position) {
  Store.SetPosition(Position);
  return Store.CurrentLine();
}

TEST(LrcStore, LineBecomesCurrentOnceStrictlyPastItsTime) {
  TLyricStore Store;
  Store.LoadText(kThreeLines);
  // Before the first line is due, including at negative positions, the first line shows. At
  // exactly 2000, 'two' is not yet due.
  const std::pair<int32_t, const char*> Cases[] = {
      {0, "one"},    {1000, "one"},   {1001, "one"},     {2000, "one"}, {2001, "two"},
      {3000, "two"}, {3001, "three"}, {999999, "three"}, {-5, "one"},
  };
  for (auto [Position, Line] : Cases) EXPECT_EQ(LineAt(Store, Position), Line) << Position;
}

TEST(LrcStore, OffsetShiftsDueTimes) {
  TLyricStore Store;
  Store.LoadText(kThreeLines);
  // A positive offset makes lines due earlier: 'two' is due at 2000 − 500 = 1500, so 1600 shows
  // it.
  Store.SetOffset(500);
  EXPECT_EQ(LineAt(Store, 1600), "two");
  Store.SetOffset(-500);
  // With −500, 'two' falls due at 2500, so 2400 still shows 'one' and 2501 shows 'two'.
  EXPECT_EQ(LineAt(Store, 2400), "one");
  EXPECT_EQ(LineAt(Store, 2501), "two");
}

TEST(LrcStore, OffsetTagIsTakenAndReplacesManualShift) {
  TLyricStore Store;
  Store.SetOffset(1234);
  // The tag's −300 replaces the manual 1234, and reloading text without a tag resets the offset to
  // 0.
  Store.LoadText(std::string("[offset:-300]\r\n") + kThreeLines);
  EXPECT_EQ(Store.Offset(), -300);
  Store.SetOffset(Store.Offset() + 500);
  EXPECT_EQ(Store.Offset(), 200);
  Store.LoadText(kThreeLines);
  EXPECT_EQ(Store.Offset(), 0);
}

TEST(LrcStore, SetOffsetAloneKeepsCurrentLine) {
  TLyricStore Store;
  Store.LoadText(kThreeLines);
  EXPECT_EQ(LineAt(Store, 2500), "two");
  // Moving 'two' to 3000 does not change the line until SetPosition, after which 2500 is short of
  // its new due time.
  Store.SetOffset(-1000);
  EXPECT_EQ(Store.CurrentLine(), "two");
  Store.SetPosition(2500);
  EXPECT_EQ(Store.CurrentLine(), "one");
}

TEST(LrcStore, LoadTextEmptiesCurrentLineAndKeepsPosition) {
  TLyricStore Store;
  Store.LoadText(kThreeLines);
  Store.SetPosition(2500);
  Store.LoadText("");
  EXPECT_EQ(Store.CurrentLine(), "");
  // The position survives the reload, and the empty lyric has no items.
  EXPECT_EQ(Store.Position(), 2500);
  EXPECT_EQ(Store.Lyric().Count(), 0);
  EXPECT_EQ(LineAt(Store, 3000), "");
}

TEST(LrcStore, SloganAloneShowsAtEveryPosition) {
  TLyricStore Store;
  Store.LoadText("");
  Store.AddSlogan(0);
  // With no lyric lines, the slogan added for a length of 0 shows at every position.
  for (int32_t Position : {0, 1, 500000}) EXPECT_EQ(LineAt(Store, Position), kLyricSlogan);
}

TEST(LrcStore, SloganAfterLyricsShowsOnlyInTheLastSecond) {
  TLyricStore Store;
  Store.LoadText(kThreeLines);
  // The slogan becomes item 3, due at 200000 − 1000 = 199000, and like a lyric line it shows only
  // once that time is strictly passed.
  Store.AddSlogan(200000);
  EXPECT_EQ(Store.Lyric().GetItem(3).Text, kLyricSlogan);
  EXPECT_EQ(LineAt(Store, 100000), "three");
  EXPECT_EQ(LineAt(Store, 199000), "three");
  EXPECT_EQ(LineAt(Store, 199001), kLyricSlogan);
}

TEST(LrcStore, SloganNeverOvertakesALineNotYetDue) {
  TLyricStore Store;
  Store.LoadText("[00:01.00]one\r\n[00:09.50]late\r\n");
  Store.AddSlogan(10000);  // due at 9000, before the last line
  // The slogan is already due at 9200, yet 'one' stays until the later line's time has passed. At
  // 9600 the slogan shows instead of 'late'.
  EXPECT_EQ(LineAt(Store, 9200), "one");
  EXPECT_EQ(LineAt(Store, 9600), kLyricSlogan);
}

TEST(LrcStore, LinesSharingATimeShowTogetherInFileOrder) {
  struct TCase {
    const char* Name;
    std::string Text;
    int32_t Position;
    std::string Line;
  };
  // In the unsorted case, the group at 1000 shows at 1500 in file order, even though the file
  // lists the 2000 line first.
  const TCase Cases[] = {
      {"pair", "[00:01.00]a\r\n[00:02.00]first\r\n[00:02.00]second\r\n", 2001, "first\nsecond"},
      {"first line of the file", "[00:01.00]One\r\n[00:01.00]一\r\n[00:02.00]x\r\n", 0, "One\n一"},
      {"empty member left out", "[00:01.00]a\r\n[00:02.00]\r\n[00:02.00]b\r\n", 2001, "b"},
      {"group before the walk's line", "[00:02.00]b\r\n[00:01.00]a\r\n[00:01.00]c\r\n", 1500,
       "a\nc"},
      {"three languages", "[00:01.00]a\r\n[00:01.00]b\r\n[00:01.00]c\r\n[00:03.00]d", 2000,
       "a\nb\nc"},
      {"repeated tags join by time", "[00:01.00][00:05.00]x\r\n[00:05.00]y\r\n", 5001, "x\ny"},
  };
  for (const TCase& C : Cases) {
    TLyricStore Store;
    Store.LoadText(C.Text);
    EXPECT_EQ(LineAt(Store, C.Position), C.Line) << C.Name;
  }
}

TEST(LrcStore, SloganJoinsNoGroup) {
  TLyricStore Store;
  Store.LoadText("[00:01.00]a\r\n[00:09.00]b\r\n");
  Store.AddSlogan(10000);  // due at 9000, as the last line
  // 'b' and the slogan are both due at 9000, but they are not joined.
  EXPECT_EQ(LineAt(Store, 9500), kLyricSlogan);
}

TEST(LrcStore, ExtremeOffsetsDoNotOverflow) {
  TLyricStore Store;
  // The extreme tags and offsets push due times outside the int32 range, so these asserts hold
  // only if nothing wraps. At 0 with the largest offset every line is due and 'b', the latest tag,
  // wins.
  Store.LoadText("[-99:99:99.999]a\r\n[99:99:99.999]b\r\n[00:01.00]c\r\n");
  Store.SetOffset(INT32_MIN);
  EXPECT_EQ(LineAt(Store, INT32_MAX), "a");
  Store.SetOffset(INT32_MAX);
  EXPECT_EQ(LineAt(Store, INT32_MIN), "a");
  EXPECT_EQ(LineAt(Store, 0), "b");
}

}  // namespace
}  // namespace vemro
