#pragma once
// What Qt does not say of a window to the X server.

class QWindow;
class QByteArray;

namespace vemro {

// WM_CLASS, both its instance and its class part (Qt sets the class part to the
// application name). Does nothing off X11. Creates the native window if needed.
void SetWindowClass(QWindow& Window, const QByteArray& Name);

}  // namespace vemro
