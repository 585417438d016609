#pragma once
// What the player's windows need of the window system beyond Qt: their own window class,
// and for the desktop lyrics no taskbar or pager entry and an input region apart from what
// is drawn.

#include <QRect>

#include <vector>

class QByteArray;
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

}  // namespace vemro
