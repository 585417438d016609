#pragma once
// Where the desktop lyrics window goes: the place the user dragged it to, remembered per
// screen layout, while that place is still on a screen; else the place it has always had,
// along the bottom of the primary screen. Plain geometry, no windows: the window hands in
// its screens and size and puts itself where it is told.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemro {

struct TBox {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  int32_t Right() const { return X + Width; }  // one past the last column
  int32_t Bottom() const { return Y + Height; }
  bool operator==(const TBox&) const = default;
};

// A connected screen: its output name, its whole area and the part not taken by panels.
struct TScreenArea {
  std::string Name;
  TBox Geometry;
  TBox WorkArea;
};

// A remembered place: the layout it was made on (ScreenLayoutKey), the window's left and
// bottom edges. The bottom, since a change of the text size keeps the bottom edge.
struct TLyricsPlace {
  std::string Screens;
  int32_t X = 0;
  int32_t Bottom = 0;
  bool operator==(const TLyricsPlace&) const = default;
};

// So many layouts are remembered; the one used longest ago goes first.
inline constexpr size_t kRememberedLyricsPlaces = 8;

// The screens' names and geometries, in name order: "DP-1 1920x1080+0+0;HDMI-1 ...".
std::string ScreenLayoutKey(std::span<const TScreenArea> Screens);
// The window's place of old for a window Height high: 25 px in from both sides of the
// primary screen, its bottom edge on the top of the panel along the screen's bottom.
TBox DefaultLyricsBox(const TScreenArea& Primary, int32_t Height);
// True when Box lies on a screen: its whole height inside that screen's work area and its
// middle on it, so that the centred letters can be seen and the window reached.
bool LyricsBoxOnScreen(const TBox& Box, std::span<const TScreenArea> Screens);
// Where a window Width x Height goes on Screens (the primary one first): the place
// remembered for this layout while it is on a screen, else the default place.
TBox ChooseLyricsBox(const std::vector<TLyricsPlace>& Remembered,
                     std::span<const TScreenArea> Screens, int32_t Width, int32_t Height);
// Place becomes its layout's only entry, the most recent; the oldest beyond the limit go.
void RememberLyricsPlace(std::vector<TLyricsPlace>& Remembered, const TLyricsPlace& Place);
// Forgets the place of the layout Screens; true when there was one.
bool ForgetLyricsPlace(std::vector<TLyricsPlace>& Remembered, const std::string& Screens);

}  // namespace vemro
