#pragma once
// The desktop lyrics window: one line of lyrics drawn straight onto the desktop as
// outlined, gradient-filled letters on a fully transparent window. Only the letters take
// the mouse; everywhere else clicks fall through to the window underneath. The window
// knows nothing of lyrics: it is handed a text and draws it.

#include "lyrics/LyricsUiInterfaces.h"

#include <QColor>
#include <QImage>
#include <QRasterWindow>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemro {

class TCompositorWatch;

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
  TSecondLine SecondLine = TSecondLine::Same;
};

// The family to draw with: Wanted when installed, else an installed CJK family, else any
// installed family. Throws TLyricDrawingError(NoFont) when there is none.
QString LyricFontFamily(const QString& Wanted = QStringLiteral("新宋体"));

// The line as the window shows it: Size logical pixels at DevicePixelRatio, fully
// transparent but for the letters. Lines separated by "\n" are each centred on a line
// of their own, those after the first as Look.SecondLine says; a line too wide wraps, and what
// falls below the image is cut. Throws TLyricDrawingError(OutOfMemory) when the image cannot be
// allocated.
QImage DrawLyricLine(const QString& Text, QSize Size, qreal DevicePixelRatio,
                     const TLyricLook& Look);

// The pixels of Image whose alpha is not 0, as rectangles in its own pixels: runs of
// each row, with equal runs of neighbouring rows merged.
std::vector<QRect> OpaqueRects(const QImage& Image);

class TDesktopLyricsWindow : public QRasterWindow, public IDesktopLyrics {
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
  TLyricsPlace Place() const override;
  void PlaceFrom(const std::vector<TLyricsPlace>& Remembered) override;
  bool Locked() const { return FLocked; }

  // The control bar, told of the pointer over the letters and hidden with the window.
  void SetControlBar(std::function<void()> OnHover, std::function<void()> OnClose);
  // Moves the window by Dx, Dy.
  void MoveBy(int Dx, int Dy);
  const QString& Text() const { return FText; }
  // How many times a line was drawn, for the tests.
  int DrawCount() const { return FDrawCount; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  void FormCreate();
  void Redraw();
  // The letters take the pointer, and without a compositor only they are shown.
  void ApplyShapes();

  QString FText;
  TLyricLook FLook;
  QImage FImage;
  std::vector<QRect> FInk;  // the drawn pixels of FImage
  std::unique_ptr<TCompositorWatch> FCompositor;
  int FDrawCount = 0;
  bool FLocked = false;
  std::function<void()> FOnHover, FOnBarClose;
};

}  // namespace vemro
