// The real vemro on an X server of the test's own, its lyrics window and control bar
// seen as the window system sees them and driven with xdotool as a user would.

#include "MainFixtures.h"
#include "PlayerProcess.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <signal.h>
#include <sys/wait.h>

namespace vemro {
namespace {

using namespace std::chrono_literals;
using test::TBox;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
constexpr int kWorkAreaBottom = 984;  // a 40 px panel at the bottom
constexpr int kStripWidth = 305;
const TBox kDefaultPlace{25, kWorkAreaBottom - 92, kScreenWidth - 50, 92};

class DesktopLyricsEndToEnd : public ::testing::Test {
protected:
  // A panel reserves the bottom of the screen.
  void SetUp() override { SetWorkAreaBottom(kWorkAreaBottom); }
  void SetWorkAreaBottom(int Bottom) {
    const uint32_t WorkArea[] = {0, 0, kScreenWidth, static_cast<uint32_t>(Bottom)};
    xcb_intern_atom_reply_t* Atom = xcb_intern_atom_reply(
        X.Connection(), xcb_intern_atom(X.Connection(), 0, 13, "_NET_WORKAREA"), nullptr);
    xcb_change_property(X.Connection(), XCB_PROP_MODE_REPLACE, X.Root(), Atom->atom,
                        XCB_ATOM_CARDINAL, 32, 4, WorkArea);
    std::free(Atom);
    xcb_flush(X.Connection());
  }
  void TearDown() override {
    if (FPlayer > 0) test::TPlayerHome::Terminate(FPlayer);
  }
  void StartPlayer() {
    FPlayer = Home.Spawn({}, "", {"DISPLAY=" + X.Display(), "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(Home.WaitServed());
    auto Found = X.FindWindow("vemro 桌面歌词");
    ASSERT_TRUE(Found) << "no lyrics window";
    Lyrics = *Found;
    Found = X.FindWindow("vemro 桌面歌词操作");
    ASSERT_TRUE(Found) << "no control bar";
    Bar = *Found;
    ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Lyrics); }, 10s))
        << "the lyrics are not shown";
    // No window manager runs: the lyrics themselves stay above the main window, which maps
    // later.
    const auto Main = X.FindWindow("vemro");
    ASSERT_TRUE(Main && test::WaitUntil([&] { return X.Viewable(*Main); }, 10s))
        << "no main window";
    ASSERT_TRUE(test::WaitUntil([&] { return StackedAbove(Lyrics, *Main); }, 5s))
        << "the main window covers the lyrics";
  }
  // The child of the root that holds Window: itself, or a window manager's frame around it.
  xcb_window_t TopLevelOf(xcb_window_t Window) const {
    for (;;) {
      xcb_query_tree_reply_t* Tree =
          xcb_query_tree_reply(X.Connection(), xcb_query_tree(X.Connection(), Window), nullptr);
      if (!Tree) return Window;
      const xcb_window_t Parent = Tree->parent;
      std::free(Tree);
      if (Parent == X.Root() || Parent == XCB_WINDOW_NONE) return Window;
      Window = Parent;
    }
  }
  // Whether Upper is higher in the stacking order than Lower.
  bool StackedAbove(xcb_window_t Upper, xcb_window_t Lower) const {
    xcb_query_tree_reply_t* Tree =
        xcb_query_tree_reply(X.Connection(), xcb_query_tree(X.Connection(), X.Root()), nullptr);
    if (!Tree) return false;
    const xcb_window_t* Children = xcb_query_tree_children(Tree);  // bottom first
    const int Count = xcb_query_tree_children_length(Tree);
    const auto UpperAt = std::find(Children, Children + Count, TopLevelOf(Upper));
    const auto LowerAt = std::find(Children, Children + Count, TopLevelOf(Lower));
    const bool Above = UpperAt != Children + Count && LowerAt < UpperAt;
    std::free(Tree);
    return Above;
  }
  int StopPlayer() {
    const int Code = test::TPlayerHome::Terminate(FPlayer);
    FPlayer = 0;
    return Code;
  }
  void Pointer(const std::string& Actions) { ASSERT_EQ(X.Run("xdotool " + Actions), 0) << Actions; }
  // A point on a letter: the middle of the widest piece of the input shape, on the screen.
  std::pair<int, int> OnALetter() {
    const std::vector<TBox> Shape = X.InputShape(Lyrics);
    EXPECT_FALSE(Shape.empty());
    if (Shape.empty()) return {};
    const TBox Widest = *std::max_element(
        Shape.begin(), Shape.end(),
        [](const TBox& A, const TBox& B) { return A.Width * A.Height < B.Width * B.Height; });
    const TBox Window = X.Geometry(Lyrics);
    return {Window.X + Widest.X + Widest.Width / 2, Window.Y + Widest.Y + Widest.Height / 2};
  }
  void HoverTheLetters() {
    const auto [Px, Py] = OnALetter();
    Pointer("mousemove " + std::to_string(Px) + " " + std::to_string(Py) + " mousemove " +
            std::to_string(Px + 1) + " " + std::to_string(Py));
  }
  // A point on the bar's black strip between its buttons, on the screen.
  std::pair<int, int> OnTheStrip() {
    const TBox B = X.Geometry(Bar);
    return {B.X + (B.Width - kStripWidth) / 2 + 150, B.Y + 27};
  }
  // Drags the bar's strip by Dx, Dy with the left button, as a user moves the lyrics.
  void DragTheStrip(int Dx, int Dy) {
    HoverTheLetters();
    ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
    const TBox Before = X.Geometry(Lyrics);
    const auto [Sx, Sy] = OnTheStrip();
    auto At = [](int Px, int Py) { return std::to_string(Px) + " " + std::to_string(Py); };
    Pointer("mousemove " + At(Sx, Sy) + " mousedown 1 mousemove " + At(Sx + Dx / 2, Sy + Dy / 2) +
            " mousemove " + At(Sx + Dx, Sy + Dy) + " mouseup 1");
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          return X.Geometry(Lyrics) ==
                 TBox{Before.X + Dx, Before.Y + Dy, Before.Width, Before.Height};
        },
        3s));
  }
  std::string Config() const { return test::ReadFileBytes(Home.DataFolder() + "Vemro.xml"); }

  test::TXServer X{kScreenWidth, kScreenHeight};
  test::TPlayerHome Home;
  pid_t FPlayer = 0;
  xcb_window_t Lyrics = 0, Bar = 0;
};

TEST_F(DesktopLyricsEndToEnd, TheLineLiesOnTheWorkAreaAndOnlyItsLettersTakeTheMouse) {
  StartPlayer();
  const TBox Window = X.Geometry(Lyrics);
  EXPECT_EQ(Window, kDefaultPlace);

  // The input shape is the slogan's letters: a small share of the window, centred in it.
  const std::vector<TBox> Shape = X.InputShape(Lyrics);
  ASSERT_FALSE(Shape.empty());
  long Area = 0;
  TBox Bounds = Shape.front();
  for (const TBox& R : Shape) {
    Area += long(R.Width) * R.Height;
    const int Right = std::max(Bounds.Right(), R.Right()),
              Bottom = std::max(Bounds.Bottom(), R.Bottom());
    Bounds.X = std::min(Bounds.X, R.X);
    Bounds.Y = std::min(Bounds.Y, R.Y);
    Bounds.Width = Right - Bounds.X;
    Bounds.Height = Bottom - Bounds.Y;
  }
  EXPECT_LT(Area, long(Window.Width) * Window.Height / 8);
  EXPECT_GT(Area, 1000);
  EXPECT_LE(std::abs(Bounds.X - (Window.Width - Bounds.Right())), 4);
  EXPECT_GE(Bounds.Y, 3);

  EXPECT_EQ(
      X.Run("xprop -id " + std::to_string(Lyrics) +
            " _NET_WM_STATE | grep _NET_WM_STATE_SKIP_TASKBAR | grep -q _NET_WM_STATE_SKIP_PAGER"),
      0);
}

long AreaOf(const std::vector<TBox>& Boxes) {
  return std::accumulate(Boxes.begin(), Boxes.end(), 0L,
                         [](long Sum, const TBox& B) { return Sum + long(B.Width) * B.Height; });
}

TEST_F(DesktopLyricsEndToEnd, WithoutACompositorOnlyTheInkIsShownUntilOneStarts) {
  StartPlayer();
  const TBox Window = X.Geometry(Lyrics);
  const TBox Whole{0, 0, Window.Width, Window.Height};
  const long WindowArea = long(Window.Width) * Window.Height;
  EXPECT_TRUE(test::WaitUntil([&] { return AreaOf(X.BoundingShape(Lyrics)) > 1000; }, 2s));
  EXPECT_LE(AreaOf(X.BoundingShape(Lyrics)), WindowArea * 30 / 100);
  // The bar shows its black strip and nothing of its transparent part.
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const TBox BarWindow = X.Geometry(Bar);
  EXPECT_EQ(X.BoundingShape(Bar),
            (std::vector<TBox>{{(BarWindow.Width - kStripWidth) / 2, 10, kStripWidth, 35}}));

  const pid_t Compositor = X.Start("xcompmgr", Home.DataFolder() + "xcompmgr.log");
  ASSERT_GT(Compositor, 0);
  EXPECT_TRUE(
      test::WaitUntil([&] { return X.BoundingShape(Lyrics) == std::vector<TBox>{Whole}; }, 2s))
      << "the lyrics window is still cut to its letters with a compositor";
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        return X.BoundingShape(Bar) == std::vector<TBox>{{0, 0, BarWindow.Width, BarWindow.Height}};
      },
      2s));

  kill(Compositor, SIGTERM);
  waitpid(Compositor, nullptr, 0);
  EXPECT_TRUE(
      test::WaitUntil([&] { return AreaOf(X.BoundingShape(Lyrics)) <= WindowArea * 30 / 100; }, 2s))
      << "the compositor stopped, the lyrics window still covers the desktop";
}

// The rows of Area on the screen with anything but the black desktop in them, as runs.
std::vector<std::pair<int, int>> LitRows(const test::TXServer& X, const TBox& Area) {
  const std::vector<uint32_t> Pixels = X.ScreenPixels(Area);
  std::vector<std::pair<int, int>> Bands;
  bool Inside = false;
  for (int Y = 0; Y < Area.Height && !Pixels.empty(); ++Y) {
    const auto Row = Pixels.begin() + long(Y) * Area.Width;
    const bool Lit = std::any_of(Row, Row + Area.Width, [](uint32_t P) { return P != 0; });
    if (Lit && !Inside) Bands.emplace_back(Y, Y);
    if (Lit) Bands.back().second = Y;
    Inside = Lit;
  }
  return Bands;
}

// On a screen where the main window reaches down over the lyrics' place, as on a laptop.
TEST(DesktopLyricsSmallScreenEndToEnd, BothLinesOfABilingualTimeAreSeenWholeOverTheMainWindow) {
  test::TXServer X{1280, 800};
  test::TPlayerHome Home;
  const std::string Song = Home.Home().Write("songs/story.wav", test::WavBytes(30));
  Home.Home().Write("songs/story.lrc",
                    "[00:00.00]故事的小黄花\n[00:00.00]The little yellow flower of the story\n"
                    "[00:25.00]从出生那年就飘着\n");
  const pid_t Player = Home.Spawn({Song}, "", {"DISPLAY=" + X.Display(), "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(Home.WaitServed());
  const auto Lyrics = X.FindWindow("vemro 桌面歌词");
  const auto Main = X.FindWindow("vemro");
  ASSERT_TRUE(Lyrics && Main);
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(*Main); }, 10s));
  const TBox Window = X.Geometry(*Lyrics);
  ASSERT_GT(X.Geometry(*Main).Bottom(), Window.Y + Window.Height / 2);
  // Both lines, whole: the upper one clear of the top edge, the lower one of the bottom.
  std::vector<std::pair<int, int>> Bands;
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        Bands = LitRows(X, Window);
        return Bands.size() == 2 && Bands[0].first > 0 && Bands[1].second < Window.Height - 1;
      },
      10s));
  EXPECT_EQ(test::TPlayerHome::Terminate(Player), 0);
  ASSERT_EQ(Bands.size(), 2u) << "lines seen: " << Bands.size();
  // The translation, below, is the smaller.
  EXPECT_LT(Bands[1].second - Bands[1].first, Bands[0].second - Bands[0].first);
}

TEST_F(DesktopLyricsEndToEnd, PointingAtTheLettersBringsTheBarWhichGoesAfterThePointerLeft) {
  StartPlayer();
  EXPECT_FALSE(X.Viewable(Bar));
  HoverTheLetters();
  EXPECT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 1s)) << "no bar within a second";
  const TBox B = X.Geometry(Bar), L = X.Geometry(Lyrics);
  EXPECT_EQ(B, (TBox{L.X, L.Y - 59, L.Width, L.Height + 34}));

  Pointer("mousemove 5 5");
  const auto Left = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::WaitUntil([&] { return !X.Viewable(Bar); }, 5s));
  const auto Gone = std::chrono::steady_clock::now() - Left;
  EXPECT_LE(Gone, 3s + 500ms);  // the bar goes 1 to 3 s after the last move
  EXPECT_TRUE(X.Viewable(Lyrics));
}

TEST_F(DesktopLyricsEndToEnd, DraggingTheBarMovesBothWindowsByTheSameAmount) {
  StartPlayer();
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const TBox Bar0 = X.Geometry(Bar), Lyrics0 = X.Geometry(Lyrics);
  auto [Sx, Sy] = OnTheStrip();
  auto At = [](int Px, int Py) { return std::to_string(Px) + " " + std::to_string(Py); };

  // A right-button drag starts nothing; the left-button drag after it moves by its own amount.
  Pointer("mousemove " + At(Sx, Sy) + " mousedown 3 mousemove " + At(Sx + 30, Sy - 20) +
          " mousemove " + At(Sx + 60, Sy - 40) + " mouseup 3 mousemove " + At(Sx, Sy) +
          " mousedown 1 mousemove " + At(Sx - 20, Sy - 50) + " mousemove " + At(Sx - 40, Sy - 100) +
          " mouseup 1");
  ASSERT_TRUE(test::WaitUntil([&] { return X.Geometry(Lyrics).X == Lyrics0.X - 40; }, 3s));
  const TBox Bar1 = X.Geometry(Bar), Lyrics1 = X.Geometry(Lyrics);
  EXPECT_EQ(Bar1, (TBox{Bar0.X - 40, Bar0.Y - 100, Bar0.Width, Bar0.Height}));
  EXPECT_EQ(Lyrics1, (TBox{Lyrics0.X - 40, Lyrics0.Y - 100, Lyrics0.Width, Lyrics0.Height}));

  // The letters below the strip drag as well: where no compositor shows the bar's
  // transparent surface over them, by themselves.
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const auto [Lx, Ly] = OnALetter();
  Pointer("mousemove " + At(Lx, Ly) + " mousedown 1 mousemove " + At(Lx + 20, Ly + 10) +
          " mousemove " + At(Lx + 40, Ly + 20) + " mouseup 1");
  ASSERT_TRUE(test::WaitUntil([&] { return X.Geometry(Bar).X == Bar1.X + 40; }, 3s));
  EXPECT_EQ(X.Geometry(Bar).Y, Bar1.Y + 20);
  EXPECT_EQ(X.Geometry(Lyrics),
            (TBox{Lyrics1.X + 40, Lyrics1.Y + 20, Lyrics1.Width, Lyrics1.Height}));
}

TEST_F(DesktopLyricsEndToEnd, CloseHidesBothAndTheSettingSaysSoAfterExit) {
  StartPlayer();
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const TBox B = X.Geometry(Bar);
  const int CloseX = B.X + (B.Width - kStripWidth) / 2 + 267 + 16, CloseY = B.Y + 10 + 6 + 11;
  Pointer("mousemove " + std::to_string(CloseX) + " " + std::to_string(CloseY) + " click 1");
  EXPECT_TRUE(test::WaitUntil([&] { return !X.Viewable(Bar) && !X.Viewable(Lyrics); }, 3s));
  EXPECT_EQ(StopPlayer(), 0);
  const std::string Config = test::ReadFileBytes(Home.DataFolder() + "Vemro.xml");
  EXPECT_NE(Config.find("<DESKTOPLRC SHOW=\"0\"/>"), std::string::npos) << Config;
}

TEST_F(DesktopLyricsEndToEnd, ALargerTextGrowsBothWindowsUpwardsAndIsKeptAfterARestart) {
  StartPlayer();
  const TBox Before = X.Geometry(Lyrics);
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const TBox B = X.Geometry(Bar);
  const int LargerX = B.X + (B.Width - kStripWidth) / 2 + 104 + 16, LargerY = B.Y + 10 + 6 + 11;
  Pointer("mousemove " + std::to_string(LargerX) + " " + std::to_string(LargerY) + " click 1");
  const int Height = 105;  // 92 px grown from 28 to 32 px
  EXPECT_TRUE(test::WaitUntil([&] { return X.Geometry(Lyrics).Height == Height; }, 3s));
  const TBox After = X.Geometry(Lyrics);
  EXPECT_EQ(After, (TBox{Before.X, Before.Bottom() - Height, Before.Width, Height}));
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        return X.Geometry(Bar) == TBox{After.X, After.Y - 59, After.Width, After.Height + 34};
      },
      2s));
  EXPECT_EQ(StopPlayer(), 0);
  StartPlayer();
  EXPECT_EQ(X.Geometry(Lyrics), After);
}

TEST_F(DesktopLyricsEndToEnd, ADraggedWindowComesBackThereUnlessThatPlaceIsOffEveryScreen) {
  StartPlayer();
  DragTheStrip(-20, -400);
  const TBox Dragged = X.Geometry(Lyrics);
  EXPECT_EQ(StopPlayer(), 0);
  std::string Saved = Config();
  const std::string Place = "<LYRICSPLACE Screens=\"";
  const size_t Entry = Saved.find(Place);
  ASSERT_NE(Entry, std::string::npos) << Saved;
  EXPECT_NE(Saved.find("X=\"5\" Bottom=\"" + std::to_string(Dragged.Bottom()) + "\"/>", Entry),
            std::string::npos)
      << Saved;

  StartPlayer();
  EXPECT_EQ(X.Geometry(Lyrics), Dragged);
  EXPECT_EQ(StopPlayer(), 0);

  // Below every screen: the place of old.
  Saved = Config();
  const size_t Bottom = Saved.find("Bottom=\"", Saved.find(Place)) + 8;
  Saved.replace(Bottom, Saved.find('"', Bottom) - Bottom, "5000");
  Home.Home().Write("Documents/vemro/Vemro.xml", Saved);
  StartPlayer();
  EXPECT_EQ(X.Geometry(Lyrics), kDefaultPlace);
}

TEST_F(DesktopLyricsEndToEnd, WhenTheScreensChangeTheLyricsGoWhereAStartOnThemWouldPutThem) {
  StartPlayer();
  DragTheStrip(-20, -400);
  const TBox Dragged = X.Geometry(Lyrics);
  const auto PlacedAt = [&](const TBox& Box) {
    return test::WaitUntil([&] { return X.Geometry(Lyrics) == Box; }, 5s);
  };
  // A monitor plugged in, made the primary one: this layout has no place of its own. (The
  // desktop's one work area says nothing of each of several monitors: Qt takes them whole.)
  ASSERT_EQ(X.Run("xrandr --setmonitor '*SIDE' 640/100x1024/100+640+0 none"), 0);
  EXPECT_TRUE(PlacedAt({640 + 25, kScreenHeight - 92, 640 - 50, 92}));
  // Unplugged: the place dragged to on the screen alone.
  ASSERT_EQ(X.Run("xrandr --delmonitor SIDE"), 0);
  EXPECT_TRUE(PlacedAt(Dragged));
  // A panel grown over that place.
  SetWorkAreaBottom(Dragged.Y + 20);
  const TBox Placed{25, Dragged.Y + 20 - 92, kScreenWidth - 50, 92};
  EXPECT_TRUE(PlacedAt(Placed));
  // The bar comes up over the lyrics where they are now.
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const TBox Above{Placed.X, Placed.Y - 59, Placed.Width, Placed.Height + 34};
  EXPECT_TRUE(test::WaitUntil([&] { return X.Geometry(Bar) == Above; }, 2s))
      << X.Geometry(Bar).X << "," << X.Geometry(Bar).Y;
  EXPECT_EQ(StopPlayer(), 0);
  // What the player moved is not taken for a place the user chose.
  SetWorkAreaBottom(kWorkAreaBottom);
  StartPlayer();
  EXPECT_EQ(X.Geometry(Lyrics), Dragged);
}

TEST_F(DesktopLyricsEndToEnd, TheMenusResetPutsTheWindowBackAndForgetsItsPlace) {
  StartPlayer();
  DragTheStrip(40, -600);  // clear of the main window's menu button
  const auto Main = X.WaitWindowNamed("Vemro4");
  ASSERT_TRUE(Main);
  const QRect MainWindow = X.WindowGeometry(*Main);
  Pointer("mousemove 5 5");
  ASSERT_TRUE(test::WaitUntil([&] { return !X.Viewable(Bar); }, 5s));
  // The menu button of the player panel, then the fifth entry from the menu's end.
  X.Click(MainWindow.topLeft() + QPoint(314 + 327 + 10, 515 + 3 + 10));
  ASSERT_TRUE(X.WaitWindowCount("vemro", 3));  // the main window, the lyrics and the menu
  Pointer("key Up Up Up Up Up Return");
  EXPECT_TRUE(test::WaitUntil([&] { return X.Geometry(Lyrics) == kDefaultPlace; }, 3s))
      << X.Geometry(Lyrics).X << "," << X.Geometry(Lyrics).Y;
  EXPECT_EQ(StopPlayer(), 0);
  EXPECT_EQ(Config().find("LYRICSPLACE"), std::string::npos) << Config();
  StartPlayer();
  EXPECT_EQ(X.Geometry(Lyrics), kDefaultPlace);
}

TEST_F(DesktopLyricsEndToEnd, UnderOpenboxTheLyricsStayUndecoratedAboveOffTheTaskbarAndInPlace) {
  const pid_t Openbox = X.Start("openbox", Home.Home().File("openbox.log"));
  ASSERT_GT(Openbox, 0);
  ASSERT_TRUE(test::WaitUntil(
      [&] { return X.Run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'") == 0; },
      10s));
  StartPlayer();
  // Framed without decorations: the frame is the window's own size.
  auto Tree = xcb_query_tree_reply(X.Connection(), xcb_query_tree(X.Connection(), Lyrics), nullptr);
  ASSERT_TRUE(Tree);
  const xcb_window_t Frame = Tree->parent;
  std::free(Tree);
  EXPECT_NE(Frame, X.Root());
  const TBox Placed = X.Geometry(Lyrics);
  EXPECT_EQ(X.Geometry(Frame), Placed);
  EXPECT_EQ(X.Run("xprop -id " + std::to_string(Lyrics) +
                  " _NET_WM_STATE | grep _NET_WM_STATE_ABOVE | grep -q _NET_WM_STATE_SKIP_TASKBAR"),
            0);

  DragTheStrip(-20, -400);
  const TBox Dragged = X.Geometry(Lyrics);
  EXPECT_EQ(StopPlayer(), 0);
  StartPlayer();
  EXPECT_TRUE(test::WaitUntil([&] { return X.Geometry(Lyrics) == Dragged; }, 3s));
  kill(Openbox, SIGTERM);
  waitpid(Openbox, nullptr, 0);
}

TEST_F(DesktopLyricsEndToEnd, LockedTheLettersLetEverythingThroughAfterARestartToo) {
  StartPlayer();
  const auto [Lx, Ly] = OnALetter();
  HoverTheLetters();
  ASSERT_TRUE(test::WaitUntil([&] { return X.Viewable(Bar); }, 2s));
  const TBox B = X.Geometry(Bar);
  const int LockX = B.X + (B.Width - kStripWidth) / 2 + 197 + 16, LockY = B.Y + 10 + 6 + 11;
  Pointer("mousemove " + std::to_string(LockX) + " " + std::to_string(LockY) + " click 1");
  EXPECT_TRUE(test::WaitUntil([&] { return !X.Viewable(Bar); }, 3s));
  EXPECT_TRUE(test::WaitUntil([&] { return X.InputShape(Lyrics).empty(); }, 2s));
  EXPECT_TRUE(X.Viewable(Lyrics));

  // A letter under the pointer is no longer the lyrics' window: nothing there brings the bar.
  Pointer("mousemove " + std::to_string(Lx) + " " + std::to_string(Ly) + " mousemove " +
          std::to_string(Lx + 1) + " " + std::to_string(Ly));
  EXPECT_NE(X.WindowUnderPointer(), Lyrics);
  EXPECT_EQ(StopPlayer(), 0);
  const std::string Config = test::ReadFileBytes(Home.DataFolder() + "Vemro.xml");
  EXPECT_NE(Config.find("<LYRICSLOCK Value=\"1\"/>"), std::string::npos) << Config;

  StartPlayer();
  EXPECT_TRUE(test::WaitUntil([&] { return X.InputShape(Lyrics).empty(); }, 2s));
  EXPECT_FALSE(X.Viewable(Bar));
}

TEST_F(DesktopLyricsEndToEnd, AClickBetweenTheLettersReachesTheWindowBelow) {
  // A window of another program under the lyrics, listening for clicks.
  xcb_connection_t* C = X.Connection();
  const xcb_window_t Below = xcb_generate_id(C);
  const uint32_t Events = XCB_EVENT_MASK_BUTTON_PRESS;
  xcb_create_window(C, XCB_COPY_FROM_PARENT, Below, X.Root(), 0, kWorkAreaBottom - 300,
                    kScreenWidth, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_EVENT_MASK, &Events);
  xcb_map_window(C, Below);
  xcb_flush(C);
  StartPlayer();
  const TBox Window = X.Geometry(Lyrics);
  const std::vector<TBox> Shape = X.InputShape(Lyrics);

  // The middle of a gap in the band of the shape with the most pieces.
  std::vector<TBox> Row;
  for (const TBox& Band : Shape) {
    std::vector<TBox> Pieces;
    for (const TBox& R : Shape)
      if (R.Y == Band.Y) Pieces.push_back(R);
    if (Pieces.size() > Row.size()) Row = Pieces;
  }
  ASSERT_GE(Row.size(), 2u);
  std::sort(Row.begin(), Row.end(), [](const TBox& A, const TBox& B) { return A.X < B.X; });
  const int GapX = Window.X + (Row[0].Right() + Row[1].X) / 2, GapY = Window.Y + Row[0].Y;
  ASSERT_LT(Row[0].Right(), Row[1].X);

  // The main window starts under the lyrics too; its shape narrows to the panels once
  // they are laid out, which may come after the lyrics window's.
  Pointer("mousemove " + std::to_string(GapX) + " " + std::to_string(GapY));
  EXPECT_TRUE(test::WaitUntil([&] { return X.WindowUnderPointer() == Below; }, 3s));
  Pointer("click 1");
  bool Clicked = test::WaitUntil(
      [&] {
        while (xcb_generic_event_t* Event = xcb_poll_for_event(C)) {
          const bool Press = (Event->response_type & 0x7f) == XCB_BUTTON_PRESS &&
                             reinterpret_cast<xcb_button_press_event_t*>(Event)->event == Below;
          std::free(Event);
          if (Press) return true;
        }
        return false;
      },
      3s);
  EXPECT_TRUE(Clicked) << "the click between the letters did not reach the window below";

  // A letter takes the pointer itself; the bar it brings may come over it at once.
  const auto [Lx, Ly] = OnALetter();
  Pointer("mousemove " + std::to_string(Lx) + " " + std::to_string(Ly));
  xcb_window_t Under = 0;
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        Under = X.WindowUnderPointer();
        return Under == Lyrics || Under == Bar;
      },
      2s))
      << "under the pointer: " << Under << ", below: " << Below
      << ", main window: " << X.FindWindow("vemro").value_or(0);
}

}  // namespace
}  // namespace vemro
