/*
 * Table-driven tests of TLrcDocument: each case parses a text and compares every item's time in
 * milliseconds, its rewritten time text and its line text, in the order parsing left them.
 * Separate tests cover ID tags, the word-time positions kept beside the line text, the stability
 * of SortByTime and the list operations with their index errors. Lines reads items through Count
 * and GetItem without sorting, so the expectations also fix the parse order.
 */
#include "lyrics/LrcParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vemro {
namespace {

// TimeText is the tag as the parser rewrites it, not as written: blanks removed, a minus on zero
// dropped, the third field turned into a fraction.
struct TLine {
  int32_t Time;
  std::string TimeText;
  std::string Text;
  bool operator==(const TLine&) const = default;
};

// gtest finds this by argument-dependent lookup and uses it to print failing lines readably.
void PrintTo(const TLine& L, std::ostream* Out) {
  *Out << "{" << L.Time << ", \"" << L.TimeText << "\", \"" << L.Text << "\"}";
}

std::vector<TLine> Lines(const TLrcDocument& H) {
  std::vector<TLine> Result;
  for (int32_t I = 0; I < H.Count(); ++I) {
    TLyricItem Item = H.GetItem(I);
    Result.push_back({Item.Time, Item.TimeText, Item.Text});
  }
  return Result;
}

std::vector<TLine> Parse(const std::string& Text) {
  TLrcDocument H;
  H.ParseText(Text);
  return Lines(H);
}

struct TCase {
  const char* Name;
  std::string Text;
  std::vector<TLine> Expected;
};

class LrcParserCases : public testing::TestWithParam<TCase> {};

TEST_P(LrcParserCases, YieldsLines) {
  EXPECT_EQ(Parse(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// Worked values: [00:12.34] is 12000 + 340 ms, and ".5" counts as tenths, 500 ms. [1:02:03.4] is
// 3600000 + 120000 + 3000 + 400 = 3723400. [00:01.00.5] merges into the fraction "005", 1005 ms. A
// fourth digit of fraction is dropped. Times past INT32_MAX clamp to it. A tag that does not
// parse, or a bare short tag at the very end, yields no line.
INSTANTIATE_TEST_SUITE_P(
    TimeTags, LrcParserCases,
    testing::Values(
        TCase{"Hundredths", "[00:12.34]Hello", {{12340, "00:12.34", "Hello"}}},
        TCase{"Tenths", "[00:12.5]xyz", {{12500, "00:12.5", "xyz"}}},
        TCase{"Milliseconds", "[00:12.345]xyz", {{12345, "00:12.345", "xyz"}}},
        TCase{"DigitsAfterThirdIgnored", "[00:12.3456]xyz", {{12345, "00:12.345", "xyz"}}},
        // Three fields without a dot, as NetEase writes them: minutes, seconds, fraction.
        TCase{"ThreeFieldsAreMinutesSecondsFraction", "[00:01:50]x y", {{1500, "00:01.50", "x y"}}},
        TCase{"ThreeFieldsLongMinutes", "[1:10:10]x", {{70100, "1:10.10", "x"}}},
        TCase{"ThreeFieldsMilliseconds", "[02:03:456]x", {{123456, "02:03.456", "x"}}},
        TCase{"HoursWithFraction", "[1:02:03.4]x", {{3723400, "1:02:03.4", "x"}}},
        TCase{"MinutesPast99", "[100:00.00]xyz", {{6000000, "100:00.00", "xyz"}}},
        TCase{"LongMixMinutes", "[123:45.67]xyz", {{7425670, "123:45.67", "xyz"}}},
        TCase{"ClampedTo32Bits", "[99999999:00.00]xyz", {{INT32_MAX, "99999999:00.00", "xyz"}}},
        TCase{"SecondsOnly", "[12]xyz abc", {{12000, "12", "xyz abc"}}},
        TCase{"SecondsWithFraction", "[12.25]xyz", {{12250, "12.25", "xyz"}}},
        TCase{"SecondsNotLimited", "[00:61.00]xyz", {{61000, "00:61.00", "xyz"}}},
        TCase{"Negative", "[-00:01.00]xyz", {{-1000, "-00:01.00", "xyz"}}},
        TCase{"NegativeZero", "[-00:00.00]xyz", {{0, "00:00.00", "xyz"}}},
        TCase{"BlanksInsideTag", "[00 : 01 . 50]xyz", {{1500, "00:01.50", "xyz"}}},
        TCase{"SecondDotMergesIntoFraction", "[00:01.00.5]xyz", {{1005, "00:01.005", "xyz"}}},
        TCase{"FourFieldsAreNoTag", "[00:01:02:03]xyz", {}},
        TCase{"LetterFractionIsNoTag", "[00:01.ab]xyz", {}},
        TCase{"BlankAfterBracketIsNoTag", "[ 00:01.00]xyz", {}},
        TCase{"ShortTextIgnored", " [1] ", {}},
        TCase{"LastShortTagNotRecognised", "[00:01.00]a\r\n[12]", {{1000, "00:01.00", "a"}}}),
    [](const auto& Info) { return Info.param.Name; });

// Tags back to back share the text after them, and a blank between them gives the first an empty
// line. Untagged lines after a CRLF are dropped, while a bare LF keeps the next line in the text.
// Word tags are removed with their surrounding blanks collapsed to one and the ends trimmed, and
// angle text that is no time stays as written.
INSTANTIATE_TEST_SUITE_P(
    LineTexts, LrcParserCases,
    testing::Values(
        TCase{"BackToBackTagsShareText",
              "[00:01.00][00:05.00]Chorus",
              {{1000, "00:01.00", "Chorus"}, {5000, "00:05.00", "Chorus"}}},
        TCase{"BlankBetweenTagsSplits",
              "[00:01.00] [00:05.00]Chorus",
              {{1000, "00:01.00", ""}, {5000, "00:05.00", "Chorus"}}},
        TCase{"TwoLinesOnOneLine",
              "[00:01.00]x[00:02.00]y",
              {{1000, "00:01.00", "x"}, {2000, "00:02.00", "y"}}},
        TCase{"BracketThatIsNoTagStays", "[00:01.00]a [b] c", {{1000, "00:01.00", "a [b] c"}}},
        TCase{"IdTagAfterTimeTagDropsText", "[00:01.00][ti:abc]text", {{1000, "00:01.00", ""}}},
        TCase{"UntaggedLinesDropped",
              "[00:01.00]lineA\r\nmore text\r\n[00:02.00]",
              {{1000, "00:01.00", "lineA"}, {2000, "00:02.00", ""}}},
        TCase{"BareLineFeedsKeepNextLine",
              "[00:01.00]a\nb\n[00:02.00]c",
              {{1000, "00:01.00", "a\nb"}, {2000, "00:02.00", "c"}}},
        TCase{"ChineseTextCopied",
              "[00:01.00] 我爱你 \r\n[00:02.00]中国",
              {{1000, "00:01.00", "我爱你"}, {2000, "00:02.00", "中国"}}},
        TCase{"GbkBytesCopied",
              "[00:01.00]\xce\xd2\xb0\xae",
              {{1000, "00:01.00", "\xce\xd2\xb0\xae"}}},
        TCase{"WordTagsTakenOut",
              "[00:01.00]<00:01.00>Hello <00:01.50>World<00:02.00>",
              {{1000, "00:01.00", "Hello World"}}},
        TCase{"WordTagAfterBlankTakesBlanks",
              "[00:01.00]<00:01.00> When <00:01.50> the\r\n",
              {{1000, "00:01.00", "When the"}}},
        TCase{"WordTagInsideWord", "[00:01.00]Hel<00:01.10>lo", {{1000, "00:01.00", "Hello"}}},
        TCase{"WordTagBeforeBlankKeepsIt", "[00:01.00]a<00:01.10> b", {{1000, "00:01.00", "a b"}}},
        TCase{"AngleTextThatIsNoWordTagStays",
              "[00:01.00]<3 you <00> <a:1.5> x<1:2.>",
              {{1000, "00:01.00", "<3 you <00> <a:1.5> x<1:2.>"}}},
        TCase{"BilingualPairKeepsBoth",
              "[00:01.00]Original\r\n[00:01.00]译文\r\n",
              {{1000, "00:01.00", "Original"}, {1000, "00:01.00", "译文"}}},
        TCase{"OrderOfTagsKeptUntilSorted",
              "[00:03.00]c\r\n[00:01.00]a",
              {{3000, "00:03.00", "c"}, {1000, "00:01.00", "a"}}}),
    [](const auto& Info) { return Info.param.Name; });

// Each word entry pairs a time with a position in the cleaned Text: "Hello" at 0, "Wor" at 6, "ld"
// at 9. The closing tag sits at 11, the text's length.
TEST(LrcParser, WordTimesStayReachable) {
  TLrcDocument H;
  H.ParseText("[00:01.00]<00:01.00> Hello <00:01.50>Wor<00:01.75>ld <00:02.00>");
  ASSERT_EQ(H.Count(), 1);
  const TLyricItem Line = H.GetItem(0);
  EXPECT_EQ(Line.Text, "Hello World");
  const std::vector<TLyricWord> Expected = {{1000, 0}, {1500, 6}, {1750, 9}, {2000, 11}};
  EXPECT_EQ(Line.Words, Expected);
}

// Values are trimmed, offset "+500" reads as 500, and ID tags add no items.
TEST(LrcParser, ReadsIdTags) {
  TLrcDocument H;
  H.ParseText(
      "[ti: My Song ]\r\n[ar:Band]\r\n[al:Album]\r\n[by:me]\r\n[la:zh]\r\n"
      "[offset:+500]\r\n[00:01.00]x");
  EXPECT_EQ(H.Info().Title, "My Song");
  EXPECT_EQ(H.Info().Artist, "Band");
  EXPECT_EQ(H.Info().Album, "Album");
  EXPECT_EQ(H.Info().By, "me");
  EXPECT_EQ(H.Info().Language, "zh");
  EXPECT_EQ(H.Info().Offset, 500);
  EXPECT_EQ(H.Count(), 1);
}

TEST(LrcParser, IdTagNamesAndValues) {
  struct TIdCase {
    std::string Text;
    std::string Title;
    int32_t Offset;
  };
  // The tag name matches in any case, with blanks allowed before the colon but not after the
  // bracket. An offset that is not a plain signed number, or is out of range, leaves 0.
  const TIdCase Cases[] = {
      {"[ti:a]\r\n[TI:b]\r\n", "b", 0},             // a later tag wins, any case
      {"[TI : spaced]\r\n", "spaced", 0},           // blanks before the colon
      {"[title:x]\r\n[ ti:y]\r\n[ti]\r\n", "", 0},  // not tags
      {"[Offset:-300]\r\n", "", -300},
      {"[offset:abc]\r\n", "", 0},
      {"[offset:+-5]\r\n", "", 0},
      {"[offset:99999999999]\r\n", "", 0},
      {"[ offset:5]\r\n", "", 0},
  };
  for (const TIdCase& C : Cases) {
    TLrcDocument H;
    H.ParseText(C.Text);
    EXPECT_EQ(H.Info().Title, C.Title) << C.Text;
    EXPECT_EQ(H.Info().Offset, C.Offset) << C.Text;
  }
}

TEST(LrcParser, IdTagWithoutBracketOnItsLineEndsAtLineEnd) {
  TLrcDocument H;
  // The title ends at the CRLF, and the next line still parses as a time tag.
  H.ParseText("[ti:abc\r\n[00:01.00]hello");
  EXPECT_EQ(H.Info().Title, "abc");
  EXPECT_EQ(Lines(H), (std::vector<TLine>{{1000, "00:01.00", "hello"}}));
}

TEST(LrcParser, ParseStartsFromAClearedHandle) {
  TLrcDocument H;
  H.ParseText("[ti:first]\r\n[offset:100]\r\n[00:01.00]a");
  // A second ParseText resets both the info and the items.
  H.ParseText("[00:02.00]b");
  EXPECT_EQ(H.Info().Title, "");
  EXPECT_EQ(H.Info().Offset, 0);
  EXPECT_EQ(Lines(H), (std::vector<TLine>{{2000, "00:02.00", "b"}}));
}

// Lines that share a time are shown in their file order, so the sort must keep it. Below
// 17 lines the standard sort is an insertion sort and stable by accident: use many.
TEST(LrcParser, SortIsStable) {
  std::string Text;
  std::vector<std::string> Expected;
  // 160 lines are written with times descending, 40 per time, so sorting must move every group
  // while keeping each group's 0..39 order.
  for (int Time = 3; Time >= 0; --Time)
    for (int Line = 0; Line < 40; ++Line)
      Text += "[00:0" + std::to_string(Time) + ".00]" + std::to_string(Time) + "-" +
              std::to_string(Line) + "\r\n";
  for (int Time = 0; Time <= 3; ++Time)
    for (int Line = 0; Line < 40; ++Line)
      Expected.push_back(std::to_string(Time) + "-" + std::to_string(Line));
  TLrcDocument H;
  H.ParseText(Text);
  H.SortByTime();
  std::vector<std::string> Texts;
  for (int32_t I = 0; I < H.Count(); ++I) Texts.push_back(H.GetItem(I).Text);
  EXPECT_EQ(Texts, Expected);
}

TEST(LrcParser, ListOperationsAndIndexErrors) {
  TLrcDocument H;
  // The initializer order is text, time text, time, as the GetItem checks below show.
  H.Add({"b", "", 2});
  H.Insert(0, {"a", "", 1});
  H.Insert(2, {"c", "", 3});
  EXPECT_EQ(H.GetItem(0).Text, "a");
  EXPECT_EQ(H.GetItem(2).Text, "c");
  H.Delete(1);
  EXPECT_EQ(H.Count(), 2);
  EXPECT_EQ(H.GetItem(1).Text, "c");
  // GetItem and Insert report a bad index as std::out_of_range, but Delete uses TLyricIndexError.
  // Insert at Count appends, and a failed Delete leaves the count unchanged.
  EXPECT_THROW(H.GetItem(2), std::out_of_range);
  EXPECT_THROW(H.GetItem(-1), std::out_of_range);
  EXPECT_THROW(H.Insert(3, {}), std::out_of_range);
  EXPECT_THROW(H.Delete(2), TLyricIndexError);
  EXPECT_EQ(H.Count(), 2);
  H.Clear();
  EXPECT_EQ(H.Count(), 0);
}

}  // namespace
}  // namespace vemro
