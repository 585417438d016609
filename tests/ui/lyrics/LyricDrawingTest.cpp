// The lyric line as pixels: transparent but for the letters, outlined, filled with the
// mirrored gradient, centred, wrapped and cut; the input region made of its ink; and
// the window drawing only what changed.

#include "QtTestApp.h"
#include "ui/lyrics/DesktopLyricsWindow.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vemro {
namespace {

// The window's width on a 1280 px screen (screen width less 50) and its height at the default text
// size.
constexpr QSize kWindow{1230, 92};
const QString kSlogan = QStringLiteral("Vemro 不一样的音乐体验");

class LyricDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    test::EnsureWidgetsApp();
    Look.Family = LyricFontFamily();
  }
  // The image's pixel size is Size times Ratio, e.g. 2460 x 184 at ratio 2.
  QImage Draw(const QString& Text, QSize Size = kWindow, qreal Ratio = 1) const {
    return DrawLyricLine(Text, Size, Ratio, Look);
  }
  TLyricLook Look;
};

int Alpha(const QImage& Image, int X, int Y) { return qAlpha(Image.pixel(X, Y)); }

// The box around every pixel with ink, in the image's pixels.
QRect InkBox(const QImage& Image, int Top = 0, int Bottom = -1) {
  // A negative Bottom means the last row.
  if (Bottom < 0) Bottom = Image.height() - 1;
  QRect Box;
  for (int Y = Top; Y <= Bottom; ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (Alpha(Image, X, Y) > 0) Box |= QRect(X, Y, 1, 1);
  return Box;
}

// Runs of rows with ink: each drawn line of text is one band.
std::vector<std::pair<int, int>> InkBands(const QImage& Image) {
  // For ink on rows 5 to 30 and 38 to 60 the result is {(5, 30), (38, 60)}; two lines of text with
  // no blank row between them form one band.
  std::vector<std::pair<int, int>> Bands;
  bool Inside = false;
  for (int Y = 0; Y < Image.height(); ++Y) {
    bool Ink = false;
    for (int X = 0; X < Image.width() && !Ink; ++X) Ink = Alpha(Image, X, Y) > 0;
    if (Ink && !Inside) Bands.emplace_back(Y, Y);
    if (Ink) Bands.back().second = Y;
    Inside = Ink;
  }
  return Bands;
}

void ExpectCentred(const QRect& Box, int Width, const char* What) {
  // Compares the left margin with the right one (Width - 1 - right); a box over columns 100 to
  // 1129 of 1230 has 100 on both sides.
  EXPECT_LE(std::abs(Box.left() - (Width - 1 - Box.right())), 3)
      << What << ": " << Box.left() << ".." << Box.right();
}

QColor Mix(const QColor& A, const QColor& B, double T) {
  // Linear in each channel: T = 0 gives A, T = 1 gives B.
  return QColor::fromRgbF(A.redF() + (B.redF() - A.redF()) * T,
                          A.greenF() + (B.greenF() - A.greenF()) * T,
                          A.blueF() + (B.blueF() - A.blueF()) * T);
}

bool Near(QRgb Pixel, const QColor& Expected, int Tolerance) {
  // Alpha is not compared.
  return std::abs(qRed(Pixel) - Expected.red()) <= Tolerance &&
         std::abs(qGreen(Pixel) - Expected.green()) <= Tolerance &&
         std::abs(qBlue(Pixel) - Expected.blue()) <= Tolerance;
}

TEST_F(LyricDrawing, OnlyTheLettersAreDrawnCentredBelowTheTopMargin) {
  const QImage Image = Draw(kSlogan);
  ASSERT_EQ(Image.size(), kWindow);
  const QRect Box = InkBox(Image);
  ASSERT_FALSE(Box.isEmpty());
  ExpectCentred(Box, kWindow.width(), "slogan");
  // The line box starts 5 px down; the outline reaches 1.5 px above a glyph at most.
  EXPECT_GE(Box.top(), 3);
  EXPECT_LT(Box.bottom(), 60);
  // Between the letters is nothing at all: every pixel is ink or fully transparent,
  // and much of the box is transparent.
  int Clear = 0;
  // Counts fully transparent pixels inside the ink box; more than a quarter of the box must be
  // clear.
  for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
    for (int X = Box.left(); X <= Box.right(); ++X) Clear += Alpha(Image, X, Y) == 0;
  EXPECT_GT(Clear, Box.width() * Box.height() / 4);
  // Empty text still gives a full-size image, with no ink at all.
  EXPECT_EQ(Draw(QString()).size(), kWindow);
  EXPECT_TRUE(InkBox(Draw(QString())).isEmpty());
}

TEST_F(LyricDrawing, TheFillIsTheVerticalGradientMirroredEveryEmSize) {
  // Without the outline every opaque pixel inside a glyph shows the fill alone.
  Look.Outline = Qt::transparent;
  // Solid shapes give many pixels whose whole 3 x 3 neighbourhood is opaque.
  const QImage Image = Draw(QStringLiteral("■|口[]"));
  const double S = Look.EmSize;
  int Checked = 0, Bottom = 0, Mirrored = 0;
  double Highest = 1;
  for (int Y = 1; Y < Image.height() - 1; ++Y)
    for (int X = 1; X < Image.width() - 1; ++X) {
      // Only pixels with fully opaque neighbours are checked, so anti-aliased edges do not count.
      bool Inside = true;
      for (int Dy = -1; Dy <= 1; ++Dy)
        for (int Dx = -1; Dx <= 1; ++Dx) Inside = Inside && Alpha(Image, X + Dx, Y + Dy) == 255;
      if (!Inside) continue;
      // The gradient starts at the 5 px top margin. With S = 28, Y = 18 gives (18.5 - 5) / 28 ≈
      // 0.48; Y = 40 gives ≈ 1.27, which folds to 0.73, heading back toward Top.
      double T = std::fmod((Y + 0.5 - 5) / S, 2.0);
      if (T > 1) T = 2 - T;
      ASSERT_TRUE(Near(Image.pixel(X, Y), Mix(Look.Top, Look.Bottom, T), 4))
          << X << "," << Y << " is " << std::hex << Image.pixel(X, Y);
      ++Checked;
      Highest = std::min(Highest, T);
      // Bottom counts pixels within 1.5 px of y = 5 + S, where T reaches 1; Mirrored counts pixels
      // more than 3 px below it, where the gradient runs back.
      Bottom += std::abs(Y + 0.5 - 5 - S) < 1.5;
      Mirrored += Y + 0.5 > 5 + S + 3;
    }
  EXPECT_GT(Checked, 200);
  EXPECT_LT(Highest, 0.5) << "nothing in the upper half of the gradient";
  EXPECT_GT(Bottom, 0) << "no pixel at the bottom colour's row";
  EXPECT_GT(Mirrored, 0) << "no pixel below y = 5 + S";
}

TEST_F(LyricDrawing, TheOutlineLiesJustOutsideEachGlyph) {
  TLyricLook FillOnly = Look;
  FillOnly.Outline = Qt::transparent;
  // The same text without an outline marks where the glyphs themselves lie.
  const QImage Glyphs = DrawLyricLine(kSlogan, kWindow, 1, FillOnly);
  const QImage Image = Draw(kSlogan);
  int Outline = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      if (Alpha(Image, X, Y) != 255 || !Near(Image.pixel(X, Y), Look.Outline, 6)) continue;
      ++Outline;
      EXPECT_LT(Alpha(Glyphs, X, Y), 128) << "outline colour inside a glyph at " << X << "," << Y;
      bool NextToGlyph = false;
      for (int Dy = -2; Dy <= 2; ++Dy)
        for (int Dx = -2; Dx <= 2; ++Dx)
          NextToGlyph = NextToGlyph || Alpha(Glyphs, std::clamp(X + Dx, 0, Image.width() - 1),
                                             std::clamp(Y + Dy, 0, Image.height() - 1)) > 0;
      EXPECT_TRUE(NextToGlyph) << "outline away from the glyphs at " << X << "," << Y;
    }
  EXPECT_GT(Outline, 100);
}

TEST_F(LyricDrawing, LongLinesWrapCentredAndWhatFallsBelowIsCut) {
  const QString Long =
      QStringLiteral("这是一行很长很长的歌词，它在窄窗口里放不下，只好折到第二行去");
  const QImage Two = Draw(Long, {600, 92});
  const auto Bands = InkBands(Two);
  ASSERT_EQ(Bands.size(), 2u);
  // The second band of a two-line wrap starts at row 38 or lower.
  EXPECT_GE(Bands[1].first, 38);
  ExpectCentred(InkBox(Two, Bands[0].first, Bands[0].second), 600, "first line");
  ExpectCentred(InkBox(Two, Bands[1].first, Bands[1].second), 600, "second line");

  // Three lines do not fit into 92 px: the window shows the top of what a taller one would.
  const QImage Cut = Draw(Long, {300, 92});
  const QImage Tall = Draw(Long, {300, 200});
  EXPECT_GT(InkBands(Tall).size(), InkBands(Cut).size());
  EXPECT_GT(InkBox(Tall).bottom(), 92);
  // Cutting does not reflow or shrink: the short image equals the tall one's top 92 rows pixel for
  // pixel.
  EXPECT_EQ(Cut, Tall.copy(0, 0, 300, 92));
}

TEST_F(LyricDrawing, LinesOfOneTimeAreEachCentredOnALineOfTheirOwn) {
  Look.SecondLine = TSecondLine::Same;
  // "\r\n" counts as one break, so exactly two bands are drawn.
  const QImage Image = Draw(QStringLiteral("短\r\nA much longer translation"));
  const auto Bands = InkBands(Image);
  ASSERT_EQ(Bands.size(), 2u);
  const QRect First = InkBox(Image, Bands[0].first, Bands[0].second);
  const QRect Second = InkBox(Image, Bands[1].first, Bands[1].second);
  ExpectCentred(First, kWindow.width(), "first");
  ExpectCentred(Second, kWindow.width(), "second");
  // The short line's ink is under a quarter of the long one's width, yet both are centred.
  EXPECT_LT(First.width() * 4, Second.width());
}

TEST_F(LyricDrawing, SharpAtDevicePixelRatioTwo) {
  // Anti-aliased edge pixels per pixel of ink: at twice the pixels the edges stay one
  // device pixel wide, so their share halves; an image scaled up would keep it.
  auto EdgeShare = [](const QImage& Image) {
    int Edge = 0, Ink = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X) {
        const int A = Alpha(Image, X, Y);
        Ink += A > 0;
        Edge += A > 0 && A < 255;
      }
    return double(Edge) / Ink;
  };
  const QImage One = Draw(kSlogan);
  const QImage Two = Draw(kSlogan, kWindow, 2);
  ASSERT_EQ(Two.size(), kWindow * 2);
  EXPECT_EQ(Two.devicePixelRatio(), 2);
  const QRect Box1 = InkBox(One), Box2 = InkBox(Two);
  // Ink width doubles within 6 px, and the top margin doubles within 3 px.
  EXPECT_NEAR(Box2.width(), Box1.width() * 2, 6);
  EXPECT_NEAR(Box2.top(), Box1.top() * 2, 3);
  EXPECT_LT(EdgeShare(Two), EdgeShare(One) * 0.7);
}

TEST_F(LyricDrawing, TheInputRegionIsExactlyTheInk) {
  // Ratio 1.5 and empty text included; empty text must give no rectangles.
  for (const QString& Text : {kSlogan, QStringLiteral("短\n一行"), QString()}) {
    const QImage Image = Draw(Text, {400, 92}, 1.5);
    QImage Covered(Image.size(), QImage::Format_Grayscale8);
    Covered.fill(0);
    int LastTop = -1;
    for (const QRect& R : OpaqueRects(Image)) {
      EXPECT_GE(R.top(), LastTop) << "rectangles out of row order";
      LastTop = R.top();
      for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X) {
          // Each pixel may belong to one rectangle only, and after the loop every pixel with any
          // alpha, and no other, must be covered.
          EXPECT_EQ(Covered.pixelColor(X, Y).red(), 0) << "covered twice at " << X << "," << Y;
          Covered.setPixelColor(X, Y, Qt::white);
        }
    }
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        ASSERT_EQ(Covered.pixelColor(X, Y).red() != 0, Alpha(Image, X, Y) != 0) << X << "," << Y;
  }
}

TEST_F(LyricDrawing, EqualRowsMergeIntoOneRectangle) {
  QImage Image(6, 4, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  for (int Y : {0, 1}) {
    // Alpha 1 counts as ink too, so columns 1 and 2 make one run and column 4, after the gap at 3,
    // another; identical runs in rows 0 and 1 merge into 2-row rectangles, and row 3's pixel
    // stands alone.
    Image.setPixel(1, Y, qRgba(1, 1, 1, 1));
    Image.setPixel(2, Y, qRgba(9, 9, 9, 255));
    Image.setPixel(4, Y, qRgba(9, 9, 9, 255));
  }
  Image.setPixel(5, 3, qRgba(9, 9, 9, 255));
  EXPECT_EQ(OpaqueRects(Image), (std::vector<QRect>{{1, 0, 2, 2}, {4, 0, 1, 2}, {5, 3, 1, 1}}));
}

TEST_F(LyricDrawing, AnImageTooLargeToAllocateFailsAsOutOfMemory) {
  try {
    // 200000 x 200000 pixels at 4 bytes each is 1.6e11 bytes; any other exception type escapes and
    // fails the test.
    Draw(kSlogan, {200000, 200000});
    ADD_FAILURE() << "an image of 160 GB was made";
  } catch (const TLyricDrawingError& Error) {
    EXPECT_EQ(Error.Failure(), TLyricDrawingFailure::OutOfMemory);
  }
}

TEST_F(LyricDrawing, AMissingFontFallsBackToAnInstalledChineseOne) {
  // A family that is not installed must map to an installed one that supports Simplified Chinese,
  // and an installed family must map to itself.
  const QString Family = LyricFontFamily(QStringLiteral("新宋体 that is not installed"));
  EXPECT_TRUE(QFontDatabase::writingSystems(Family).contains(QFontDatabase::SimplifiedChinese))
      << Family.toStdString();
  EXPECT_EQ(LyricFontFamily(Family), Family);
}

TEST_F(LyricDrawing, TheInkGrowsWithTheTextSize) {
  auto InkHeightAt = [this](int Size) {
    Look.EmSize = Size;
    // The window height for each size comes from HeightFor, so the text is not cut.
    return InkBox(Draw(kSlogan, {kWindow.width(), TDesktopLyricsWindow::HeightFor(Size)})).height();
  };
  const int Small = InkHeightAt(20), Default = InkHeightAt(28), Large = InkHeightAt(56);
  // The outline adds the same few pixels at every size.
  EXPECT_NEAR(double(Large - 3) / (Default - 3), 2.0, 0.15);
  EXPECT_NEAR(double(Small - 3) / (Default - 3), 20.0 / 28, 0.1);
}

// The mean of the smallest colour channel over the opaque pixels of rows Top..Bottom: the
// higher, the nearer to white.
double Whiteness(const QImage& Image, int Top, int Bottom) {
  double Sum = 0;
  int Count = 0;
  for (int Y = Top; Y <= Bottom; ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (const QRgb P = Image.pixel(X, Y); qAlpha(P) == 255)
        Sum += std::min({qRed(P), qGreen(P), qBlue(P)}), ++Count;
  // Rows with no opaque pixel give 0.
  return Count ? Sum / Count : 0;
}

TEST_F(LyricDrawing, ATranslationLineIsSmallerAndSofterOrHidden) {
  const QString Pair = QStringLiteral("不一样的音乐\n不一样的音乐");
  Look.SecondLine = TSecondLine::Same;
  const auto Same = InkBands(Draw(Pair));
  ASSERT_EQ(Same.size(), 2u);
  // At the same size both bands differ in height by 2 px at most.
  EXPECT_NEAR(Same[1].second - Same[1].first, Same[0].second - Same[0].first, 2);

  Look.SecondLine = TSecondLine::Smaller;
  const QImage Smaller = Draw(Pair);
  const auto Bands = InkBands(Smaller);
  ASSERT_EQ(Bands.size(), 2u);
  const double Main = Bands[0].second - Bands[0].first - 3,
               Second = Bands[1].second - Bands[1].first - 3;  // less the outline
  // The second line's ink is 0.75 of the first's height within 0.08, and at least 40 levels whiter
  // on average.
  EXPECT_NEAR(Second / Main, 0.75, 0.08);
  EXPECT_GT(Whiteness(Smaller, Bands[1].first, Bands[1].second),
            Whiteness(Smaller, Bands[0].first, Bands[0].second) + 40);
  // Both centred.
  const QRect First = InkBox(Smaller, Bands[0].first, Bands[0].second),
              Below = InkBox(Smaller, Bands[1].first, Bands[1].second);
  EXPECT_NEAR(First.center().x(), Below.center().x(), 3);

  Look.SecondLine = TSecondLine::Hidden;
  EXPECT_EQ(InkBands(Draw(Pair)).size(), 1u);
  // Hidden draws exactly what the first line alone would.
  EXPECT_EQ(InkBands(Draw(QStringLiteral("不一样的音乐"))), InkBands(Draw(Pair)));
}

TEST_F(LyricDrawing, BothLinesOfAPairFitTheWindowAtEverySize) {
  const QString Pair = QStringLiteral("故事的小黄花\nThe little yellow flower of the story");
  for (const TSecondLine Second : {TSecondLine::Smaller, TSecondLine::Same})
    for (int Size = 16; Size <= 72; Size += 4) {
      Look.EmSize = Size;
      Look.SecondLine = Second;
      const int Height = TDesktopLyricsWindow::HeightFor(Size);
      const QImage Image = Draw(Pair, {1230, Height});
      const auto Bands = InkBands(Image);
      ASSERT_EQ(Bands.size(), 2u) << Size << " px";
      EXPECT_GT(Bands[0].first, 0) << Size << " px";
      // The second band must end before the last row, and the first must start below row 0.
      EXPECT_LT(Bands[1].second, Height - 1) << Size << " px: the second line is cut";
      ExpectCentred(InkBox(Image, Bands[1].first, Bands[1].second), 1230, "second line");
    }
}

class LyricWindow : public LyricDrawing {};

TEST_F(LyricWindow, LiesAcrossTheBottomOfTheWorkArea) {
  TDesktopLyricsWindow Window;
  const QScreen* Screen = QGuiApplication::primaryScreen();
  // With a screen 1280 wide at x 0 and a work area ending at y 999, the window is QRect(25, 908,
  // 1230, 92).
  EXPECT_EQ(Window.geometry(),
            QRect(Screen->geometry().x() + 25, Screen->availableGeometry().bottom() + 1 - 92,
                  Screen->geometry().width() - 50, 92));
  EXPECT_FALSE(Window.LyricsShown());
}

TEST_F(LyricWindow, ALargerTextGrowsTheWindowUpwardsKeepingItsBottomEdge) {
  TDesktopLyricsWindow Window;
  const QRect Before = Window.geometry();
  Window.ShowLine("Vemro");
  Window.SetTextSize(56);
  // 184 is twice 92, for twice the default 28; the bottom edge stays, e.g. 999 gives a new top of
  // 816. The count of 2 is the first draw plus one redraw at the new size.
  EXPECT_EQ(Window.geometry(), QRect(Before.x(), Before.bottom() + 1 - 184, Before.width(), 184));
  EXPECT_EQ(Window.DrawCount(), 2);
  Window.SetTextSize(28);
  // Returning to 28 restores the old geometry exactly.
  EXPECT_EQ(Window.geometry(), Before);
}

TEST_F(LyricWindow, DrawsOnlyWhenTheTextChanges) {
  TDesktopLyricsWindow Window;
  Window.ShowLine("");
  // Empty text draws nothing; the same text twice draws once, while "..." and ". . ." differ and
  // draw twice.
  EXPECT_EQ(Window.DrawCount(), 0);
  Window.ShowLine("Vemro 不一样的音乐体验");
  Window.ShowLine("Vemro 不一样的音乐体验");
  EXPECT_EQ(Window.DrawCount(), 1);
  Window.ShowLine("...");
  Window.ShowLine(". . .");
  EXPECT_EQ(Window.DrawCount(), 3);
  Window.SetLyricsShown(true);
  Window.SetLyricsShown(false);
  Window.SetLyricsShown(true);
  EXPECT_TRUE(Window.LyricsShown());
  // Showing and hiding the lyrics does not redraw, and the last text is kept.
  EXPECT_EQ(Window.DrawCount(), 3);
  EXPECT_EQ(Window.Text(), QStringLiteral(". . ."));
}

}  // namespace
}  // namespace vemro
