/*
 * Uses Qt's own xcb connection for what QWindow lacks: WM_CLASS and EWMH states, input and
 * bounding shapes, pixels put straight into a window, and notice of the compositing manager. Each
 * window call first checks that Qt runs on xcb and has a connection, and does nothing otherwise.
 * The one exception is the input region, which also has a Wayland path through QWindow::setMask.
 * TDirectPixels sets itself up on its first Put, and TCompositorWatch filters native events,
 * comparing each XFixes selection notice with its last known state.
 */
#include "platform/X11Window.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vemro {
namespace {

// This is nullptr when Qt is not on X11, so callers test the result before any xcb call.
xcb_connection_t* X11Connection() {
  auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return X11 ? X11->connection() : nullptr;
}

// Interns Name, creating the atom when the server lacks it because only_if_exists is 0. Returns
// XCB_ATOM_NONE when the reply fails; the reply xcb allocated is freed here.
xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
  xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(
      Connection, xcb_intern_atom(Connection, 0, std::strlen(Name), Name), nullptr);
  const xcb_atom_t Result = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(Reply);
  return Result;
}

std::vector<xcb_rectangle_t> NativeRects(const std::vector<QRect>& Rects) {
  std::vector<xcb_rectangle_t> Native;
  Native.reserve(Rects.size());
  for (const QRect& R : Rects)
    Native.push_back({static_cast<int16_t>(R.x()), static_cast<int16_t>(R.y()),
                      static_cast<uint16_t>(R.width()), static_cast<uint16_t>(R.height())});
  return Native;
}

// The number of the X screen whose root holds Window.
int ScreenNumber(xcb_connection_t* Connection, xcb_window_t Window) {
  xcb_get_geometry_reply_t* Geometry =
      xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Window), nullptr);
  const xcb_window_t Root = Geometry ? Geometry->root : xcb_window_t(XCB_WINDOW_NONE);
  std::free(Geometry);
  // Screens are counted in the order the server's setup lists their roots. A failed geometry
  // request, or a root that is not in the list, gives screen 0.
  int Number = 0;
  for (auto It = xcb_setup_roots_iterator(xcb_get_setup(Connection)); It.rem;
       xcb_screen_next(&It), ++Number)
    if (It.data->root == Root) return Number;
  return 0;
}

bool SelectionOwned(xcb_connection_t* Connection, xcb_atom_t Selection) {
  xcb_get_selection_owner_reply_t* Reply = xcb_get_selection_owner_reply(
      Connection, xcb_get_selection_owner(Connection, Selection), nullptr);
  const bool Owned = Reply && Reply->owner != XCB_WINDOW_NONE;
  std::free(Reply);
  return Owned;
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
  // All three states go out as one REPLACE of _NET_WM_STATE, so any state the property held before
  // is dropped.
  const xcb_atom_t States[] = {Atom(Connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(Connection, "_NET_WM_STATE_SKIP_PAGER"),
                               Atom(Connection, "_NET_WM_STATE_ABOVE")};
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Id, Atom(Connection, "_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, std::size(States), States);
  SetWindowClass(Window, ClassName);
}

void SetInputRegion(QWindow& Window, const std::vector<QRect>& Rects) {
  if (xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr) {
    const std::vector<xcb_rectangle_t> Native = NativeRects(Rects);
    xcb_shape_rectangles(Connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                         XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(Window.winId()), 0,
                         0, Native.size(), Native.data());
    xcb_flush(Connection);
    return;
  }
  // On Wayland the mask is the input region, in logical pixels.
  if (!DesktopLyricsCanShow()) return;
  // Device pixels become logical ones, rounded outward so the region covers at least the given
  // rect. At ratio 1.5, x 3..10 and y 0..5 become x 2..7 and y 0..3, since ceil(11 / 1.5) - 1 = 7
  // and ceil(6 / 1.5) - 1 = 3.
  const qreal Ratio = Window.devicePixelRatio();
  QRegion Region;
  for (const QRect& R : Rects)
    Region += QRect(
        QPoint(std::floor(R.left() / Ratio), std::floor(R.top() / Ratio)),
        QPoint(std::ceil((R.right() + 1) / Ratio) - 1, std::ceil((R.bottom() + 1) / Ratio) - 1));
  Window.setMask(Region);
}

void SetDrawnShape(QWindow& Window, const std::vector<QRect>& Drawn, bool Composited) {
  xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr;
  if (!Connection) return;
  const auto Id = static_cast<xcb_window_t>(Window.winId());
  if (Composited) {
    // A None pixmap removes the bounding shape, so the whole window shows again.
    xcb_shape_mask(Connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, Id, 0, 0, XCB_PIXMAP_NONE);
  } else {
    const std::vector<xcb_rectangle_t> Native = NativeRects(Drawn);
    xcb_shape_rectangles(Connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, Id, 0, 0, Native.size(), Native.data());
  }
  xcb_flush(Connection);
}

bool TDirectPixels::Prepare() {
  // Marked prepared before any check, so setup is tried only once; after a failure, each Put
  // returns false.
  FPrepared = true;
  xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr;
  if (!Connection) return false;
  FConnection = Connection;
  FDrawable = static_cast<xcb_window_t>(FWindow.winId());
  xcb_get_geometry_reply_t* Geometry =
      xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, FDrawable), nullptr);
  FDepth = Geometry ? Geometry->depth : 0;
  std::free(Geometry);
  // 32-bit pixels in the byte order of QImage's on a little-endian machine.
  const xcb_setup_t* Setup = xcb_get_setup(Connection);
  // Any other depth or byte order leaves FUsable false, so every Put returns false and the caller
  // paints through Qt.
  if ((FDepth != 24 && FDepth != 32) || Setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
      QSysInfo::ByteOrder != QSysInfo::LittleEndian)
    return false;
  // xcb reports the request limit in 4-byte units, and 64 bytes are kept for the PutImage header.
  // A limit of 65535 units gives 262076 bytes, so an area 500 pixels wide (2000 bytes a row) goes
  // 131 rows per request.
  FMaxBytes = xcb_get_maximum_request_length(Connection) * 4 - 64;
  FContext = xcb_generate_id(Connection);
  xcb_create_gc(Connection, FContext, FDrawable, 0, nullptr);
  return FUsable = true;
}

TDirectPixels::~TDirectPixels() {
  if (FContext) xcb_free_gc(FConnection, FContext);
}

void TDirectPixels::Flush() {
  if (FUsable) xcb_flush(FConnection);
}

bool TDirectPixels::Put(const QImage& Image, const QRect& Rect) {
  if (!FPrepared) Prepare();
  // Rect is clipped to the image, so an area partly outside it sends only the part within.
  const QRect Area = Rect & Image.rect();
  if (!FUsable || Image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  if (Area.isEmpty()) return true;
  const uint32_t RowBytes = Area.width() * 4;
  // Each request carries at least one row.
  const int RowsAtOnce = std::max<int>(1, FMaxBytes / RowBytes);
  std::vector<uint8_t> Rows;
  for (int Top = Area.top(); Top <= Area.bottom(); Top += RowsAtOnce) {
    // The last chunk may be shorter: 300 rows at 131 per request go as 131, 131 and 38.
    const int Count = std::min(RowsAtOnce, Area.bottom() + 1 - Top);
    Rows.resize(size_t(RowBytes) * Count);
    for (int Y = 0; Y < Count; ++Y)
      std::memcpy(Rows.data() + size_t(Y) * RowBytes,
                  Image.constScanLine(Top + Y) + Area.left() * 4, RowBytes);
    xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FDrawable, FContext, Area.width(), Count,
                  Area.left(), Top, 0, FDepth, Rows.size(), Rows.data());
  }
  return true;
}

TCompositorWatch::TCompositorWatch(QWindow& Window, std::function<void(bool)> OnChange)
    : FOnChange(std::move(OnChange)) {
  xcb_connection_t* Connection = OnX11() ? X11Connection() : nullptr;
  if (!Connection) return;
  const xcb_query_extension_reply_t* XFixes = xcb_get_extension_data(Connection, &xcb_xfixes_id);
  // Without XFixes no change can be heard, so the watch keeps reporting composited and installs no
  // filter.
  if (!XFixes || !XFixes->present) return;
  std::free(xcb_xfixes_query_version_reply(
      Connection,
      xcb_xfixes_query_version(Connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
      nullptr));
  FFirstEvent = XFixes->first_event;
  FWindow = static_cast<xcb_window_t>(Window.winId());
  // The compositing manager of screen n owns _NET_WM_CM_Sn, for example _NET_WM_CM_S0 on the first
  // screen.
  const std::string Name = "_NET_WM_CM_S" + std::to_string(ScreenNumber(Connection, FWindow));
  FSelection = Atom(Connection, Name.c_str());
  xcb_xfixes_select_selection_input(Connection, FWindow, FSelection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(Connection);
  // Asked after selecting the events, so that no change falls between the two.
  FComposited = SelectionOwned(Connection, FSelection);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TCompositorWatch::~TCompositorWatch() {
  // FWindow is set only on the path that installs the filter, so the filter is removed only when
  // it was installed.
  if (FWindow) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TCompositorWatch::nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) {
  if (Type != "xcb_generic_event_t") return false;
  const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
  // The top bit marks events sent by other clients, and masking it keeps those events too. XFixes
  // event codes are counted from the extension's first_event.
  if ((Event->response_type & 0x7f) != FFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) return false;
  const auto* Notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(Event);
  if (Notify->window != FWindow || Notify->selection != FSelection) return false;
  // A new owner means composited; a destroyed owner window or a closed owner client leaves no
  // manager.
  const bool Composited = Notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                          Notify->owner != XCB_WINDOW_NONE;
  if (Composited != FComposited) {
    FComposited = Composited;
    if (FOnChange) FOnChange(Composited);
  }
  return false;
}

}  // namespace vemro
