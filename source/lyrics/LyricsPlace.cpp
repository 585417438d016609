/*
 * Computes where the desktop lyrics window goes from geometry alone. The connected screens give a
 * layout key. A place remembered under that key is used while its box stays within a screen's work
 * area; otherwise a default box along the bottom of the first screen is used. The remembered list
 * is kept newest first and capped.
 */
#include "lyrics/LyricsPlace.h"

#include <algorithm>

namespace vemro {
namespace {

constexpr int32_t kSideMargin = 25;

std::string Described(const TScreenArea& Screen) {
  const TBox& G = Screen.Geometry;
  return Screen.Name + " " + std::to_string(G.Width) + "x" + std::to_string(G.Height) + "+" +
         std::to_string(G.X) + "+" + std::to_string(G.Y);
}

}  // namespace

std::string ScreenLayoutKey(std::span<const TScreenArea> Screens) {
  std::vector<std::string> Parts;
  for (const TScreenArea& Screen : Screens) Parts.push_back(Described(Screen));
  // Sorting makes the key independent of the order the screens come in.
  std::sort(Parts.begin(), Parts.end());
  std::string Key;
  for (const std::string& Part : Parts) Key += (Key.empty() ? "" : ";") + Part;
  return Key;
}

TBox DefaultLyricsBox(const TScreenArea& Primary, int32_t Height) {
  const TBox& Whole = Primary.Geometry;
  // The panel height is how far the work area ends above the screen's bottom. For example, a
  // 1080-high screen whose work area ends at 1040 puts a 100-high box at Y 940.
  const int32_t PanelHeight = Whole.Bottom() - Primary.WorkArea.Bottom();
  return {Whole.X + kSideMargin, Whole.Bottom() - Height - PanelHeight,
          Whole.Width - 2 * kSideMargin, Height};
}

bool LyricsBoxOnScreen(const TBox& Box, std::span<const TScreenArea> Screens) {
  // Computed in 64 bits so that X*2 + Width cannot overflow.
  const int64_t Middle = (int64_t{Box.X} * 2 + Box.Width) / 2;
  return std::any_of(Screens.begin(), Screens.end(), [&](const TScreenArea& Screen) {
    const TBox& Work = Screen.WorkArea;
    return Box.Y >= Work.Y && Box.Bottom() <= Work.Bottom() && Middle >= Work.X &&
           Middle < Work.Right();
  });
}

TBox ChooseLyricsBox(const std::vector<TLyricsPlace>& Remembered,
                     std::span<const TScreenArea> Screens, int32_t Width, int32_t Height) {
  if (Screens.empty()) return {0, 0, Width, Height};
  const std::string Layout = ScreenLayoutKey(Screens);
  for (const TLyricsPlace& Place : Remembered) {
    if (Place.Screens != Layout) continue;
    // The remembered bottom edge is kept, and the top follows the current Height.
    const TBox Box{Place.X, Place.Bottom - Height, Width, Height};
    if (LyricsBoxOnScreen(Box, Screens)) return Box;
  }
  TBox Default = DefaultLyricsBox(Screens.front(), Height);
  Default.Width = Width;
  return Default;
}

void RememberLyricsPlace(std::vector<TLyricsPlace>& Remembered, const TLyricsPlace& Place) {
  ForgetLyricsPlace(Remembered, Place.Screens);
  Remembered.insert(Remembered.begin(), Place);
  // Place was inserted at the front, so the resize drops the places used longest ago.
  if (Remembered.size() > kRememberedLyricsPlaces) Remembered.resize(kRememberedLyricsPlaces);
}

bool ForgetLyricsPlace(std::vector<TLyricsPlace>& Remembered, const std::string& Screens) {
  return std::erase_if(Remembered,
                       [&](const TLyricsPlace& Place) { return Place.Screens == Screens; }) > 0;
}

}  // namespace vemro
