/*
 * Tests conversions between UTF-8 and GBK or GB18030, the detection that DecodeTextBytes uses to
 * pick a source encoding, validity checks, and UTF-8 cuts that keep characters whole. Utf8ToGbk
 * returns an empty optional for characters GBK cannot hold, while Utf8ToGb18030 encodes them and
 * GbkToUtf8 reads that output back.
 */
#include "base/TextEncoding.h"

#include <gtest/gtest.h>

namespace vemro {
namespace {

const std::string kNiHaoUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好
const std::string kNiHaoGbk = "\xC4\xE3\xBA\xC3";

TEST(TextEncoding, GbkRoundTrip) {
  EXPECT_EQ(GbkToUtf8(kNiHaoGbk), kNiHaoUtf8);
  EXPECT_EQ(Utf8ToGbk(kNiHaoUtf8), kNiHaoGbk);
  EXPECT_EQ(GbkToUtf8("abc"), "abc");
  EXPECT_EQ(Utf8ToGbk("\xE2\x82\xAC"), "\xA2\xE3");  // the euro sign, in the form GbkToUtf8 reads
  EXPECT_EQ(GbkToUtf8("\xA2\xE3"), "\xE2\x82\xAC");
}

TEST(TextEncoding, CharactersOutsideGbkAreReported) {
  EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x8E\xB5").has_value());  // 🎵
  // GbkToUtf8 also reads the GB18030 form of a character outside GBK, so the round trip gives back
  // the original bytes.
  EXPECT_EQ(GbkToUtf8(Utf8ToGb18030("\xF0\x9F\x8E\xB5")), "\xF0\x9F\x8E\xB5");
}

TEST(TextEncoding, DecodeTextBytesByWhatTheyAre) {
  // The cases show a UTF-8 mark being dropped, with invalid bytes after it replaced by U+FFFD
  // instead of triggering another encoding; UTF-16 marks in either byte order; mark-less valid
  // UTF-8 kept as it is; and anything else read as GB18030.
  struct TCase {
    std::string Bytes, Expected;
  } Cases[] = {
      {"\xEF\xBB\xBF" + kNiHaoUtf8, kNiHaoUtf8},  // UTF-8 mark dropped
      {std::string("\xEF\xBB\xBF[ti:\0\xE8", 9),
       std::string("[ti:\0\xEF\xBF\xBD", 8)},                    // and what is no UTF-8 replaced
      {std::string("\xFF\xFE\x60\x4F\x7D\x59", 6), kNiHaoUtf8},  // UTF-16LE
      {std::string("\xFE\xFF\x4F\x60\x59\x7D", 6), kNiHaoUtf8},  // UTF-16BE
      {kNiHaoUtf8 + "[00:01]", kNiHaoUtf8 + "[00:01]"},          // valid UTF-8 as it is
      {"[00:01]" + kNiHaoGbk, "[00:01]" + kNiHaoUtf8},           // else GB18030
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(DecodeTextBytes(C.Bytes), C.Expected);
}

TEST(TextEncoding, Validity) {
  EXPECT_TRUE(IsValidUtf8(kNiHaoUtf8));
  EXPECT_FALSE(IsValidUtf8(kNiHaoGbk));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8(kNiHaoUtf8.substr(0, 4)));
  EXPECT_TRUE(IsValidGbk(kNiHaoGbk));
  EXPECT_FALSE(IsValidGbk("\xC4"));  // lead byte without trail
  EXPECT_FALSE(IsValidGbk("\x80\x41"));
}

TEST(TextEncoding, CutsNeverSplitACharacter) {
  const std::string S = "a" + kNiHaoUtf8;  // 1 + 3 + 3 bytes
  // CutUtf8 limits bytes and FirstUtf8Chars limits characters: of 7 bytes, a 6-byte cut drops the
  // whole last character and a 3-byte cut leaves only "a".
  EXPECT_EQ(CutUtf8(S, 7), S);
  EXPECT_EQ(CutUtf8(S, 6), "a\xE4\xBD\xA0");
  EXPECT_EQ(CutUtf8(S, 3), "a");
  EXPECT_EQ(FirstUtf8Chars(S, 2), "a\xE4\xBD\xA0");
  EXPECT_EQ(FirstUtf8Chars(S, 10), S);
}

}  // namespace
}  // namespace vemro
