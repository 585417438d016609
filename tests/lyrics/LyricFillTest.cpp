// The karaoke fill's progress: which part of the line on show is sung at a position, from
// the word times of enhanced LRC or from the line's duration, for each line of a time.

#include "lyrics/LyricStore.h"

#include <gtest/gtest.h>

namespace vemro {
namespace {

// Three words of 2, 1 and 3 characters, the last ending at 13.5 s; a line without word
// times after it; then a bilingual pair whose translation has none.
const std::string kWords =
    "[00:10.00]<00:10.00>故事<00:11.00>的<00:12.00>小黄花<00:13.50>\n"
    "[00:20.00]从出生那年就飘着\n"
    "[00:30.00]<00:30.00>童年<00:31.00>的\n"
    "[00:30.00]childhood\n"
    "[00:40.00]end\n";
const std::string kPlain = "[00:10.00]故事的小黄花\n[00:20.00]从出生那年就飘着\n";

std::vector<TSungPart> SungAt(const std::string& Lrc, TLyricFill Fill, int32_t Ms) {
  TLyricStore Store;
  Store.LoadText(Lrc);
  Store.AddSlogan(60000);
  Store.SetPosition(Ms);
  return SungParts(Store.CurrentTiming(), Fill, Ms);
}

TEST(LyricFill, TheSungPartFollowsTheWordsOrTheLinesDuration) {
  using P = std::vector<TSungPart>;
  const struct {
    const std::string& Lrc;
    TLyricFill Fill;
    int32_t Ms;
    P Expected;
  } Cases[] = {
      // By word: smooth within each word, held between words' ends and the next line.
      {kWords, TLyricFill::Auto, 9000, P{}},
      {kWords, TLyricFill::Auto, 10000, P{}},
      {kWords, TLyricFill::Auto, 10500, P{{0, 1.0}}},
      {kWords, TLyricFill::Auto, 11500, P{{0, 2.5}}},
      {kWords, TLyricFill::Word, 12750, P{{0, 4.5}}},
      {kWords, TLyricFill::Word, 15000, P{{0, 6}}},
      // A line without word times fills by its duration (8 characters in 10 s).
      {kWords, TLyricFill::Auto, 25000, P{{0, 4}}},
      // Bilingual: the original by its words, the translation (after "\n") by the line.
      // The last word, without an end, lasts as long as the words before it.
      {kWords, TLyricFill::Auto, 31500, P{{0, 2.5}, {4, 4 + 9 * 0.15}}},
      {kWords, TLyricFill::Auto, 33000, P{{0, 3}, {4, 4 + 9 * 0.3}}},
      // By line, the word times are passed over.
      {kWords, TLyricFill::Line, 10500, P{{0, 6 * 0.05}}},
      {kWords, TLyricFill::Off, 12000, P{}},
      // A file without word times: off unless asked for.
      {kPlain, TLyricFill::Auto, 15000, P{}},
      {kPlain, TLyricFill::Word, 15000, P{{0, 3}}},
      {kPlain, TLyricFill::Line, 12500, P{{0, 1.5}}},
      // The last line ends with the slogan, due in the track's last second.
      {kPlain, TLyricFill::Line, 40000, P{{0, 8 * 20000.0 / 39000}}},
  };
  for (const auto& Case : Cases) {
    const P Sung = SungAt(Case.Lrc, Case.Fill, Case.Ms);
    ASSERT_EQ(Sung.size(), Case.Expected.size()) << Case.Ms << " ms, fill " << int(Case.Fill);
    for (size_t K = 0; K < Sung.size(); ++K) {
      EXPECT_EQ(Sung[K].Begin, Case.Expected[K].Begin) << Case.Ms;
      EXPECT_NEAR(Sung[K].End, Case.Expected[K].End, 1e-6) << Case.Ms << " ms, line " << K;
    }
  }
}

TEST(LyricFill, OddWordTimesOffsetsAndWideCharactersStayInTheLine) {
  TLyricStore Store;
  // Word times out of order are held to the word before; a character outside the
  // basic plane counts two positions, as text layouts count it; the offset moves the fill.
  Store.LoadText("[offset:500]\n[00:10.00]<00:10.00>😀a<00:12.00>b<00:11.00>c\n[00:20.00]x\n");
  Store.SetPosition(9600);
  const TLineTiming& Timing = Store.CurrentTiming();
  ASSERT_EQ(Timing.Lines.size(), 1u);
  EXPECT_EQ(Timing.Lines[0].End, 5);
  EXPECT_EQ(Timing.Lines[0].Words, (std::vector<TFillStop>{{9500, 0}, {11500, 3}, {10500, 4}}));
  EXPECT_EQ(SungParts(Timing, TLyricFill::Word, 10500)[0].End, 1.5);
  // "b" and "c" start together at 11.5 s; "c" lasts the words' average, 1 s.
  EXPECT_EQ(SungParts(Timing, TLyricFill::Word, 11500)[0].End, 4);
  EXPECT_EQ(SungParts(Timing, TLyricFill::Word, 12000)[0].End, 4.5);
  EXPECT_EQ(FillEnd(Timing, TLyricFill::Word), 12500);
  EXPECT_EQ(FillEnd(Timing, TLyricFill::Off), kNoFillEnd);
  // The slogan never fills.
  Store.LoadText("");
  Store.AddSlogan(0);
  Store.SetPosition(0);
  EXPECT_TRUE(Store.CurrentTiming().Lines.empty());
}

}  // namespace
}  // namespace vemro
