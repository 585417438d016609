#include "ui/lyrics/DesktopLyricsWindow.h"

#include "platform/X11Window.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

namespace vemro {
namespace {

constexpr const char* kClassName = "vemro 桌面歌词";
constexpr int kTextTop = 5;
constexpr qreal kOutlineWidth = 3.0;
// The fill moves 20 times a second, smooth to the eye: the period of the player's own tick,
// so that both share their wake-ups (coarse timers are aligned). 25 or 30 steps a second
// cost two to three times as much CPU.
constexpr int kFillStepMs = 50;
constexpr qint64 kTickGraceMs = 1200;  // ticks come every 500 ms while a song plays

TBox ToBox(const QRect& Rect) { return {Rect.x(), Rect.y(), Rect.width(), Rect.height()}; }

// The screens connected now, the primary one first.
std::vector<TScreenArea> ConnectedScreens() {
  std::vector<TScreenArea> Screens;
  const QScreen* Primary = QGuiApplication::primaryScreen();
  for (const QScreen* Screen : QGuiApplication::screens()) {
    TScreenArea Area{Screen->name().toStdString(), ToBox(Screen->geometry()),
                     ToBox(Screen->availableGeometry())};
    if (Screen == Primary) Screens.insert(Screens.begin(), std::move(Area));
    else Screens.push_back(std::move(Area));
  }
  return Screens;
}

// The letters' coverage (alpha) of Text laid out in a box as wide as Mask from y = Top
// (device pixels), each line centred; the height laid out. Where each position of the text
// lies goes to Rows, in logical pixels, counted from Base. Drawn from the font's glyph
// cache: outlining 40 glyph paths costs tens of milliseconds, a cached glyph almost nothing.
qreal DrawCoverage(QImage& Mask, qreal Ratio, const QString& Text, qreal Top, const QFont& Font,
                   int Base, std::vector<TTextRow>& Rows) {
  QString Shown = Text;
  // Each character stays where it is: positions are the shown text's.
  Shown.replace(QLatin1Char('\r'), QChar(0x200B));
  Shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout Layout(Shown, Font);
  QTextOption Option(Qt::AlignHCenter);
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Layout.setTextOption(Option);
  Layout.beginLayout();
  qreal Y = 0;
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    Line.setLineWidth(Mask.width());
    Line.setPosition({0, Y});
    Y += Line.height();
  }
  Layout.endLayout();
  for (int K = 0; K < Layout.lineCount(); ++K) {
    const QTextLine Line = Layout.lineAt(K);
    int End = Line.textStart() + Line.textLength();
    while (End > Line.textStart() && Shown[End - 1].isSpace()) --End;
    TTextRow Row{Base + Line.textStart(),
                 Base + End,
                 (Top + Line.y()) / Ratio,
                 (Top + Line.y() + Line.height()) / Ratio,
                 {}};
    for (int Position = Line.textStart(); Position <= End; ++Position)
      Row.X.push_back(Line.cursorToX(Position) / Ratio);
    Rows.push_back(std::move(Row));
  }
  QPainter Painter(&Mask);
  Painter.setPen(Qt::black);
  Layout.draw(&Painter, QPointF(0, Top));
  return Y;
}

// The offsets within Radius + 1 pixels, nearest first, each with how much of the band
// Radius wide around an edge it holds (times 255) when the edge passes its own centre.
struct TTap {
  int Dx, Dy, Reach;
};
std::vector<TTap> OutlineTaps(qreal Radius) {
  std::vector<TTap> Taps;
  const int Far = static_cast<int>(std::ceil(Radius + 1));
  for (int Dy = -Far; Dy <= Far; ++Dy)
    for (int Dx = -Far; Dx <= Far; ++Dx)
      if (const qreal Distance = std::hypot(Dx, Dy); Distance < Radius + 1)
        Taps.push_back({Dx, Dy, static_cast<int>(std::lround((Radius - Distance) * 255))});
  std::sort(Taps.begin(), Taps.end(),
            [](const TTap& A, const TTap& B) { return A.Reach > B.Reach; });
  return Taps;
}

// The rows and columns with coverage, widened by Margin and kept inside the image.
QRect InkBounds(const QImage& Mask, int Margin) {
  int Top = Mask.height(), Bottom = -1, Left = Mask.width(), Right = -1;
  for (int Y = 0; Y < Mask.height(); ++Y) {
    const uchar* Row = Mask.constScanLine(Y);
    int X = 0;
    while (X < Mask.width() && !Row[X]) ++X;
    if (X == Mask.width()) continue;
    int Last = Mask.width() - 1;
    while (!Row[Last]) --Last;
    Top = std::min(Top, Y), Bottom = Y, Left = std::min(Left, X), Right = std::max(Right, Last);
  }
  if (Bottom < 0) return {};
  return QRect(QPoint(Left - Margin, Top - Margin), QPoint(Right + Margin, Bottom + Margin)) &
         Mask.rect();
}

// Which pixels of Area have coverage within Far pixels (a square), as 0 or 1: most of
// the gaps between the letters need no closer look.
QImage NearInk(const QImage& Mask, const QRect& Area, int Far) {
  QImage Rows(Area.size(), QImage::Format_Grayscale8), Near(Area.size(), QImage::Format_Grayscale8);
  Near.fill(0);
  std::vector<int> Count(Area.width() + 1);
  for (int Y = 0; Y < Area.height(); ++Y) {
    const uchar* Cover = Mask.constScanLine(Y + Area.top()) + Area.left();
    for (int X = 0; X < Area.width(); ++X) Count[X + 1] = Count[X] + (Cover[X] != 0);
    uchar* Out = Rows.scanLine(Y);
    for (int X = 0; X < Area.width(); ++X)
      Out[X] = Count[std::min(Area.width(), X + Far + 1)] > Count[std::max(0, X - Far)];
  }
  for (int Y = 0; Y < Area.height(); ++Y) {
    uchar* Out = Near.scanLine(Y);
    for (int Sy = std::max(0, Y - Far); Sy <= std::min(Area.height() - 1, Y + Far); ++Sy) {
      const uchar* Row = Rows.constScanLine(Sy);
      for (int X = 0; X < Area.width(); ++X) Out[X] |= Row[X];
    }
  }
  return Near;
}

// How much of pixel X, Y the outline band covers (0..255). A neighbour with coverage C
// has the glyph's edge about C - 0.5 px beyond its centre.
int OutlineCoverage(const QImage& Mask, int X, int Y, const std::vector<TTap>& Taps) {
  const uchar* Coverage = Mask.constBits();
  const qsizetype Stride = Mask.bytesPerLine();
  int Widened = 0;
  for (const TTap& Tap : Taps) {
    if (Widened == 255 || Tap.Reach + 255 <= Widened) break;
    const int Sx = X + Tap.Dx, Sy = Y + Tap.Dy;
    if (Sx < 0 || Sy < 0 || Sx >= Mask.width() || Sy >= Mask.height()) continue;
    if (const int C = Coverage[Sy * Stride + Sx])
      Widened = std::max(Widened, std::min(255, Tap.Reach + C));
  }
  return Widened;
}

// The fill between Top and Bottom at logical height Y: Top at y = TextTop, Bottom at
// y = TextTop + S, mirrored every S pixels.
QColor GradientAt(const QColor& Top, const QColor& Bottom, qreal EmSize, qreal Y, qreal TextTop) {
  qreal T = std::fmod((Y - TextTop) / EmSize, 2.0);
  if (T < 0) T += 2;
  if (T > 1) T = 2 - T;
  auto Mix = [T](qreal A, qreal B) { return A + (B - A) * T; };
  return QColor::fromRgbF(Mix(Top.redF(), Bottom.redF()), Mix(Top.greenF(), Bottom.greenF()),
                          Mix(Top.blueF(), Bottom.blueF()), Mix(Top.alphaF(), Bottom.alphaF()));
}

QRgb Premultiplied(const QColor& Colour, int Alpha) {
  return qPremultiply(
      qRgba(Colour.red(), Colour.green(), Colour.blue(), Colour.alpha() * Alpha / 255));
}

// X * W / 255, rounded, for bytes.
inline uint32_t Times(uint32_t X, uint32_t W) { return (X * W * 257 + 32896) >> 16; }

// A premultiplied colour scaled by W / 255, all four channels at once.
inline QRgb Scaled(QRgb Colour, uint32_t W) {
  return Times(Colour >> 24, W) << 24 | Times((Colour >> 16) & 0xFF, W) << 16 |
         Times((Colour >> 8) & 0xFF, W) << 8 | Times(Colour & 0xFF, W);
}

// Source-over of A, weighted by WeightA / 255, onto B; premultiplied.
inline QRgb Over(QRgb A, uint32_t WeightA, QRgb B) {
  const QRgb Top = Scaled(A, WeightA);
  const QRgb Below = Scaled(B, 255 - qAlpha(Top));
  // Premultiplied sums never pass 255 in any channel.
  return Top + Below;
}

// Colour mixed halfway to white: the second line's.
QColor Softer(const QColor& Colour) {
  return QColor((Colour.red() + 255) / 2, (Colour.green() + 255) / 2, (Colour.blue() + 255) / 2,
                Colour.alpha());
}

// Draws Text from logical y = Top onto both images, in the unsung and the sung colours, and
// adds its rows (positions counted from Base); the logical height laid out.
qreal DrawLines(TDrawnLyrics& Drawn, const QString& Text, int Base, qreal Top,
                const TLyricLook& Look) {
  const qreal DevicePixelRatio = Drawn.Unsung.devicePixelRatio();

  // Laid out in device pixels, so that the glyphs are drawn at their full resolution.
  QFont Font(Look.Family);
  Font.setPixelSize(qRound(Look.EmSize * DevicePixelRatio));
  Font.setBold(true);
  Font.setHintingPreference(QFont::PreferNoHinting);
  QImage Mask(Drawn.Unsung.size(), QImage::Format_Alpha8);
  if (Mask.isNull()) throw TLyricDrawingError(TLyricDrawingFailure::OutOfMemory);
  Mask.fill(0);
  const qreal Height =
      DrawCoverage(Mask, DevicePixelRatio, Text, Top * DevicePixelRatio, Font, Base, Drawn.Rows) /
      DevicePixelRatio;

  // The 3 px outline pen centred on the glyph edges shows 1.5 px outside them: a band
  // that wide around the coverage, under the fill.
  const qreal Radius = kOutlineWidth / 2 * DevicePixelRatio;
  const std::vector<TTap> Taps = OutlineTaps(Radius);
  const QRect Area = InkBounds(Mask, static_cast<int>(std::ceil(Radius + 1)));
  if (Area.isEmpty()) return Height;
  const QImage Near = NearInk(Mask, Area, static_cast<int>(std::ceil(Radius + 1)));
  const QRgb Outline = Premultiplied(Look.Outline, Look.Alpha);
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y) {
    const qreal At = (Y + 0.5) / DevicePixelRatio;
    const QRgb Fill =
        Premultiplied(GradientAt(Look.Top, Look.Bottom, Look.EmSize, At, Top), Look.Alpha);
    const QRgb Sung =
        Premultiplied(GradientAt(Look.SungTop, Look.SungBottom, Look.EmSize, At, Top), Look.Alpha);
    auto* Out = reinterpret_cast<QRgb*>(Drawn.Unsung.scanLine(Y));
    auto* SungOut = reinterpret_cast<QRgb*>(Drawn.Sung.scanLine(Y));
    const uchar* Cover = Mask.constScanLine(Y);
    const uchar* NearRow = Near.constScanLine(Y - Area.top()) - Area.left();
    for (int X = Area.left(); X <= Area.right(); ++X) {
      if (!NearRow[X]) continue;
      if (Cover[X] == 255) {
        Out[X] = Fill;
        SungOut[X] = Sung;
      } else if (const int Widened = OutlineCoverage(Mask, X, Y, Taps)) {
        const QRgb Edge = Scaled(Outline, Widened);
        Out[X] = Over(Fill, Cover[X], Edge);
        SungOut[X] = Over(Sung, Cover[X], Edge);
      }
    }
  }
  return Height;
}

// Where Position (fractional) lies on Row, in logical pixels.
qreal XOf(const TTextRow& Row, double Position) {
  const double Index = std::clamp(Position - Row.Begin, 0.0, double(Row.X.size() - 1));
  const size_t Left = static_cast<size_t>(Index);
  const size_t Right = std::min(Left + 1, Row.X.size() - 1);
  return Row.X[Left] + (Row.X[Right] - Row.X[Left]) * (Index - double(Left));
}

}  // namespace

TLyricDrawingError::TLyricDrawingError(TLyricDrawingFailure Failure)
    : std::runtime_error(Failure == TLyricDrawingFailure::OutOfMemory
                             ? "the lyrics could not be drawn: out of memory"
                             : "the lyrics could not be drawn: no font is installed"),
      FFailure(Failure) {}

QString LyricFontFamily(const QString& Wanted) {
  const QStringList Installed = QFontDatabase::families();
  if (Installed.contains(Wanted)) return Wanted;
  for (const char* Candidate : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei",
                                "WenQuanYi Micro Hei", "Droid Sans Fallback", "AR PL UMing CN"})
    if (Installed.contains(QLatin1String(Candidate))) return QLatin1String(Candidate);
  for (const QString& Family : Installed)
    if (QFontDatabase::writingSystems(Family).contains(QFontDatabase::SimplifiedChinese))
      return Family;
  if (Installed.isEmpty()) throw TLyricDrawingError(TLyricDrawingFailure::NoFont);
  return Installed.front();
}

TDrawnLyrics DrawLyrics(const QString& Text, QSize Size, qreal DevicePixelRatio,
                        const TLyricLook& Look) {
  TDrawnLyrics Drawn;
  for (QImage* Image : {&Drawn.Unsung, &Drawn.Sung}) {
    *Image =
        QImage(std::ceil(Size.width() * DevicePixelRatio),
               std::ceil(Size.height() * DevicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    if (Image->isNull()) throw TLyricDrawingError(TLyricDrawingFailure::OutOfMemory);
    Image->setDevicePixelRatio(DevicePixelRatio);
    Image->fill(Qt::transparent);
  }
  // The margin shrinks with the text, as the window does: two lines fit at every size.
  const qreal Top = kTextTop * Look.EmSize / TLyricLook::kDefaultEmSize;
  const qsizetype Break = Text.indexOf(QLatin1Char('\n'));
  if (Look.SecondLine == TSecondLine::Same || Break < 0) {
    DrawLines(Drawn, Text, 0, Top, Look);
    return Drawn;
  }
  // The lines after the first of a time are its translation.
  const qreal Height = DrawLines(Drawn, Text.left(Break), 0, Top, Look);
  if (Look.SecondLine == TSecondLine::Hidden) return Drawn;
  TLyricLook Second = Look;
  Second.EmSize = Look.EmSize * 3 / 4;
  for (QColor* Colour : {&Second.Top, &Second.Bottom, &Second.SungTop, &Second.SungBottom})
    *Colour = Softer(*Colour);
  DrawLines(Drawn, Text.mid(Break + 1), int(Break + 1), Top + Height, Second);
  return Drawn;
}

QImage DrawLyricLine(const QString& Text, QSize Size, qreal DevicePixelRatio,
                     const TLyricLook& Look) {
  return DrawLyrics(Text, Size, DevicePixelRatio, Look).Unsung;
}

QRegion SungRegion(const TDrawnLyrics& Drawn, const std::vector<TSungPart>& Parts) {
  const QSize Size = Drawn.Unsung.deviceIndependentSize().toSize();
  QRegion Region;
  for (size_t K = 0; K < Drawn.Rows.size(); ++K) {
    const TTextRow& Row = Drawn.Rows[K];
    // The rows share the height between them, so that no outline above or below is left out.
    const int Top = K == 0 ? 0 : qRound(Row.Top);
    const int Bottom = K + 1 == Drawn.Rows.size() ? Size.height() : qRound(Drawn.Rows[K + 1].Top);
    for (const TSungPart& Part : Parts) {
      const double From = std::max<double>(Part.Begin, Row.Begin),
                   To = std::min<double>(Part.End, Row.End);
      if (To <= From) continue;
      // A row's first or last letter, reached, is sung with its outline.
      const int Left = From <= Row.Begin ? 0 : qRound(XOf(Row, From));
      const int Right = To >= Row.End ? Size.width() : qRound(XOf(Row, To));
      Region += QRect(Left, Top, Right - Left, Bottom - Top);
    }
  }
  return Region;
}

void PaintLyrics(QPainter& Painter, const TDrawnLyrics& Drawn, const QRegion& Sung,
                 const QRegion& Dirty) {
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (Drawn.Unsung.isNull()) {
    for (const QRect& Rect : Dirty) Painter.fillRect(Rect, Qt::transparent);
    return;
  }
  // A blit per rectangle: drawn through a clip region, the raster engine would walk the
  // whole image at every step of the fill.
  const auto Copy = [&Painter](const QImage& Image, const QRegion& Area) {
    const qreal Ratio = Image.devicePixelRatio();
    for (const QRect& Rect : Area)
      Painter.drawImage(Rect, Image,
                        QRectF(QPointF(Rect.topLeft()) * Ratio, QSizeF(Rect.size()) * Ratio));
  };
  Copy(Drawn.Unsung, Dirty);
  Copy(Drawn.Sung, Sung & Dirty);
}

std::vector<QRect> OpaqueRects(const QImage& Image) {
  const QImage Argb = Image.format() == QImage::Format_ARGB32_Premultiplied ||
                              Image.format() == QImage::Format_ARGB32
                          ? Image
                          : Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<QRect> Rects;
  size_t BandStart = 0;  // the rectangles of the band the previous row belongs to
  std::vector<std::pair<int, int>> Runs, Previous;
  for (int Y = 0; Y < Argb.height(); ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
    Runs.clear();
    for (int X = 0; X < Argb.width();) {
      if (qAlpha(Row[X]) == 0) {
        ++X;
        continue;
      }
      const int Start = X;
      while (X < Argb.width() && qAlpha(Row[X]) != 0) ++X;
      Runs.emplace_back(Start, X - Start);
    }
    if (!Runs.empty() && Runs == Previous) {
      for (size_t K = BandStart; K < Rects.size(); ++K) Rects[K].setHeight(Rects[K].height() + 1);
    } else {
      BandStart = Rects.size();
      for (const auto& [Start, Length] : Runs) Rects.emplace_back(Start, Y, Length, 1);
    }
    std::swap(Runs, Previous);
  }
  return Rects;
}

TDesktopLyricsWindow::TDesktopLyricsWindow() {
  setSurfaceType(QSurface::RasterSurface);
  setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
           Qt::WindowDoesNotAcceptFocus);
  QSurfaceFormat Format = format();
  Format.setAlphaBufferSize(8);
  setFormat(Format);
  setTitle(QStringLiteral("vemro 桌面歌词"));
  try {
    FLook.Family = LyricFontFamily();
  } catch (const TLyricDrawingError&) {
    // Said by the first line drawn.
  }
  FormCreate();
  FFillTimer.setInterval(kFillStepMs);
  connect(&FFillTimer, &QTimer::timeout, this, &TDesktopLyricsWindow::StepFill);
  create();
  MarkDesktopWindow(*this, kClassName);
  FDirect = std::make_unique<TDirectPixels>(*this);
  FCompositor = std::make_unique<TCompositorWatch>(*this, [this](bool) { ApplyShapes(); });
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    std::cerr << "vemro: the desktop lyrics cannot keep themselves on top or at the bottom of the "
                 "screen on this platform; start with QT_QPA_PLATFORM=xcb for that\n";
  QGuiApplication::instance()->installEventFilter(this);
  connect(this, &QWindow::screenChanged, this, [this] {
    if (!FDrawn.Unsung.isNull() &&
        !qFuzzyCompare(FDrawn.Unsung.devicePixelRatio(), devicePixelRatio()))
      Redraw();
  });
  FScreensSettle.setSingleShot(true);
  FScreensSettle.setInterval(0);
  connect(&FScreensSettle, &QTimer::timeout, this, &TDesktopLyricsWindow::CheckPlace);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* Screen) {
    WatchScreen(Screen);
    FScreensSettle.start();
  });
  for (const auto Changed :
       {&QGuiApplication::screenRemoved, &QGuiApplication::primaryScreenChanged})
    connect(qGuiApp, Changed, &FScreensSettle, qOverload<>(&QTimer::start));
  for (QScreen* Screen : QGuiApplication::screens()) WatchScreen(Screen);
}

void TDesktopLyricsWindow::WatchScreen(QScreen* Screen) {
  for (const auto Changed : {&QScreen::geometryChanged, &QScreen::availableGeometryChanged})
    connect(Screen, Changed, &FScreensSettle, qOverload<>(&QTimer::start));
}

// A window that still lies on the layout it was placed on stays where it is, be it moved by
// the user or by the window manager.
void TDesktopLyricsWindow::CheckPlace() {
  const std::vector<TScreenArea> Screens = ConnectedScreens();
  if (ScreenLayoutKey(Screens) != FPlacedOn || !LyricsBoxOnScreen(ToBox(geometry()), Screens))
    emit placeLost();
}

TDesktopLyricsWindow::~TDesktopLyricsWindow() = default;

void TDesktopLyricsWindow::FormCreate() {
  resize(800, kHeight);  // where there is no screen
  PlaceFrom({});
}

TLyricsPlace TDesktopLyricsWindow::Place() const {
  return {ScreenLayoutKey(ConnectedScreens()), x(), y() + height()};
}

void TDesktopLyricsWindow::PlaceFrom(const std::vector<TLyricsPlace>& Remembered) {
  const std::vector<TScreenArea> Screens = ConnectedScreens();
  // As wide as the primary screen makes it, so that the letters centre on it.
  const int Width = Screens.empty() ? width() : DefaultLyricsBox(Screens[0], height()).Width;
  const TBox Box = ChooseLyricsBox(Remembered, Screens, Width, height());
  FPlacedOn = ScreenLayoutKey(Screens);
  const bool Resized = Box.Width != width();
  setGeometry(Box.X, Box.Y, Box.Width, Box.Height);
  if (Resized && !FDrawn.Unsung.isNull()) Redraw();
}

void TDesktopLyricsWindow::ShowLine(const std::string& Text) {
  const QString Line = QString::fromStdString(Text);
  if (Line == FText) return;
  // Set first: a line that fails to draw is not retried until another one comes.
  FText = Line;
  // Nothing of a new line is sung until its timing comes.
  FTiming = {};
  FFillEnd = kNoFillEnd;
  FFillTimer.stop();
  Redraw();
}

void TDesktopLyricsWindow::Redraw() {
  if (FLook.Family.isEmpty()) FLook.Family = LyricFontFamily();
  FDrawn = DrawLyrics(FText, size(), devicePixelRatio(), FLook);
  ++FDrawCount;
  FInk = OpaqueRects(FDrawn.Unsung);
  FSung = SungRegion(FDrawn, SungParts(FTiming, FFill, FPositionMs));
  ApplyShapes();
  PaintNow(QRect(QPoint(), size()));
}

void TDesktopLyricsWindow::ShowTiming(const TLineTiming& Timing, int32_t PositionMs, bool Playing) {
  FTiming = Timing;
  FFillEnd = FillEnd(FTiming, FFill);
  FPositionMs = PositionMs;
  FToldAt.start();
  FPlaying = Playing;
  StepFill();
  if (FPlaying && isVisible() && FFillEnd > PositionMs && !FFillTimer.isActive())
    FFillTimer.start();
}

void TDesktopLyricsWindow::StepFill() {
  int32_t Position = FPositionMs;
  // Carried forward from the last tick, for as long as ticks may be late; without them
  // the song stopped.
  if (FPlaying) Position += static_cast<int32_t>(std::min<qint64>(FToldAt.elapsed(), kTickGraceMs));
  if (!FPlaying || !isVisible() || FToldAt.elapsed() >= kTickGraceMs || Position >= FFillEnd)
    FFillTimer.stop();
  const QRegion Sung = SungRegion(FDrawn, SungParts(FTiming, FFill, Position));
  if (Sung == FSung) return;
  // Only the strip that changed colour is painted again.
  const QRegion Changed = Sung.xored(FSung);
  FSung = Sung;
  ShowChangedFill(Changed);
  ++FFillSteps;
}

void TDesktopLyricsWindow::SetFill(TLyricFill Fill) {
  if (Fill == FFill) return;
  FFill = Fill;
  FFillEnd = FillEnd(FTiming, FFill);
  StepFill();
  if (FPlaying && isVisible() && FFillEnd > FPositionMs) FFillTimer.start();
}

void TDesktopLyricsWindow::ApplyShapes() {
  SetInputRegion(*this, FLocked ? std::vector<QRect>{} : FInk);
  SetDrawnShape(*this, FInk, FCompositor->Composited());
}

void TDesktopLyricsWindow::SetLyricsShown(bool Shown) {
  if (!Shown) {
    CloseControlBar();
    hide();
    return;
  }
  // A window manager drops the states of a withdrawn window.
  MarkDesktopWindow(*this, kClassName);
  show();
  raise();
}

void TDesktopLyricsWindow::CloseControlBar() {
  if (FOnBarClose) FOnBarClose();
}

int TDesktopLyricsWindow::HeightFor(qreal TextSize) {
  return qRound(kHeight * TextSize / TLyricLook::kDefaultEmSize);
}

void TDesktopLyricsWindow::SetTextSize(int32_t Pixels) {
  if (Pixels == FLook.EmSize || Pixels <= 0) return;
  FLook.EmSize = Pixels;
  const QRect Now = geometry();
  const int Height = HeightFor(Pixels);
  setGeometry(Now.x(), Now.y() + Now.height() - Height, Now.width(), Height);
  if (!FDrawn.Unsung.isNull()) Redraw();
}

void TDesktopLyricsWindow::SetSecondLine(TSecondLine Look) {
  if (Look == FLook.SecondLine) return;
  FLook.SecondLine = Look;
  if (!FDrawn.Unsung.isNull()) Redraw();
}

void TDesktopLyricsWindow::SetLocked(bool Locked) {
  FLocked = Locked;
  if (Locked) CloseControlBar();
  ApplyShapes();
}

void TDesktopLyricsWindow::SetControlBar(std::function<void()> OnHover,
                                         std::function<void()> OnClose) {
  FOnHover = std::move(OnHover);
  FOnBarClose = std::move(OnClose);
}

void TDesktopLyricsWindow::MoveBy(int Dx, int Dy) { setPosition(position() + QPoint(Dx, Dy)); }

void TDesktopLyricsWindow::ShowChangedFill(const QRegion& Changed) {
  if (!isExposed()) return;
  const qreal Ratio = FDrawn.Unsung.devicePixelRatio();
  for (const QRect& Rect : Changed) {
    // Each rectangle of the change lies wholly inside the sung part or wholly outside it.
    const QImage& Source = FSung.contains(Rect) ? FDrawn.Sung : FDrawn.Unsung;
    const QRect Device(
        QPoint(qFloor(Rect.left() * Ratio), qFloor(Rect.top() * Ratio)),
        QPoint(qCeil((Rect.right() + 1) * Ratio) - 1, qCeil((Rect.bottom() + 1) * Ratio) - 1));
    if (!FDirect->Put(Source, Device)) return PaintNow(Changed);
  }
  FDirect->Flush();
}

void TDesktopLyricsWindow::PaintNow(const QRegion& Dirty) {
  if (!isExposed() || Dirty.isEmpty()) return;
  if (FStore.size() != size()) FStore.resize(size());
  FStore.beginPaint(Dirty);
  QPainter Painter(FStore.paintDevice());
  PaintLyrics(Painter, FDrawn, FSung, Dirty);
  Painter.end();
  FStore.endPaint();
  FStore.flush(Dirty);
}

void TDesktopLyricsWindow::exposeEvent(QExposeEvent*) { PaintNow(QRect(QPoint(), size())); }

void TDesktopLyricsWindow::paintEvent(QPaintEvent* Event) { PaintNow(Event->region()); }

bool TDesktopLyricsWindow::eventFilter(QObject* Watched, QEvent* Event) {
  // A window manager keeps a stays-on-top window above the others; without one, the main
  // window, mapped after the lyrics, would cover all but their last rows. The bar stays
  // above the lyrics.
  if (Event->type() == QEvent::Expose && Watched != this && isVisible()) {
    const auto* Shown = qobject_cast<QWindow*>(Watched);
    if (Shown && Shown->isTopLevel() && Shown->isExposed() &&
        !(Shown->flags() & Qt::WindowStaysOnTopHint))
      raise();
  }
  return QWindow::eventFilter(Watched, Event);
}

bool TDesktopLyricsWindow::event(QEvent* Event) {
  // Only the letters take the mouse, so any pointer event here is over a letter.
  if (!FLocked && (Event->type() == QEvent::Enter || Event->type() == QEvent::MouseMove) &&
      FOnHover)
    FOnHover();
  return QWindow::event(Event);
}

}  // namespace vemro
