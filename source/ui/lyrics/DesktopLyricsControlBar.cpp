#include "ui/lyrics/DesktopLyricsControlBar.h"

#include "platform/X11Window.h"
#include "ui/lyrics/DesktopLyricsWindow.h"
#include "ui/lyrics/LyricsSearchDialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <span>

namespace vemro {
namespace {

constexpr int kOffsetStepMs = 500;
enum TGlyph { kLater, kEarlier, kSmaller, kLarger, kWrongLyrics, kLock, kSearch, kClose };

// The buttons from the strip's left end, and those at its right end, left to right.
constexpr int kFirstLeftX = 11, kLeftStep = 31;
constexpr int kLastRightX = 267, kRightStep = 35;
// The bar over the lyrics window: its top edge so far above theirs, its bottom edge so far
// above their bottom.
constexpr int kLyricsTop = 59, kAboveLyricsBottom = 25;

// "A" with a small sign at its lower right.
void DrawSizeGlyph(QPainter& P, bool Larger) {
  QFont Font = P.font();
  Font.setPixelSize(15);
  Font.setBold(true);
  P.setFont(Font);
  P.setPen(Qt::white);
  P.drawText(QRectF(0, 1, 14, 18), Qt::AlignCenter, QStringLiteral("A"));
  P.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(13, 13), QPointF(19, 13));
  if (Larger) P.drawLine(QPointF(16, 10), QPointF(16, 16));
}

// A ring with a stroke: through it (a struck-out circle) or from it (a magnifier).
void DrawRingGlyph(QPainter& P, QPointF Centre, qreal Radius, QLineF Stroke) {
  P.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  P.setBrush(Qt::NoBrush);
  P.drawEllipse(Centre, Radius, Radius);
  P.drawLine(Stroke);
}

// The white pictograms, 20 px at the screen's ratio.
QIcon GlyphIcon(TGlyph Glyph, qreal Ratio) {
  QPixmap Pixmap(QSize(20, 20) * Ratio);
  Pixmap.setDevicePixelRatio(Ratio);
  Pixmap.fill(Qt::transparent);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  P.setBrush(Qt::white);
  switch (Glyph) {
    case kEarlier:  // the mirror image of "later"
      P.translate(20, 0);
      P.scale(-1, 1);
      [[fallthrough]];
    case kLater:
      P.drawRect(QRectF(3, 4, 2.5, 12));
      P.drawPolygon(QPolygonF({{17, 4}, {17, 16}, {7, 10}}));
      break;
    case kWrongLyrics: DrawRingGlyph(P, {10, 10}, 7, {{5, 15}, {15, 5}}); break;  // "not these"
    case kSearch: DrawRingGlyph(P, {8.5, 8.5}, 5, {{12.3, 12.3}, {17, 17}}); break;
    case kSmaller:
    case kLarger: DrawSizeGlyph(P, Glyph == kLarger); break;
    case kLock:
      P.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      P.setBrush(Qt::NoBrush);
      P.drawArc(QRectF(6, 3, 8, 10), 0, 180 * 16);
      P.drawLine(QPointF(6, 8), QPointF(6, 10));
      P.drawLine(QPointF(14, 8), QPointF(14, 10));
      P.setPen(Qt::NoPen);
      P.setBrush(Qt::white);
      P.drawRoundedRect(QRectF(4, 9, 12, 9), 1.5, 1.5);
      break;
    case kClose:
      P.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
      P.drawLine(QPointF(5, 5), QPointF(15, 15));
      P.drawLine(QPointF(15, 5), QPointF(5, 15));
      break;
  }
  return QIcon(Pixmap);
}

// A drag surface: it hands its mouse to the bar in its own coordinates.
class TDragSurface : public QWidget {
public:
  TDragSurface(TDesktopLyricsControlBar& Bar, QColor Fill, int Radius)
      : QWidget(&Bar), FBar(Bar), FFill(Fill), FRadius(Radius) {
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (FFill.alpha() == 0) return;
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(FFill);
    P.drawRoundedRect(rect(), FRadius, FRadius);
  }
  void mousePressEvent(QMouseEvent* Event) override {
    FBar.StartDrag(Event->button(), Event->position());
  }
  void mouseMoveEvent(QMouseEvent* Event) override {
    FBar.Drag(pos(), Event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* Event) override { FBar.EndDrag(Event->button()); }

private:
  TDesktopLyricsControlBar& FBar;
  QColor FFill;
  int FRadius;
};

}  // namespace

TDesktopLyricsControlBar::TDesktopLyricsControlBar(TDesktopLyricsWindow& Lyrics,
                                                   IDispatcher& Dispatcher)
    : FLyrics(Lyrics), FDispatcher(Dispatcher), FKeeper(std::make_unique<TLyricThreadKeeper>()) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The bar never takes the focus, and its buttons' hints are all it says.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setWindowTitle(QStringLiteral("vemro 桌面歌词操作"));
  setCursor(Qt::SizeAllCursor);
  setMouseTracking(true);

  FHoverCheckTimer = Dispatcher.CreateTimer();
  FHoverCheckTimer->SetInterval(2000);
  FHoverCheckTimer->SetHandler([this] { CheckHover(); });
  FHideTimer = Dispatcher.CreateTimer();
  FHideTimer->SetInterval(1000);
  FHideTimer->SetHandler([this] { hide(); });
  FormCreate();

  FLyrics.SetControlBar([this] { LyricsHovered(); }, [this] { hide(); });
  FLyrics.installEventFilter(this);
  connect(&FLyrics, &TDesktopLyricsWindow::placeLost, this, [this] {
    if (FHost) FHost->LyricsPlaceLost();
  });
}

TDesktopLyricsControlBar::~TDesktopLyricsControlBar() {
  FLyrics.removeEventFilter(this);
  FLyrics.SetControlBar(nullptr, nullptr);
  SetHost(nullptr);
}

void TDesktopLyricsControlBar::FormCreate() {
  FStripSurface = new TDragSurface(*this, Qt::black, 0);
  FLetterSurface = new TDragSurface(*this, QColor(0xFD, 0xFD, 0xFD, 0), 8);
  const TButton LeftButtons[] = {
      {kLater, tr("向后0.5秒"), &TDesktopLyricsControlBar::ShiftLater},
      {kEarlier, tr("向前0.5秒"), &TDesktopLyricsControlBar::ShiftEarlier},
      {kSmaller, tr("歌词缩小"), &TDesktopLyricsControlBar::Smaller},
      {kLarger, tr("歌词放大"), &TDesktopLyricsControlBar::Larger},
  };
  const TButton RightButtons[] = {
      {kWrongLyrics, tr("歌词不对"), &TDesktopLyricsControlBar::RefuseShownLyrics},
      {kLock, tr("锁定歌词"), &TDesktopLyricsControlBar::LockLyrics},
      {kSearch, tr("手动搜索歌词"), &TDesktopLyricsControlBar::OpenSearchDialog},
      {kClose, tr("关闭歌词"), &TDesktopLyricsControlBar::CloseLyrics},
  };
  AddButtonRow(LeftButtons, kFirstLeftX, kLeftStep);
  AddButtonRow(RightButtons, kLastRightX - kRightStep * int(std::size(RightButtons) - 1),
               kRightStep);
  for (QWidget* Surface : {FStripSurface, FLetterSurface}) Surface->installEventFilter(this);

  create();
  MarkDesktopWindow(*windowHandle(), "vemro 桌面歌词操作");
  FCompositor =
      std::make_unique<TCompositorWatch>(*windowHandle(), [this](bool) { FollowLyrics(); });
  FollowLyrics();
}

void TDesktopLyricsControlBar::FollowLyrics() {
  const QRect L = FLyrics.geometry();
  setGeometry(L.x(), L.y() - kLyricsTop, L.width(), kLyricsTop + L.height() - kAboveLyricsBottom);
  FStripSurface->setGeometry((width() - 305) / 2, (kStripHeight - 35) / 2, 305, 35);
  FLetterSurface->setGeometry(0, kStripHeight, width(), height() - kStripHeight);

  // The sides of the strip let the mouse through; the two surfaces take it everywhere,
  // the transparent one too. Without a compositor the transparent surface cannot be
  // shown, and then takes no input either.
  const qreal Ratio = devicePixelRatio();
  auto Native = [Ratio](QRect R) {
    return QRect(
        QPoint(std::floor(R.left() * Ratio), std::floor(R.top() * Ratio)),
        QPoint(std::ceil((R.right() + 1) * Ratio) - 1, std::ceil((R.bottom() + 1) * Ratio) - 1));
  };
  SetInputRegion(*windowHandle(),
                 {Native(FStripSurface->geometry()), Native(FLetterSurface->geometry())});
  SetDrawnShape(*windowHandle(), {Native(FStripSurface->geometry())}, FCompositor->Composited());
}

void TDesktopLyricsControlBar::AddButtonRow(std::span<const TButton> Buttons, int FirstX,
                                            int Step) {
  int X = FirstX;
  for (const TButton& Button : Buttons) {
    AddButton(FStripSurface, {X, 6}, Button.Glyph, Button.Hint, Button.Click);
    X += Step;
  }
}

QToolButton* TDesktopLyricsControlBar::AddButton(QWidget* Strip, QPoint At, int Glyph,
                                                 const QString& Hint,
                                                 void (TDesktopLyricsControlBar::*Click)()) {
  auto* Button = new QToolButton(Strip);
  Button->setGeometry(At.x(), At.y(), 33, 23);
  Button->setIcon(GlyphIcon(static_cast<TGlyph>(Glyph), devicePixelRatioF()));
  Button->setIconSize({20, 20});
  Button->setToolTip(Hint);
  Button->setAccessibleName(Hint);
  Button->setAutoRaise(true);
  Button->setCursor(Qt::ArrowCursor);
  Button->setMouseTracking(true);
  Button->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; }"
                     "QToolButton:hover { background: rgba(255, 255, 255, 60); }"
                     "QToolButton:pressed { background: rgba(255, 255, 255, 110); }"));
  Button->installEventFilter(this);
  connect(Button, &QToolButton::clicked, this, Click);
  return Button;
}

void TDesktopLyricsControlBar::SetHost(ILyricsHost* Host) {
  if (!Host) {
    delete FDialog.data();
    FKeeper = std::make_unique<TLyricThreadKeeper>();
  }
  FHost = Host;
}

TLyricsSearchDialog* TDesktopLyricsControlBar::SearchDialog() const { return FDialog; }

size_t TDesktopLyricsControlBar::ThreadsLeftRunning() const { return FKeeper->Count(); }

void TDesktopLyricsControlBar::ShiftLater() {
  if (FHost) FHost->ShiftLyricOffset(-kOffsetStepMs);
}

void TDesktopLyricsControlBar::ShiftEarlier() {
  if (FHost) FHost->ShiftLyricOffset(kOffsetStepMs);
}

void TDesktopLyricsControlBar::RefuseShownLyrics() {
  if (FHost) FHost->RefuseShownLyrics();
}

void TDesktopLyricsControlBar::OpenSearchDialog() {
  if (!FHost) return;
  if (FDialog) {
    FDialog->raise();
    return;
  }
  // Without a current entry there is nothing to search for or to save under.
  const std::optional<TLyricTrack> Track = FHost->CurrentLyricTrack();
  if (!Track) return;
  FDialog = new TLyricsSearchDialog(*FHost, FDispatcher, *FKeeper, *Track);
  FDialog->Open();
}

void TDesktopLyricsControlBar::Smaller() {
  if (FHost) FHost->StepLyricsSize(-1);
}

void TDesktopLyricsControlBar::Larger() {
  if (FHost) FHost->StepLyricsSize(+1);
}

void TDesktopLyricsControlBar::LockLyrics() {
  if (FHost) FHost->LockDesktopLyrics();
  hide();
}

void TDesktopLyricsControlBar::CloseLyrics() {
  if (FHost) FHost->DesktopLyricsClosed();
  FLyrics.SetLyricsShown(false);
  hide();
}

// Runs only while the bar is up (showEvent to hideEvent).
void TDesktopLyricsControlBar::CheckHover() { FHideTimer->SetEnabled(true); }

void TDesktopLyricsControlBar::showEvent(QShowEvent* Event) {
  FHoverCheckTimer->SetEnabled(true);
  QWidget::showEvent(Event);
}

void TDesktopLyricsControlBar::hideEvent(QHideEvent* Event) {
  FHoverCheckTimer->SetEnabled(false);
  FHideTimer->SetEnabled(false);
  QWidget::hideEvent(Event);
}

void TDesktopLyricsControlBar::LyricsHovered() {
  FHideTimer->SetEnabled(false);
  if (isVisible()) return;
  MarkDesktopWindow(*windowHandle(), "vemro 桌面歌词操作");
  show();
}

void TDesktopLyricsControlBar::StartDrag(Qt::MouseButton Button, QPointF At) {
  FDownX = static_cast<int32_t>(std::lrint(At.x()));
  FDownY = static_cast<int32_t>(std::lrint(At.y()));
  if (Button == Qt::LeftButton) FDragging = true;
}

void TDesktopLyricsControlBar::Drag(QPoint Surface, QPoint Global) {
  if (FDragging) {
    // From the pointer's place on the screen: a move may arrive before the window
    // system has placed the bar where the last one put it.
    const QPoint Target = Global - Surface - QPoint(FDownX, FDownY);
    const QPoint Delta = Target - pos();
    move(Target);
    FLyrics.MoveBy(Delta.x(), Delta.y());
    FMoved = FMoved || !Delta.isNull();
  }
  FHideTimer->SetEnabled(false);
}

void TDesktopLyricsControlBar::EndDrag(Qt::MouseButton Button) {
  if (Button != Qt::LeftButton) return;
  FDragging = false;
  if (FMoved && FHost) FHost->LyricsMoved();
  FMoved = false;
}

// Where no compositor shows the bar's transparent surface, the letters under it take the
// mouse themselves, and dragging them drags as the surface would.
void TDesktopLyricsControlBar::DragByLetters(QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* Mouse = static_cast<QMouseEvent*>(Event);
      StartDrag(Mouse->button(), Mouse->position());
      break;
    }
    case QEvent::MouseMove:
      if (FDragging)
        Drag(FLyrics.position() - pos(),
             static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
      break;
    case QEvent::MouseButtonRelease: EndDrag(static_cast<QMouseEvent*>(Event)->button()); break;
    default: break;
  }
}

bool TDesktopLyricsControlBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FLyrics) {
    // A new text size changes the lyrics window's height; a reset or other screens, its place.
    if (Event->type() == QEvent::Resize) FollowLyrics();
    else if (Event->type() == QEvent::Move) move(FLyrics.x(), FLyrics.y() - kLyricsTop);
    DragByLetters(Event);
    return false;
  }
  // The pointer over any part of the bar keeps it up.
  if (Event->type() == QEvent::MouseMove || Event->type() == QEvent::Enter)
    FHideTimer->SetEnabled(false);
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace vemro
