#pragma once
// The desktop lyrics window: one line of lyrics drawn straight onto the desktop as
// outlined, gradient-filled letters on a fully transparent window. Only the letters take
// the mouse; everywhere else clicks fall through to the window underneath. The window
// knows nothing of lyrics: it is handed a text and draws it, and the timing of that text,
// from which it shows the part already sung in a second colour (the karaoke fill).

#include "lyrics/LyricsUiInterfaces.h"

#include <QBackingStore>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;
class QScreen;

namespace vemro {

class TCompositorWatch;
class TDirectPixels;

// A drawing failure. Status follows the drawing library's status values the messages
// were named after (FontFamilyNotFound is 14, OutOfMemory 3).
enum class TLyricDrawingFailure { OutOfMemory, NoFont };

class TLyricDrawingError : public std::runtime_error {
public:
  explicit TLyricDrawingError(TLyricDrawingFailure Failure);
  TLyricDrawingFailure Failure() const { return FFailure; }

private:
  TLyricDrawingFailure FFailure;
};

struct TLyricLook {
  QColor Top{0, 0, 255};
  QColor Bottom{50, 205, 154};
  QColor Outline{220, 220, 220};
  uint8_t Alpha = 255;
  QString Family;                              // an installed family; see LyricFontFamily
  static constexpr qreal kDefaultEmSize = 28;  // pixels: the 37 px font's point size at 96 dpi
  qreal EmSize = kDefaultEmSize;
  TSecondLine SecondLine = TSecondLine::Smaller;
  // The karaoke fill: the part already sung, in a gradient of its own.
  QColor SungTop{255, 90, 0};
  QColor SungBottom{255, 222, 40};
};

// A row of laid-out text: the shown text's positions Begin..End (blanks at its end left
// out), its band, and where each position lies (X[Position - Begin]), in logical pixels.
struct TTextRow {
  int Begin = 0, End = 0;
  qreal Top = 0, Bottom = 0;
  std::vector<qreal> X;
};

// The line drawn once in each colour, the same ink in both, and where its text lies.
struct TDrawnLyrics {
  QImage Unsung, Sung;
  std::vector<TTextRow> Rows;
};

// The family to draw with: Wanted when installed, else an installed CJK family, else any
// installed family. Throws TLyricDrawingError(NoFont) when there is none.
QString LyricFontFamily(const QString& Wanted = QStringLiteral("新宋体"));

// The line as the window shows it: Size logical pixels at DevicePixelRatio, fully
// transparent but for the letters. Lines separated by "\n" are each centred on a line
// of their own, those after the first as Look.SecondLine says; a line too wide wraps, and what
// falls below the image is cut. Throws TLyricDrawingError(OutOfMemory) when the image cannot be
// allocated.
TDrawnLyrics DrawLyrics(const QString& Text, QSize Size, qreal DevicePixelRatio,
                        const TLyricLook& Look);
// DrawLyrics' unsung image.
QImage DrawLyricLine(const QString& Text, QSize Size, qreal DevicePixelRatio,
                     const TLyricLook& Look);

// Where the sung colour shows for the sung Parts: the rows' bands up to where each part
// ends, in logical pixels. A row passed in full takes the whole width, its outline included.
QRegion SungRegion(const TDrawnLyrics& Drawn, const std::vector<TSungPart>& Parts);
// Paints the Dirty part of the drawn lyrics, in the sung colour inside Sung, replacing what
// Painter's device held there. Costs two image copies of Dirty, never a drawing of text.
void PaintLyrics(QPainter& Painter, const TDrawnLyrics& Drawn, const QRegion& Sung,
                 const QRegion& Dirty);

// The pixels of Image whose alpha is not 0, as rectangles in its own pixels: runs of
// each row, with equal runs of neighbouring rows merged.
std::vector<QRect> OpaqueRects(const QImage& Image);

class TDesktopLyricsWindow : public QWindow, public IDesktopLyrics {
  Q_OBJECT
public:
  static constexpr int kHeight = 92;  // at the default text size
  // The window's height for a text size: kHeight grown or shrunk in proportion.
  static int HeightFor(qreal TextSize);

  TDesktopLyricsWindow();
  ~TDesktopLyricsWindow() override;

  // ILyricLine: draws Text unless it is the text drawn last.
  void ShowLine(const std::string& Text) override;
  bool LyricsShown() const override { return isVisible(); }
  void SetLyricsShown(bool Shown) override;
  void CloseControlBar() override;
  void SetLocked(bool Locked) override;
  void SetTextSize(int32_t Pixels) override;
  void SetSecondLine(TSecondLine Look) override;
  void SetFill(TLyricFill Fill) override;
  // ILyricLine: the fill follows the position, moving on by itself while the song plays.
  void ShowTiming(const TLineTiming& Timing, int32_t PositionMs, bool Playing) override;
  TLyricsPlace Place() const override;
  void PlaceFrom(const std::vector<TLyricsPlace>& Remembered) override;
  bool Locked() const { return FLocked; }

  // The control bar, told of the pointer over the letters and hidden with the window.
  void SetControlBar(std::function<void()> OnHover, std::function<void()> OnClose);
  // Moves the window by Dx, Dy.
  void MoveBy(int Dx, int Dy);
  const QString& Text() const { return FText; }
  // How many times a line was drawn, and the fill moved, for the tests.
  int DrawCount() const { return FDrawCount; }
  int FillSteps() const { return FFillSteps; }
  // The fill moves on by itself (a timer runs).
  bool FillMoving() const { return FFillTimer.isActive(); }

signals:
  // The screens changed under the window: their layout is another than the one it was placed
  // on, or its place is no longer on them.
  void placeLost();

protected:
  void exposeEvent(QExposeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate();
  // Screens come, go and change in bursts of signals; the place is looked at once after.
  void WatchScreen(QScreen* Screen);
  void CheckPlace();
  void Redraw();
  // The letters take the pointer, and without a compositor only they are shown.
  void ApplyShapes();
  // Shows the fill at the position now; stops the timer once it has nothing to move.
  void StepFill();
  // Paints Dirty and hands it to the window system at once: the fill's steps wake the
  // program once each, with no update request queued behind them.
  void PaintNow(const QRegion& Dirty);
  // The fill's step: Changed, which only changed colour, sent as pixels of the two images.
  void ShowChangedFill(const QRegion& Changed);

  QString FText;
  TLyricLook FLook;
  TDrawnLyrics FDrawn;
  std::vector<QRect> FInk;  // the drawn pixels, the same in both colours
  TLyricFill FFill = TLyricFill::Auto;
  TLineTiming FTiming;
  int32_t FFillEnd = kNoFillEnd;  // FillEnd of the timing
  int32_t FPositionMs = 0;        // the position last told, at FToldAt
  QElapsedTimer FToldAt;
  bool FPlaying = false;
  QRegion FSung;  // where the sung colour shows now
  QTimer FFillTimer;
  QBackingStore FStore{this};
  std::unique_ptr<TDirectPixels> FDirect;
  int FFillSteps = 0;
  std::unique_ptr<TCompositorWatch> FCompositor;
  int FDrawCount = 0;
  std::string FPlacedOn;  // the screen layout the window was last placed on
  QTimer FScreensSettle;
  bool FLocked = false;
  std::function<void()> FOnHover, FOnBarClose;
};

}  // namespace vemro
