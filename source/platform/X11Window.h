#pragma once
// What the player's windows need of the window system beyond Qt: their own window class,
// and for the desktop lyrics no taskbar or pager entry and an input region apart from what
// is drawn.

#include <QAbstractNativeEventFilter>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;
class QByteArray;
class QImage;
class QWindow;

namespace vemro {

bool OnX11();
// A window system is there to show the desktop lyrics on (not offscreen or minimal).
bool DesktopLyricsCanShow();
// WM_CLASS, both its instance and its class part. Does nothing off X11. Creates the native
// window if needed.
void SetWindowClass(QWindow& Window, const QByteArray& Name);
// Before the window is mapped: always on top without a taskbar or pager entry, and the
// X11 class ClassName (UTF-8). Window managers drop these states when a window is
// withdrawn, so call it again before each show.
void MarkDesktopWindow(QWindow& Window, const char* ClassName);
// Only Rects (in the window's device pixels) take the mouse; the rest passes through.
// On X11 this is the input shape alone, so nothing drawn is clipped.
void SetInputRegion(QWindow& Window, const std::vector<QRect>& Rects);
// Without a compositing manager the transparent pixels of a per-pixel-alpha window show as
// black: then only Drawn (device pixels) of it is shown, as its X bounding shape, which
// also bounds its input. With one the whole window is shown. Does nothing off X11.
void SetDrawnShape(QWindow& Window, const std::vector<QRect>& Drawn, bool Composited);

// Pixels sent straight to a window's X window, past Qt's backing store, which would wake
// the program again for an update request and clear and copy the area first: for small
// changes many times a second. The window's next paint by Qt must draw what this sent.
class TDirectPixels {
public:
  explicit TDirectPixels(QWindow& Window) : FWindow(Window) {}
  ~TDirectPixels();
  TDirectPixels(const TDirectPixels&) = delete;
  TDirectPixels& operator=(const TDirectPixels&) = delete;
  // Rect (device pixels) of Image (premultiplied ARGB, as large as the window) onto the
  // window. False when it cannot go this way (off X11, an unusual visual): paint it then.
  bool Put(const QImage& Image, const QRect& Rect);
  // Sends what was put.
  void Flush();

private:
  bool Prepare();

  QWindow& FWindow;
  xcb_connection_t* FConnection = nullptr;
  uint32_t FDrawable = 0, FContext = 0;
  uint8_t FDepth = 0;
  uint32_t FMaxBytes = 0;
  bool FUsable = false, FPrepared = false;
};

// Whether a compositing manager runs on the X screen of a window (an owner of the
// _NET_WM_CM_S<screen> selection), and a call the moment that changes: the X server tells
// of every change of the owner (XFixes), nothing is polled. Off X11 it is always composited.
class TCompositorWatch : public QAbstractNativeEventFilter {
public:
  // Creates the native window of Window if needed; Window outlives the watch.
  TCompositorWatch(QWindow& Window, std::function<void(bool Composited)> OnChange);
  ~TCompositorWatch() override;
  TCompositorWatch(const TCompositorWatch&) = delete;
  TCompositorWatch& operator=(const TCompositorWatch&) = delete;

  bool Composited() const { return FComposited; }
  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override;

private:
  std::function<void(bool)> FOnChange;
  uint32_t FWindow = 0, FSelection = 0;
  uint8_t FFirstEvent = 0;
  bool FComposited = true;
};

}  // namespace vemro
