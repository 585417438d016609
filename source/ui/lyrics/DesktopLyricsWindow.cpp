#include "ui/lyrics/DesktopLyricsWindow.h"

#include "platform/X11Window.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

namespace vemro {
namespace {

constexpr const char* kClassName = "vemro 桌面歌词";
constexpr int kTextTop = 5;
constexpr qreal kOutlineWidth = 3.0;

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

// The letters' coverage (alpha) of Text laid out in a box Width wide from y = Top, each
// line centred; the height laid out. Drawn from the font's glyph cache: outlining 40
// glyph paths costs tens of milliseconds, a cached glyph almost nothing.
qreal DrawCoverage(QImage& Mask, const QString& Text, qreal Width, qreal Top, const QFont& Font) {
  QString Shown = Text;
  Shown.remove(QLatin1Char('\r'));
  Shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout Layout(Shown, Font);
  QTextOption Option(Qt::AlignHCenter);
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Layout.setTextOption(Option);
  Layout.beginLayout();
  qreal Y = 0;
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    Line.setLineWidth(Width);
    Line.setPosition({0, Y});
    Y += Line.height();
  }
  Layout.endLayout();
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

// The fill at logical height Y: the top colour at y = Top, the bottom one at y = Top + S,
// mirrored every S pixels.
QColor GradientAt(const TLyricLook& Look, qreal Y, qreal Top) {
  qreal T = std::fmod((Y - Top) / Look.EmSize, 2.0);
  if (T < 0) T += 2;
  if (T > 1) T = 2 - T;
  auto Mix = [T](qreal A, qreal B) { return A + (B - A) * T; };
  return QColor::fromRgbF(
      Mix(Look.Top.redF(), Look.Bottom.redF()), Mix(Look.Top.greenF(), Look.Bottom.greenF()),
      Mix(Look.Top.blueF(), Look.Bottom.blueF()), Mix(Look.Top.alphaF(), Look.Bottom.alphaF()));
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

// Draws Text from logical y = Top onto Image; the logical height laid out.
qreal DrawLines(QImage& Image, const QString& Text, qreal Top, const TLyricLook& Look) {
  const qreal DevicePixelRatio = Image.devicePixelRatio();

  // Laid out in device pixels, so that the glyphs are drawn at their full resolution.
  QFont Font(Look.Family);
  Font.setPixelSize(qRound(Look.EmSize * DevicePixelRatio));
  Font.setBold(true);
  Font.setHintingPreference(QFont::PreferNoHinting);
  QImage Mask(Image.size(), QImage::Format_Alpha8);
  if (Mask.isNull()) throw TLyricDrawingError(TLyricDrawingFailure::OutOfMemory);
  Mask.fill(0);
  const qreal Height = DrawCoverage(Mask, Text, Image.width(), Top * DevicePixelRatio, Font);

  // The 3 px outline pen centred on the glyph edges shows 1.5 px outside them: a band
  // that wide around the coverage, under the fill.
  const qreal Radius = kOutlineWidth / 2 * DevicePixelRatio;
  const std::vector<TTap> Taps = OutlineTaps(Radius);
  const QRect Area = InkBounds(Mask, static_cast<int>(std::ceil(Radius + 1)));
  if (Area.isEmpty()) return Height / DevicePixelRatio;
  const QImage Near = NearInk(Mask, Area, static_cast<int>(std::ceil(Radius + 1)));
  const QRgb Outline = Premultiplied(Look.Outline, Look.Alpha);
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y) {
    const QRgb Fill =
        Premultiplied(GradientAt(Look, (Y + 0.5) / DevicePixelRatio, Top), Look.Alpha);
    auto* Out = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    const uchar* Cover = Mask.constScanLine(Y);
    const uchar* NearRow = Near.constScanLine(Y - Area.top()) - Area.left();
    for (int X = Area.left(); X <= Area.right(); ++X) {
      if (!NearRow[X]) continue;
      if (Cover[X] == 255) {
        Out[X] = Fill;
      } else if (const int Widened = OutlineCoverage(Mask, X, Y, Taps)) {
        Out[X] = Over(Fill, Cover[X], Scaled(Outline, Widened));
      }
    }
  }
  return Height / DevicePixelRatio;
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

QImage DrawLyricLine(const QString& Text, QSize Size, qreal DevicePixelRatio,
                     const TLyricLook& Look) {
  QImage Image(std::ceil(Size.width() * DevicePixelRatio),
               std::ceil(Size.height() * DevicePixelRatio), QImage::Format_ARGB32_Premultiplied);
  if (Image.isNull()) throw TLyricDrawingError(TLyricDrawingFailure::OutOfMemory);
  Image.setDevicePixelRatio(DevicePixelRatio);
  Image.fill(Qt::transparent);
  const qsizetype Break = Text.indexOf(QLatin1Char('\n'));
  if (Look.SecondLine == TSecondLine::Same || Break < 0) {
    DrawLines(Image, Text, kTextTop, Look);
    return Image;
  }
  // The lines after the first of a time are its translation.
  const qreal Height = DrawLines(Image, Text.left(Break), kTextTop, Look);
  if (Look.SecondLine == TSecondLine::Hidden) return Image;
  TLyricLook Second = Look;
  Second.EmSize = Look.EmSize * 3 / 4;
  Second.Top = Softer(Look.Top);
  Second.Bottom = Softer(Look.Bottom);
  DrawLines(Image, Text.mid(Break + 1), kTextTop + Height, Second);
  return Image;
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
  create();
  MarkDesktopWindow(*this, kClassName);
  FCompositor = std::make_unique<TCompositorWatch>(*this, [this](bool) { ApplyShapes(); });
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    std::cerr << "vemro: the desktop lyrics cannot keep themselves on top or at the bottom of the "
                 "screen on this platform; start with QT_QPA_PLATFORM=xcb for that\n";
  connect(this, &QWindow::screenChanged, this, [this] {
    if (!FImage.isNull() && !qFuzzyCompare(FImage.devicePixelRatio(), devicePixelRatio())) Redraw();
  });
}

TDesktopLyricsWindow::~TDesktopLyricsWindow() = default;

void TDesktopLyricsWindow::FormCreate() {
  const std::vector<TScreenArea> Screens = ConnectedScreens();
  const TBox Box =
      Screens.empty() ? TBox{0, 0, 800, kHeight} : DefaultLyricsBox(Screens[0], kHeight);
  setGeometry(Box.X, Box.Y, Box.Width, Box.Height);
}

TLyricsPlace TDesktopLyricsWindow::Place() const {
  return {ScreenLayoutKey(ConnectedScreens()), x(), y() + height()};
}

void TDesktopLyricsWindow::PlaceFrom(const std::vector<TLyricsPlace>& Remembered) {
  const TBox Box = ChooseLyricsBox(Remembered, ConnectedScreens(), width(), height());
  setPosition(Box.X, Box.Y);
}

void TDesktopLyricsWindow::ShowLine(const std::string& Text) {
  const QString Line = QString::fromStdString(Text);
  if (Line == FText) return;
  // Set first: a line that fails to draw is not retried until another one comes.
  FText = Line;
  Redraw();
}

void TDesktopLyricsWindow::Redraw() {
  if (FLook.Family.isEmpty()) FLook.Family = LyricFontFamily();
  FImage = DrawLyricLine(FText, size(), devicePixelRatio(), FLook);
  ++FDrawCount;
  FInk = OpaqueRects(FImage);
  ApplyShapes();
  update();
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
  if (!FImage.isNull()) Redraw();
}

void TDesktopLyricsWindow::SetSecondLine(TSecondLine Look) {
  if (Look == FLook.SecondLine) return;
  FLook.SecondLine = Look;
  if (!FImage.isNull()) Redraw();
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

void TDesktopLyricsWindow::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.fillRect(QRect(QPoint(), size()), Qt::transparent);
  if (!FImage.isNull()) Painter.drawImage(QPoint(), FImage);
}

bool TDesktopLyricsWindow::event(QEvent* Event) {
  // Only the letters take the mouse, so any pointer event here is over a letter.
  if (!FLocked && (Event->type() == QEvent::Enter || Event->type() == QEvent::MouseMove) &&
      FOnHover)
    FOnHover();
  return QRasterWindow::event(Event);
}

}  // namespace vemro
