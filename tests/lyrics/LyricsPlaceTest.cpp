/*
 * Tests where the lyrics box goes on a set of screens. ScreenLayoutKey names a layout,
 * DefaultLyricsBox places the box at the bottom of a screen's work area, and ChooseLyricsBox takes
 * a remembered place only on its own layout and only while the box stays on a screen.
 * RememberLyricsPlace and ForgetLyricsPlace keep one place per layout in a bounded list, newest
 * first.
 */
#include "lyrics/LyricsPlace.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vemro {

// Lets the test framework print a box in failure messages as WxH+X+Y. It sits in the box's
// namespace so argument-dependent lookup finds it.
void PrintTo(const TBox& Box, std::ostream* Out) {
  *Out << Box.Width << "x" << Box.Height << "+" << Box.X << "+" << Box.Y;
}

namespace {

// A 1920 x 1080 screen with a 40 px panel along its bottom, and a 1280 x 1024 one to its
// right with a 30 px panel along its top.
const TScreenArea kLaptop{"eDP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
const TScreenArea kSide{"HDMI-1", {1920, 0, 1280, 1024}, {1920, 30, 1280, 994}};

TEST(LyricsPlaceTest, TheLayoutKeyNamesEveryScreenInNameOrder) {
  const TScreenArea Both[] = {kLaptop, kSide}, Swapped[] = {kSide, kLaptop};
  // Each screen becomes "name WxH+X+Y", sorted by name and joined by ";", so the order the screens
  // come in does not change the key.
  EXPECT_EQ(ScreenLayoutKey(Both), "HDMI-1 1280x1024+1920+0;eDP-1 1920x1080+0+0");
  EXPECT_EQ(ScreenLayoutKey(Swapped), ScreenLayoutKey(Both));
  TScreenArea Moved = kSide;
  Moved.Geometry.X = -1280;
  const TScreenArea Other[] = {kLaptop, Moved};
  EXPECT_NE(ScreenLayoutKey(Other), ScreenLayoutKey(Both));
  const TScreenArea One[] = {kLaptop};
  EXPECT_EQ(ScreenLayoutKey(One), "eDP-1 1920x1080+0+0");
}

TEST(LyricsPlaceTest, TheDefaultPlaceSitsOnThePanelOfThePrimaryScreen) {
  // The box is inset 25 px on each side: 1920 - 50 = 1870 wide, with its bottom on the work area's
  // bottom, 1040 - 92 = 948. The side screen gives X 1945, width 1230 and Y 30 + 994 - 92 = 932.
  EXPECT_EQ(DefaultLyricsBox(kLaptop, 92), (TBox{25, 948, 1870, 92}));
  EXPECT_EQ(DefaultLyricsBox(kSide, 92), (TBox{1945, 932, 1230, 92}));  // no bottom panel
}

TEST(LyricsPlaceTest, ARememberedPlaceIsTakenOnlyOnItsLayoutAndWhileOnAScreen) {
  const TScreenArea Both[] = {kLaptop, kSide};
  const TScreenArea LaptopOnly[] = {kLaptop};
  const std::string BothKey = ScreenLayoutKey(Both);
  const TBox Default{25, 948, 1870, 92};
  struct {
    const char* Case;
    TLyricsPlace Place;
    std::span<const TScreenArea> Screens;
    TBox Expected;
  } const Cases[] = {
      {"top of the laptop", {BothKey, 25, 92}, Both, {25, 0, 1870, 92}},
      {"on the side screen", {BothKey, 1500, 600}, Both, {1500, 508, 1870, 92}},
      {"half off the left edge", {BothKey, -900, 500}, Both, {-900, 408, 1870, 92}},
      {"middle off the left edge", {BothKey, -1000, 500}, Both, Default},
      {"over the laptop's panel", {BothKey, 25, 1050}, Both, Default},
      {"above the side screen's panel", {BothKey, 2000, 100}, Both, Default},
      {"below every screen", {BothKey, 25, 5000}, Both, Default},
      {"another layout's place", {"eDP-1 1920x1080+0+0", 25, 92}, Both, Default},
      {"its layout while that one is connected",
       {"eDP-1 1920x1080+0+0", 25, 92},
       LaptopOnly,
       {25, 0, 1870, 92}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ChooseLyricsBox({Case.Place}, Case.Screens, 1870, 92), Case.Expected) << Case.Case;
  EXPECT_EQ(ChooseLyricsBox({}, Both, 1870, 92), Default);
  // Kept by its bottom edge, as a change of the text size keeps it.
  EXPECT_EQ(ChooseLyricsBox({{BothKey, 25, 200}}, Both, 1870, 184), (TBox{25, 16, 1870, 184}));
  EXPECT_EQ(ChooseLyricsBox({{BothKey, 25, 150}}, Both, 1870, 184), (TBox{25, 856, 1870, 184}));
  EXPECT_EQ(ChooseLyricsBox({{BothKey, 25, 150}}, {}, 1870, 92), (TBox{0, 0, 1870, 92}));
}

TEST(LyricsPlaceTest, EachLayoutKeepsItsLatestPlaceAndTheOldestGoBeyondTheLimit) {
  std::vector<TLyricsPlace> Places;
  RememberLyricsPlace(Places, {"A", 1, 2});
  RememberLyricsPlace(Places, {"B", 3, 4});
  RememberLyricsPlace(Places, {"A", 5, 6});
  // Remembering "A" again replaces its earlier place and moves it to the front.
  EXPECT_EQ(Places, (std::vector<TLyricsPlace>{{"A", 5, 6}, {"B", 3, 4}}));
  EXPECT_TRUE(ForgetLyricsPlace(Places, "A"));
  EXPECT_FALSE(ForgetLyricsPlace(Places, "A"));
  EXPECT_EQ(Places, (std::vector<TLyricsPlace>{{"B", 3, 4}}));
  for (int K = 0; K < 20; ++K) RememberLyricsPlace(Places, {"L" + std::to_string(K), K, K});
  ASSERT_EQ(Places.size(), kRememberedLyricsPlaces);
  EXPECT_EQ(Places.front().Screens, "L19");
  // Newest first, L19 down to L12 remain, so with this limit "B" and L0 to L11 are dropped.
  EXPECT_EQ(Places.back().Screens, "L12");
}

}  // namespace
}  // namespace vemro
