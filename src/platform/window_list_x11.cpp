/*
 * Asks the X server over one xcb connection which top-level windows are viewable, and brings those
 * of a given process to the front. The constructor connects and looks up the atoms once;
 * connection_ stays null when it cannot connect, and both queries then give up at once. Each call
 * reads the window list first and then asks about the windows one by one, so a window may vanish
 * in between; its missing replies read as empty or not viewable.
 */
#include "platform/window_list_x11.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "base/logging/log.h"

namespace oblanto {

struct X11WindowList::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t clientList = XCB_ATOM_NONE;
  xcb_atom_t netWmName = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
  xcb_atom_t netWmPid = XCB_ATOM_NONE;
  xcb_atom_t netActiveWindow = XCB_ATOM_NONE;

  // Needed after a failed connect too: xcb_connect gives back an object even then, and
  // xcb_disconnect must release it.
  ~Connection() {
    if (xcb) xcb_disconnect(xcb);
  }

  // The 0 has the server create a name it does not know yet, so XCB_ATOM_NONE here means the
  // request failed, not that no window manager uses the name.
  xcb_atom_t atom(const char* name) const {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::strlen(name), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
  }

  // The bytes of a property, empty when it is not set.
  std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
    // The length counts 32-bit units, so at most 16384 bytes come back and longer text is cut. A
    // property of another type than the one asked for comes back without bytes.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, name, type, 0, 4096), nullptr);
    if (!reply) return {};
    std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return bytes;
  }

  std::optional<std::vector<xcb_window_t>> topLevels() const {
    if (clientList != XCB_ATOM_NONE) {
      xcb_get_property_reply_t* reply = xcb_get_property_reply(
          xcb, xcb_get_property(xcb, 0, root, clientList, XCB_ATOM_WINDOW, 0, 65536), nullptr);
      if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::vector<xcb_window_t> windows(ids, ids + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
        return windows;
      }
      // An empty list of the right type has already been returned as no windows; only a missing or
      // differently typed property leads on to the root's children.
      std::free(reply);
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, root), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> windows(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return windows;
  }

  bool viewable(xcb_window_t window) const {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return result;
  }
};

X11WindowList::X11WindowList() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  auto connection = std::make_unique<Connection>();
  connection->xcb = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection->xcb)) {
    LOG_WARNING("window list: cannot reach the X server {}", display);
    return;
  }
  connection->root = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb)).data->root;
  connection->clientList = connection->atom("_NET_CLIENT_LIST");
  connection->netWmName = connection->atom("_NET_WM_NAME");
  connection->utf8String = connection->atom("UTF8_STRING");
  connection->netWmPid = connection->atom("_NET_WM_PID");
  connection->netActiveWindow = connection->atom("_NET_ACTIVE_WINDOW");
  // Handed over only now, so a failed connection never reaches the member; on that early return
  // the local pointer disconnects it.
  connection_ = std::move(connection);
}

// Defaulted here because unique_ptr can delete a Connection only where the type is complete.
X11WindowList::~X11WindowList() = default;

bool X11WindowList::connected() const { return connection_ && !xcb_connection_has_error(connection_->xcb); }

bool X11WindowList::activateWindowsOf(std::int64_t processId) {
  if (!connected() || processId <= 0 || connection_->netWmPid == XCB_ATOM_NONE) return false;
  std::optional<std::vector<xcb_window_t>> windows = connection_->topLevels();
  if (!windows) return false;
  // The atom exists even without a window manager, since atom() creates it, so a list with content
  // is what shows that one is running.
  const bool managed = connection_->clientList != XCB_ATOM_NONE &&
                       !connection_->property(connection_->root, connection_->clientList, XCB_ATOM_WINDOW).empty();
  bool found = false;
  for (xcb_window_t window : *windows) {
    const std::string pid = connection_->property(window, connection_->netWmPid, XCB_ATOM_CARDINAL);
    if (pid.size() != 4) continue;
    std::uint32_t value = 0;
    std::memcpy(&value, pid.data(), 4);
    // Compared in 64 bits: a process id of 4294967301 must not match a window that states 5.
    if (value != static_cast<std::uint64_t>(processId) || !connection_->viewable(window)) continue;
    found = true;
    if (managed) {
      // Source 2: a pager asks, which window managers obey even against focus-stealing rules.
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = window;
      event.type = connection_->netActiveWindow;
      event.data.data32[0] = 2;
      event.data.data32[1] = XCB_CURRENT_TIME;
      xcb_send_event(connection_->xcb, 0, connection_->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&event));
    } else {
      const std::uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(connection_->xcb, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_set_input_focus(connection_->xcb, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
  }
  // xcb only queues the requests above; without the flush they could wait until a later call. True
  // then means that a window was found and asked for, not that it has the focus.
  xcb_flush(connection_->xcb);
  return found;
}

std::optional<std::vector<OnScreenWindow>> X11WindowList::onScreenWindows() {
  if (!connection_ || xcb_connection_has_error(connection_->xcb)) return std::nullopt;
  // The window manager sets its client list again after a restart; read it afresh each time.
  std::optional<std::vector<xcb_window_t>> windows = connection_->topLevels();
  if (!windows) return std::nullopt;
  std::vector<OnScreenWindow> result;
  for (xcb_window_t window : *windows) {
    if (!connection_->viewable(window)) continue;
    OnScreenWindow entry;
    const std::string wmClass = connection_->property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds two strings, each ended by a NUL: in "xterm\0XTerm\0" the split is 5, the
    // instance is "xterm" and the class "XTerm" once its final NUL is dropped. Without a NUL the
    // whole text is the instance.
    const std::size_t split = wmClass.find('\0');
    entry.instanceName = wmClass.substr(0, split);
    if (split != std::string::npos) {
      entry.className = wmClass.substr(split + 1);
      if (!entry.className.empty() && entry.className.back() == '\0') entry.className.pop_back();
    }
    entry.title = connection_->property(window, connection_->netWmName, connection_->utf8String);
    if (entry.title.empty()) entry.title = connection_->property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace oblanto
