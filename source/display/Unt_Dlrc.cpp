#include "display/Unt_Dlrc.h"

#include "display/DesktopWindow.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <QScreen>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <iostream>

namespace vemro {
namespace {

constexpr std::array<const char*, 21> kGpStatusNames = {
    "Ok",          "GenericError",         "InvalidParameter",       "OutOfMemory",
    "ObjectBusy",  "InsufficientBuffer",   "NotImplemented",         "Win32Error",
    "WrongState",  "Aborted",              "FileNotFound",           "ValueOverflow",
    "AccessDenied", "UnknownImageFormat",  "FontFamilyNotFound",     "FontStyleNotFound",
    "NotTrueTypeFont", "UnsupportedGdiplusVersion", "GdiplusNotInitialized",
    "PropertyNotFound", "PropertyNotSupported"};

constexpr const char* kClassName = "vemro 桌面歌词";
constexpr int kTextTop = 5;
constexpr qreal kOutlineWidth = 3.0;

// The glyph outlines of Text laid out in a box Width wide, each line centred.
QPainterPath TextPath(const QString& Text, qreal Width, const QFont& Font) {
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

  QPainterPath Path;
  Path.setFillRule(Qt::WindingFill);
  for (const QGlyphRun& Run : Layout.glyphRuns()) {
    const QRawFont Raw = Run.rawFont();
    const QList<quint32> Glyphs = Run.glyphIndexes();
    const QList<QPointF> Positions = Run.positions();
    for (qsizetype K = 0; K < Glyphs.size(); ++K)
      Path.addPath(Raw.pathForGlyph(Glyphs[K]).translated(Positions[K]));
  }
  return Path;
}

}  // namespace

EGdiplusException::EGdiplusException(int Status)
    : std::runtime_error("Gdiplus Error: " + GpStatusName(Status)), FStatus(Status) {}

std::string GpStatusName(int Status) {
  if (Status >= 0 && Status < static_cast<int>(kGpStatusNames.size())) return kGpStatusNames[Status];
  return "Status " + std::to_string(Status);
}

QString LyricFontFamily(const QString& Wanted) {
  const QStringList Installed = QFontDatabase::families();
  if (Installed.contains(Wanted)) return Wanted;
  for (const char* Candidate : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei",
                                "WenQuanYi Micro Hei", "Droid Sans Fallback", "AR PL UMing CN"})
    if (Installed.contains(QLatin1String(Candidate))) return QLatin1String(Candidate);
  for (const QString& Family : Installed)
    if (QFontDatabase::writingSystems(Family).contains(QFontDatabase::SimplifiedChinese)) return Family;
  if (Installed.isEmpty()) throw EGdiplusException(kGpFontFamilyNotFound);
  return Installed.front();
}

QImage DrawLyricLine(const QString& Text, QSize Size, qreal DevicePixelRatio, const TLyricLook& Look) {
  QImage Image(std::ceil(Size.width() * DevicePixelRatio), std::ceil(Size.height() * DevicePixelRatio),
               QImage::Format_ARGB32_Premultiplied);
  if (Image.isNull()) throw EGdiplusException(kGpOutOfMemory);
  Image.setDevicePixelRatio(DevicePixelRatio);
  Image.fill(Qt::transparent);

  QFont Font(Look.Family);
  Font.setPixelSize(qRound(Look.EmSize));
  Font.setBold(true);
  // The outline is drawn from the glyph shapes, so hinting only distorts them.
  Font.setHintingPreference(QFont::PreferNoHinting);
  const QPainterPath Path = TextPath(Text, Size.width(), Font).translated(0, kTextTop);

  QLinearGradient Fill(0, kTextTop, 0, kTextTop + Look.EmSize);
  Fill.setColorAt(0, Look.Top);
  Fill.setColorAt(1, Look.Bottom);
  Fill.setSpread(QGradient::ReflectSpread);

  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setOpacity(Look.Alpha / 255.0);
  Painter.strokePath(Path, QPen(Look.Outline, kOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  Painter.fillPath(Path, Fill);
  return Image;
}

std::vector<QRect> OpaqueRects(const QImage& Image) {
  const QImage Argb = Image.format() == QImage::Format_ARGB32_Premultiplied || Image.format() == QImage::Format_ARGB32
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

TPelmarDeskTopLrc::TPelmarDeskTopLrc() {
  setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  QSurfaceFormat Format = format();
  Format.setAlphaBufferSize(8);
  setFormat(Format);
  setTitle(QStringLiteral("vemro 桌面歌词"));
  try {
    FLook.Family = LyricFontFamily();
  } catch (const EGdiplusException&) {
    // Said by the first line drawn.
  }
  FormCreate();
  create();
  MarkDesktopWindow(*this, kClassName);
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    std::cerr << "vemro: the desktop lyrics cannot keep themselves on top or at the bottom of the "
                 "screen on this platform; start with QT_QPA_PLATFORM=xcb for that\n";
  connect(this, &QWindow::screenChanged, this, [this] {
    if (!FImage.isNull() && !qFuzzyCompare(FImage.devicePixelRatio(), devicePixelRatio())) Redraw();
  });
}

TPelmarDeskTopLrc::~TPelmarDeskTopLrc() = default;

void TPelmarDeskTopLrc::FormCreate() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  const QRect Whole = Screen->geometry();
  const QRect Work = Screen->availableGeometry();
  const int TaskbarHeight = Whole.bottom() - Work.bottom();
  setGeometry(Whole.x() + 25, Whole.y() + Whole.height() - kHeight - TaskbarHeight, Whole.width() - 50, kHeight);
}

void TPelmarDeskTopLrc::ShowLine(const std::string& Text) {
  const QString Line = QString::fromStdString(Text);
  if (Line == FText) return;
  // Set first: a line that fails to draw is not retried until another one comes.
  FText = Line;
  Redraw();
}

void TPelmarDeskTopLrc::Redraw() {
  if (FLook.Family.isEmpty()) FLook.Family = LyricFontFamily();
  FImage = DrawLyricLine(FText, size(), devicePixelRatio(), FLook);
  ++FDrawCount;
  ApplyInputShape();
  update();
}

void TPelmarDeskTopLrc::ApplyInputShape() { SetInputRegion(*this, OpaqueRects(FImage)); }

void TPelmarDeskTopLrc::SetLyricsShown(bool Shown) {
  if (!Shown) {
    CloseControlBar();
    hide();
    return;
  }
  // A window manager drops the states of a withdrawn window.
  MarkDesktopWindow(*this, kClassName);
  show();
}

void TPelmarDeskTopLrc::CloseControlBar() {
  if (FOnBarClose) FOnBarClose();
}

void TPelmarDeskTopLrc::SetControlBar(std::function<void()> OnHover, std::function<void()> OnClose) {
  FOnHover = std::move(OnHover);
  FOnBarClose = std::move(OnClose);
}

void TPelmarDeskTopLrc::MoveBy(int Dx, int Dy) { setPosition(position() + QPoint(Dx, Dy)); }

void TPelmarDeskTopLrc::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.fillRect(QRect(QPoint(), size()), Qt::transparent);
  if (!FImage.isNull()) Painter.drawImage(QPoint(), FImage);
}

bool TPelmarDeskTopLrc::event(QEvent* Event) {
  // Only the letters take the mouse, so any pointer event here is over a letter.
  if ((Event->type() == QEvent::Enter || Event->type() == QEvent::MouseMove) && FOnHover) FOnHover();
  return QRasterWindow::event(Event);
}

}  // namespace vemro
