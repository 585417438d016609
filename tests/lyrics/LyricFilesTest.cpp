/*
 * Tests the text helpers used to find local lyric files. They cover a percentage similarity
 * between two strings with optional fuzzy letter groups, line-ending normalisation, and two
 * lookups. FindLocalLrc searches a folder by title and artist, and FindLrcBeside looks next to an
 * audio file.
 */
#include "TempDir.h"
#include "lyrics/LyricFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

TEST(StrSimilarity, Scores) {
  struct TCase {
    const char *A, *B;
    bool Fuzzy;
    int Score;
  };
  // The expected scores follow matching positions × 100 divided by the longer length, truncated:
  // 10/11 gives 90, 2/3 gives 66 and 5/6 gives 83. Without fuzzy matching, case counts.
  const TCase Cases[] = {
      {"", "abc", true, 0},
      {"abc", "", true, 0},
      {"ab", "ba", true, 0},  // window 0 for short texts
      {"hello world", "hello worle", true, 90},
      {"kat", "cat", true, 66},
      {"ts", "ds", true, 100},
      {"ts", "ds", false, 50},
      {"abcdef", "abc", true, 50},
      {"abc", "abcdef", true, 50},
      {"ab cd", "ab cd", true, 100},
      {"ab  cd", "ab cd", true, 83},
      {"AB", "ab", true, 100},
      {"AB", "ab", false, 0},
      {"ss", "zz", true, 0},  // S matches only itself
      {"晴天", "晴天", true, 100},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(StrSimilarity(C.A, C.B, C.Fuzzy), C.Score) << C.A << " / " << C.B;
}

TEST(StrSimilarity, FuzzyGroups) {
  const std::string Groups[] = {"AE", "BP", "CZ", "DT", "FV", "GK", "IJY"};
  for (const std::string& G : Groups)
    for (char X : G)
      for (char Y : G) {
        // Y + 32 is Y's ASCII lowercase. Fuzzy matching ignores case and joins the letters of a
        // group, while exact matching needs the same byte.
        EXPECT_TRUE(CharsMatch(X, char(Y + 32), true)) << X << Y;
        EXPECT_EQ(CharsMatch(X, Y, false), X == Y);
      }
  EXPECT_FALSE(CharsMatch('A', 'B', true));
  // Bytes above ASCII get no case folding, even when they differ by 32.
  EXPECT_FALSE(CharsMatch('\xe6', '\xc6', true));
}

TEST(NormalizeLrcText, EndsEveryLineWithCrLf) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\r\n", "a\r\n"},
      {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"a\n\nb", "a\r\n\r\nb\r\n"},
      {"\n", "\r\n"},
      {std::string("a\nb\0c\nd", 7), "a\r\nb\r\n"},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(NormalizeLrcText(In), Out) << In;
  EXPECT_TRUE(IsBlankText(NormalizeLrcText(" \r\n\t\n")));
}

TEST(FindLocalLrc, TakesFirstPerfectElseLastGoodMatch) {
  test::TTempDir Dir;
  const std::string Blanks = Dir.Write("ab  cd.lrc", "x");  // 83: only the names pass takes it
  EXPECT_EQ(FindLocalLrc(Dir.Path().string(), "ab", "cd"), Blanks);
  std::string Perfect = Dir.Write("AB CD.LRC", "x");
  Dir.Write("other.txt", "x");
  std::filesystem::create_directory(Dir.File("ab cd.lrc"));  // a folder is no file
  EXPECT_EQ(FindLocalLrc(Dir.Path().string(), "ab", "cd"), Perfect);
  // A trailing slash on the folder and an uppercase key find the same file.
  EXPECT_EQ(FindLocalLrc(Dir.Path().string() + "/", "AB", "CD"), Perfect);
  // A folder that does not exist yields an empty path.
  EXPECT_EQ(FindLocalLrc(Dir.File("missing"), "ab", "cd"), "");
}

TEST(FindLocalLrc, GoodMatchesBelowPerfect) {
  test::TTempDir Dir;
  // 33 bytes against the key: one byte missing scores 96.
  const std::string Title = "abcdefghijklmnopqrstuvwxyz012345", Artist = "";
  Dir.Write(Title.substr(0, 31) + "9.lrc", "x");  // 31 of 33 → 93
  // The threshold for a good match therefore lies above 93 and at or below 96.
  EXPECT_EQ(FindLocalLrc(Dir.Path().string(), Title, Artist), "");
  std::string Good = Dir.Write(Title + ".lrc", "x");  // "..345" vs "..345 ": 32/33 = 96
  EXPECT_EQ(FindLocalLrc(Dir.Path().string(), Title, Artist), Good);
}

TEST(FindLrcBeside, SameNameExactThenAnyCase) {
  test::TTempDir Dir;
  Dir.Write("a.mp3", "");
  EXPECT_EQ(FindLrcBeside(Dir.File("a.mp3")), "");
  std::string AnyCase = Dir.Write("A.LRC", "x");
  EXPECT_EQ(FindLrcBeside(Dir.File("a.mp3")), AnyCase);
  // Once both files exist, the exact-case name wins over the any-case one.
  std::string Exact = Dir.Write("a.lrc", "x");
  EXPECT_EQ(FindLrcBeside(Dir.File("a.mp3")), Exact);
  std::string Flac = Dir.Write("Song Name.lrc", "x");
  EXPECT_EQ(FindLrcBeside(Dir.File("Song Name.flac")), Flac);
  // A URL or an empty path has no folder to look in.
  EXPECT_EQ(FindLrcBeside("http://example.invalid/a.mp3"), "");
  EXPECT_EQ(FindLrcBeside(""), "");
}

}  // namespace
}  // namespace vemro
