#include "desktop/X11Window.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace vemro {

void SetWindowClass(QWindow& Window, const QByteArray& Name) {
  auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!X11 || !X11->connection()) return;
  Window.create();
  QByteArray Value = Name + '\0' + Name + '\0';
  xcb_change_property(X11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(Window.winId()),
                      XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(Value.size()),
                      Value.constData());
  xcb_flush(X11->connection());
}

}  // namespace vemro
