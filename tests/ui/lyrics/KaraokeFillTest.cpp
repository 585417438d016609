// The karaoke fill as pixels: the sung part in its own colour left of a boundary that
// moves with the song, from word times or the line's duration; and the window, wired to
// the real controller, moving the fill only while a song plays.

#include "LyricsUiFixture.h"
#include "lyrics/LyricStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

namespace vemro {
namespace {

using namespace std::chrono_literals;

constexpr QSize kWindow{1230, 92};
const std::string kWords =
    "[00:10.00]<00:10.00>故事<00:11.00>的<00:12.00>小黄花<00:13.50>\n"
    "[00:10.00]The little yellow flower\n"
    "[00:20.00]从出生那年就飘着\n";

// Red over blue: the sung gradient runs from orange to yellow, the unsung from blue to teal.
enum class TInk { None, Sung, Unsung };
TInk InkAt(const QImage& Image, int X, int Y) {
  const QRgb P = Image.pixel(X, Y);
  if (qAlpha(P) < 255 || std::min({qRed(P), qGreen(P), qBlue(P)}) > 200) return TInk::None;
  return qRed(P) > qBlue(P) + 60 ? TInk::Sung : qBlue(P) > qRed(P) + 60 ? TInk::Unsung : TInk::None;
}

// The rightmost sung and the leftmost unsung column among rows Top..Bottom.
struct TBoundary {
  int LastSung = -1, FirstUnsung = INT_MAX, Sung = 0, Unsung = 0;
};
TBoundary BoundaryOf(const QImage& Image, int Top, int Bottom) {
  TBoundary B;
  for (int Y = Top; Y <= Bottom; ++Y)
    for (int X = 0; X < Image.width(); ++X) switch (InkAt(Image, X, Y)) {
        case TInk::Sung: B.LastSung = std::max(B.LastSung, X), ++B.Sung; break;
        case TInk::Unsung: B.FirstUnsung = std::min(B.FirstUnsung, X), ++B.Unsung; break;
        case TInk::None: break;
      }
  return B;
}

// How far X lies across the ink of the line whose band starts at Top in Unsung (which has
// no sung colour), from 0 at its left edge to 1 at its right.
double FractionAt(int X, const QImage& Unsung, int Top) {
  const TBoundary Line = BoundaryOf(Unsung, Top, Top == 0 ? 45 : Unsung.height() - 1);
  int Right = 0;
  for (int Y = Top; Y < (Top == 0 ? 46 : Unsung.height()); ++Y)
    for (int Px = 0; Px < Unsung.width(); ++Px)
      if (InkAt(Unsung, Px, Y) == TInk::Unsung) Right = std::max(Right, Px);
  return double(X - Line.FirstUnsung) / (Right - Line.FirstUnsung);
}

class KaraokeFill : public ::testing::Test {
protected:
  void SetUp() override {
    test::EnsureWidgetsApp();
    Look.Family = LyricFontFamily();
  }
  // The window's picture of Lrc's line at Ms, as the store times it.
  QImage PictureAt(const std::string& Lrc, int32_t Ms, TLyricFill Fill) {
    TLyricStore Store;
    Store.LoadText(Lrc);
    Store.SetPosition(Ms);
    const TDrawnLyrics Drawn =
        DrawLyrics(QString::fromStdString(Store.CurrentLine()), kWindow, 1, Look);
    QImage Picture(kWindow, QImage::Format_ARGB32_Premultiplied);
    QPainter Painter(&Picture);
    PaintLyrics(Painter, Drawn, SungRegion(Drawn, SungParts(Store.CurrentTiming(), Fill, Ms)),
                QRegion(Picture.rect()));
    return Picture;
  }
  TLyricLook Look;
};

TEST_F(KaraokeFill, TheSungColourFillsTheWordsUpToABoundaryThatMovesOn) {
  // The main line lies above y = 46, its translation below.
  const TBoundary InTheFirstWord = BoundaryOf(PictureAt(kWords, 10500, TLyricFill::Auto), 0, 45);
  const TBoundary InTheLastWord = BoundaryOf(PictureAt(kWords, 12750, TLyricFill::Auto), 0, 45);
  for (const TBoundary& B : {InTheFirstWord, InTheLastWord}) {
    EXPECT_GT(B.Sung, 50);
    EXPECT_GT(B.Unsung, 50);
    EXPECT_LT(B.LastSung, B.FirstUnsung) << "sung and unsung colours mixed";
  }
  // Half way through the first word (one of six characters), then through the last (4.5).
  const QImage Before = PictureAt(kWords, 9000, TLyricFill::Auto);
  EXPECT_EQ(BoundaryOf(Before, 0, 45).Sung, 0);
  EXPECT_EQ(BoundaryOf(PictureAt(kWords, 15000, TLyricFill::Auto), 0, 45).Unsung, 0);
  EXPECT_NEAR(FractionAt(InTheFirstWord.FirstUnsung, Before, 0), 1.0 / 6, 0.04);
  EXPECT_NEAR(FractionAt(InTheLastWord.FirstUnsung, Before, 0), 4.5 / 6, 0.04);

  // The translation fills by the line's duration: half its width at 15 s.
  const TBoundary Translation = BoundaryOf(PictureAt(kWords, 15000, TLyricFill::Auto), 50, 91);
  EXPECT_LT(Translation.LastSung, Translation.FirstUnsung);
  EXPECT_NEAR(FractionAt(Translation.FirstUnsung, PictureAt(kWords, 9000, TLyricFill::Auto), 50),
              0.5, 0.04);
}

TEST_F(KaraokeFill, ALineWithoutWordTimesFillsByItsDurationOrNotAtAll) {
  const std::string Plain = "[00:10.00]故事的小黄花\n[00:20.00]从出生那年就飘着\n";
  const TBoundary B = BoundaryOf(PictureAt(Plain, 12500, TLyricFill::Line), 0, 91);
  EXPECT_LT(B.LastSung, B.FirstUnsung);
  EXPECT_NEAR(FractionAt(B.FirstUnsung, PictureAt(Plain, 9000, TLyricFill::Line), 0), 0.25, 0.04);
  // A file without word times shows no fill unless asked for.
  EXPECT_EQ(BoundaryOf(PictureAt(Plain, 12500, TLyricFill::Auto), 0, 91).Sung, 0);
}

class KaraokeFillWindow : public test::DisplayFixture {};

TEST_F(KaraokeFillWindow, MovesOnWhilePlayingAndNothingIsDrawnWhilePaused) {
  StartWithWindows();
  Home.Write("songs/k.lrc",
             "[00:00.00]<00:00.00>one <00:10.00>two <00:20.00>three<00:29.00>\n[00:29.50]end\n");
  AddSong("k.mp3", "Karaoke", "Band");
  ASSERT_TRUE(D.WaitFor(
      [&] { return Main->LyricStore().SourceText().find("one") != std::string::npos; }, 15s));
  // The ticks tell the window where the song is; between them the fill moves by itself.
  ASSERT_TRUE(test::PumpQtUntil(
      [&] {
        D.Advance(100);
        return Window->FillMoving();
      },
      10s));
  const int Steps = Window->FillSteps();
  EXPECT_TRUE(test::PumpQtUntil([&] { return Window->FillSteps() >= Steps + 3; }, 10s));

  Main->Pause();
  ASSERT_TRUE(test::PumpQtUntil(
      [&] {
        D.Advance(100);
        return !Window->FillMoving();
      },
      10s));
  const int Paused = Window->FillSteps(), Draws = Window->DrawCount();
  // Six ticks while paused: the window is told the same place every time.
  D.Advance(3000);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window->FillMoving());
  EXPECT_EQ(Window->FillSteps(), Paused);
  EXPECT_EQ(Window->DrawCount(), Draws);
}

}  // namespace
}  // namespace vemro
