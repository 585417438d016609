/*
 * Acts as the system tray manager of screen 0 over its own X connection. The constructor creates a
 * hidden 1x1 input-only window, takes the tray selection with it and broadcasts the MANAGER
 * message. WaitDockRequest then drains the connection's events, looking for a tray-opcode message
 * that asks for docking.
 */
#include "TrayHost.h"

#include <cstring>
#include <thread>

namespace vemro::test {

namespace {
constexpr uint32_t kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
}

TTrayHost::TTrayHost(const std::string& Display) {
  FConnection = xcb_connect(Display.c_str(), nullptr);
  // xcb_connect returns a connection object even on failure, and the destructor still frees it.
  // FWindow stays 0 here, so Running is false.
  if (xcb_connection_has_error(FConnection)) return;
  xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
  const xcb_window_t Window = xcb_generate_id(FConnection);
  xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t Selection = Atom("_NET_SYSTEM_TRAY_S0");
  FOpcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
  xcb_set_selection_owner(FConnection, Window, Selection, XCB_CURRENT_TIME);

  // The MANAGER announcement carries the timestamp, the selection atom and the owner window. It
  // goes to the root with StructureNotify, so tray clients waiting for a manager see it.
  xcb_client_message_event_t Manager{};
  Manager.response_type = XCB_CLIENT_MESSAGE;
  Manager.format = 32;
  Manager.window = Screen->root;
  Manager.type = Atom("MANAGER");
  Manager.data.data32[0] = XCB_CURRENT_TIME;
  Manager.data.data32[1] = Selection;
  Manager.data.data32[2] = Window;
  xcb_send_event(FConnection, 0, Screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&Manager));
  xcb_flush(FConnection);
  // FWindow is set last, so Running turns true only after the announcement has been flushed.
  FWindow = Window;
}

TTrayHost::~TTrayHost() {
  if (FConnection) xcb_disconnect(FConnection);
}

xcb_atom_t TTrayHost::Atom(const char* Name) {
  // Each call is a blocking round trip to the server; a failed reply gives XCB_ATOM_NONE.
  auto Cookie = xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(Name)), Name);
  xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(FConnection, Cookie, nullptr);
  const xcb_atom_t Atom = Reply ? Reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(Reply);
  return Atom;
}

bool TTrayHost::WaitDockRequest(std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (Running() && std::chrono::steady_clock::now() < Deadline) {
    while (xcb_generic_event_t* Event = xcb_poll_for_event(FConnection)) {
      bool Dock = false;
      // The top bit marks events sent with SendEvent, as dock requests are, so it is masked off
      // before comparing. data32[1] holds the tray opcode.
      if ((Event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        auto* Message = reinterpret_cast<xcb_client_message_event_t*>(Event);
        Dock = Message->type == FOpcode && Message->data.data32[1] == kRequestDock;
      }
      free(Event);
      // Other events are freed and dropped. When the host is not running the loop never starts,
      // and false comes back at once.
      if (Dock) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace vemro::test
