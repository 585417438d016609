#include "platform/X11Window.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vemro {
namespace {

xcb_connection_t* X11Connection() {
  auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return X11 ? X11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
  xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(
      Connection, xcb_intern_atom(Connection, 0, std::strlen(Name), Name), nullptr);
  const xcb_atom_t Result = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(Reply);
  return Result;
}

}  // namespace

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool DesktopLyricsCanShow() {
  return OnX11() || QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void SetWindowClass(QWindow& Window, const QByteArray& Name) {
  xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr;
  if (!Connection) return;
  Window.create();
  // Instance and class, each ended by a NUL (Qt sets the class part to the application name).
  const QByteArray Value = Name + '\0' + Name + '\0';
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(Window.winId()),
                      XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(Value.size()),
                      Value.constData());
  xcb_flush(Connection);
}

void MarkDesktopWindow(QWindow& Window, const char* ClassName) {
  xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr;
  if (!Connection) return;
  const auto Id = static_cast<xcb_window_t>(Window.winId());
  const xcb_atom_t States[] = {Atom(Connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(Connection, "_NET_WM_STATE_SKIP_PAGER"),
                               Atom(Connection, "_NET_WM_STATE_ABOVE")};
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Id, Atom(Connection, "_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, std::size(States), States);
  SetWindowClass(Window, ClassName);
}

void SetInputRegion(QWindow& Window, const std::vector<QRect>& Rects) {
  if (xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr) {
    std::vector<xcb_rectangle_t> Native;
    Native.reserve(Rects.size());
    for (const QRect& R : Rects)
      Native.push_back({static_cast<int16_t>(R.x()), static_cast<int16_t>(R.y()),
                        static_cast<uint16_t>(R.width()), static_cast<uint16_t>(R.height())});
    xcb_shape_rectangles(Connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                         XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(Window.winId()), 0,
                         0, Native.size(), Native.data());
    xcb_flush(Connection);
    return;
  }
  // On Wayland the mask is the input region, in logical pixels.
  if (!DesktopLyricsCanShow()) return;
  const qreal Ratio = Window.devicePixelRatio();
  QRegion Region;
  for (const QRect& R : Rects)
    Region += QRect(
        QPoint(std::floor(R.left() / Ratio), std::floor(R.top() / Ratio)),
        QPoint(std::ceil((R.right() + 1) / Ratio) - 1, std::ceil((R.bottom() + 1) / Ratio) - 1));
  Window.setMask(Region);
}

}  // namespace vemro
