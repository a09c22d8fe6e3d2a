#include "platform/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/chrome_api.h"
#include "platform/gui_api.h"
#include "platform/process.h"
#include "platform/sid.h"
#include "platform/utf16.h"

namespace quorvel::platform::x11 {
namespace {

// Handle layout: the low 40 bits an X window (XIDs have 29), the kind of
// focused field above it and the focused object's number above that;
// process and token handles carry the pid below a tag of their own.
constexpr int FOCUS_SHIFT = 40;
constexpr int OBJECT_SHIFT = FOCUS_SHIFT + 2;
static_assert(OBJECT_SHIFT + FOCUS_OBJECT_BITS <= 64);
constexpr Hwnd WINDOW_BITS = (Hwnd{1} << FOCUS_SHIFT) - 1;
constexpr Handle PROCESS_TAG = Handle{1} << 48;
constexpr Handle TOKEN_TAG = Handle{2} << 48;
constexpr Handle DESKTOP_HANDLE = Handle{3} << 48;
constexpr long ICONIC_STATE = 3;

unsigned long window_of(Hwnd hwnd) { return static_cast<unsigned long>(hwnd & WINDOW_BITS); }
FocusKind kind_of(Hwnd hwnd) { return static_cast<FocusKind>((hwnd >> FOCUS_SHIFT) & 3); }

template <class T>
Result<T> no(std::uint32_t code, std::string text) {
  return Result<T>::failure(code, std::move(text));
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A property's items (8, 16 or 32 bits each, 32-bit ones as longs, as Xlib
// hands them out); none when the window lacks it.
std::optional<std::vector<unsigned char>> property(Display* d, Window w, Atom name, Atom type, int& format,
                                                    unsigned long& items) {
  Atom actual = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  items = 0;
  if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &format, &items, &after, &data) != Success ||
      actual == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
  std::vector<unsigned char> bytes(data, data + items * unit);
  XFree(data);
  return bytes;
}

std::vector<long> longs(Display* d, Window w, const char* name, Atom type) {
  int format = 0;
  unsigned long items = 0;
  const auto bytes = property(d, w, atom(d, name), type, format, items);
  if (!bytes || format != 32) return {};
  std::vector<long> values(items);
  std::memcpy(values.data(), bytes->data(), items * sizeof(long));
  return values;
}

std::u16string limited(const std::u16string& text, std::uint32_t capacity) {
  return text.substr(0, capacity ? capacity - 1 : 0);
}

}  // namespace

struct X11Windows::Facts {
  bool viewable = false;
  bool iconic = false;
};

std::shared_ptr<X11Windows> X11Windows::open(const std::string& display) {
  auto connection = Connection::open(display);
  if (!connection) return nullptr;
  return std::shared_ptr<X11Windows>(new X11Windows(std::move(connection)));
}

X11Windows::X11Windows(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

std::optional<X11Windows::Facts> X11Windows::facts(unsigned long window) {
  if (!connection_->alive() || window == 0) return std::nullopt;
  Display* d = connection_->display();
  take_x_error();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, window, &attributes) || take_x_error() || !connection_->alive()) return std::nullopt;
  Facts f;
  f.viewable = attributes.map_state == IsViewable;
  const auto state = longs(d, window, "WM_STATE", atom(d, "WM_STATE"));
  const auto net_state = longs(d, window, "_NET_WM_STATE", XA_ATOM);
  const long hidden = static_cast<long>(atom(d, "_NET_WM_STATE_HIDDEN"));
  f.iconic = (!state.empty() && state[0] == ICONIC_STATE) ||
             std::find(net_state.begin(), net_state.end(), hidden) != net_state.end();
  take_x_error();
  return f;
}

Pid X11Windows::pid_of(unsigned long window) {
  Display* d = connection_->display();
  const auto pid = longs(d, window, "_NET_WM_PID", XA_CARDINAL);
  if (!pid.empty() && pid[0] > 0) return static_cast<Pid>(pid[0]);
  // Without the property: the process at the other end of the window's
  // client connection, as the server knows it.
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  Pid found = 0;
  if (XResQueryClientIds(d, 1, &spec, &count, &ids) == Success) {
    for (long i = 0; i < count && !found; ++i) {
      const pid_t owner = XResGetClientPid(&ids[i]);
      if (owner > 0) found = static_cast<Pid>(owner);
    }
    XResClientIdsDestroy(count, ids);
  }
  take_x_error();
  return found;
}

// The window a program made of a top-level one: the window itself, or under
// a window manager's frame the first one below it that the manager manages.
unsigned long X11Windows::client_of(unsigned long window) {
  Display* d = connection_->display();
  const Window root = DefaultRootWindow(d);
  Window top = window;
  for (Window w = window; w && w != root;) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    top = w;
    w = parent;
  }
  const Atom wm_state = atom(d, "WM_STATE");
  std::vector<Window> level{top};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      int format = 0;
      unsigned long items = 0;
      if (property(d, w, wm_state, wm_state, format, items)) return w;
      Window r = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(d, w, &r, &parent, &children, &count) && children) {
        next.insert(next.end(), children, children + count);
        XFree(children);
      }
    }
    level.swap(next);
  }
  return top;
}

std::optional<std::uint32_t> X11Windows::idle_ms() {
  auto lock = connection_->lock();
  if (!connection_->alive()) return std::nullopt;
  Display* d = connection_->display();
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(d, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<std::uint32_t> leer;
  if (XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) && connection_->alive()) {
    leer = static_cast<std::uint32_t>(info->idle);
  }
  XFree(info);
  return leer;
}

std::optional<bool> X11Windows::focused_full_screen() {
  auto lock = connection_->lock();
  if (!connection_->alive()) return std::nullopt;
  const unsigned long window = active_window();
  if (window == 0 || !connection_->alive()) return std::nullopt;
  Display* d = connection_->display();
  const auto states = longs(d, window, "_NET_WM_STATE", XA_ATOM);
  const long voll = static_cast<long>(atom(d, "_NET_WM_STATE_FULLSCREEN"));
  return std::find(states.begin(), states.end(), voll) != states.end();
}

unsigned long X11Windows::active_window() {
  Display* d = connection_->display();
  const auto active = longs(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (!active.empty() && active[0] != 0 && facts(static_cast<unsigned long>(active[0]))) {
    return static_cast<unsigned long>(active[0]);
  }
  // No window manager says which: the window with the keyboard focus.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (!connection_->alive() || focus == None || focus == PointerRoot || focus == DefaultRootWindow(d)) return 0;
  return client_of(focus);
}

Result<ThreadProcess> X11Windows::get_window_thread_process_id(Hwnd hwnd) {
  auto lock = connection_->lock();
  const unsigned long window = window_of(hwnd);
  if (!facts(window)) return no<ThreadProcess>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  return Result<ThreadProcess>::success({static_cast<Tid>(window), pid_of(window)});
}

Pid X11Windows::get_current_process_id() { return static_cast<Pid>(current_process_id()); }
Tid X11Windows::get_current_thread_id() { return static_cast<Tid>(current_thread_id()); }

Result<Handle> X11Windows::open_process(std::uint32_t, bool, Pid pid) {
  if (pid == 0 || !process_running(static_cast<int>(pid))) return no<Handle>(ERROR_INVALID_PARAMETER, "no such process");
  const Handle handle = PROCESS_TAG | pid;
  std::lock_guard guard(handles_mutex_);
  handles_.insert(handle);
  return Result<Handle>::success(handle);
}

Result<std::u16string> X11Windows::query_full_process_image_name(Handle process, std::uint32_t, std::uint32_t capacity) {
  {
    std::lock_guard guard(handles_mutex_);
    if (!handles_.count(process) || (process & ~Handle{0xFFFFFFFF}) != PROCESS_TAG) {
      return no<std::u16string>(ERROR_INVALID_HANDLE, "not a process handle");
    }
  }
  const auto identity = process_identity(static_cast<int>(process & 0xFFFFFFFF));
  if (!identity.ok()) return no<std::u16string>(identity.last_error, identity.error_text);
  const std::u16string path = to_utf16(identity.value.image.string());
  if (path.size() >= capacity) return no<std::u16string>(ERROR_INSUFFICIENT_BUFFER, "path longer than the buffer");
  return Result<std::u16string>::success(path);
}

Result<bool> X11Windows::close_handle(Handle handle) {
  std::lock_guard guard(handles_mutex_);
  if (!handles_.erase(handle)) return no<bool>(ERROR_INVALID_HANDLE, "not an open handle");
  return Result<bool>::success(true);
}

Result<Handle> X11Windows::open_process_token(Handle process, std::uint32_t) {
  std::lock_guard guard(handles_mutex_);
  if (!handles_.count(process)) return no<Handle>(ERROR_INVALID_HANDLE, "not a process handle");
  const Handle token = TOKEN_TAG | (process & 0xFFFFFFFF);
  handles_.insert(token);
  return Result<Handle>::success(token);
}

Result<bool> X11Windows::get_token_information(Handle token, std::uint32_t info_class, void* buffer,
                                               std::uint32_t length, std::uint32_t* needed) {
  {
    std::lock_guard guard(handles_mutex_);
    if (!handles_.count(token) || (token & ~Handle{0xFFFFFFFF}) != TOKEN_TAG) {
      return no<bool>(ERROR_INVALID_HANDLE, "not a token handle");
    }
  }
  if (info_class != TOKEN_INTEGRITY_LEVEL_CLASS) return no<bool>(ERROR_INVALID_PARAMETER, "class");
  // X has no integrity levels: every client of the display gets our input
  // alike, so every process counts as the same level as ours.
  if (!write_integrity_label(buffer, length, needed, INTEGRITY_MEDIUM)) {
    return no<bool>(ERROR_INSUFFICIENT_BUFFER, "buffer too small");
  }
  return Result<bool>::success(true);
}

Result<std::u16string> X11Windows::get_class_name(Hwnd hwnd, std::uint32_t capacity) {
  auto lock = connection_->lock();
  const unsigned long window = window_of(hwnd);
  if (!facts(window)) return no<std::u16string>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (capacity == 0) return no<std::u16string>(ERROR_INSUFFICIENT_BUFFER, "no buffer");
  if (kind_of(hwnd) != FocusKind::none) return Result<std::u16string>::success(limited(u"Edit", capacity));
  if (auto own = own_classes_.find(window); own != own_classes_.end()) {
    return Result<std::u16string>::success(limited(own->second, capacity));
  }
  XClassHint hint{nullptr, nullptr};
  std::u16string name;
  if (XGetClassHint(connection_->display(), window, &hint)) {
    if (hint.res_class) name = to_utf16(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  take_x_error();
  return Result<std::u16string>::success(limited(name, capacity));
}

Result<std::int32_t> X11Windows::get_window_long(Hwnd hwnd, std::int32_t index) {
  auto lock = connection_->lock();
  const auto f = facts(window_of(hwnd));
  if (!f) return no<std::int32_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (index != GWL_STYLE) return Result<std::int32_t>::success(0);
  std::uint32_t style = 0;
  if (f->viewable || f->iconic) style |= WS_VISIBLE;
  if (f->iconic) style |= WS_MINIMIZE;
  if (kind_of(hwnd) == FocusKind::password) style |= ES_PASSWORD;
  return Result<std::int32_t>::success(static_cast<std::int32_t>(style));
}

Result<bool> X11Windows::is_window(Hwnd hwnd) {
  auto lock = connection_->lock();
  const bool exists = facts(window_of(hwnd)).has_value();
  if (!connection_->alive()) return no<bool>(ERROR_INVALID_HANDLE, "X display gone");
  return Result<bool>::success(exists);
}

Result<bool> X11Windows::is_window_visible(Hwnd hwnd) {
  auto lock = connection_->lock();
  const auto f = facts(window_of(hwnd));
  // An iconified window stays visible in Windows' sense; X unmaps it.
  return Result<bool>::success(f && (f->viewable || f->iconic));
}

Result<bool> X11Windows::is_iconic(Hwnd hwnd) {
  auto lock = connection_->lock();
  const auto f = facts(window_of(hwnd));
  return Result<bool>::success(f && f->iconic);
}

Result<bool> X11Windows::bring_window_to_top(Hwnd hwnd) {
  auto lock = connection_->lock();
  const unsigned long window = window_of(hwnd);
  if (!facts(window)) return no<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  XRaiseWindow(connection_->display(), window);
  return Result<bool>::success(connection_->sync_errors() == 0);
}

Result<bool> X11Windows::set_foreground_window(Hwnd hwnd) {
  auto lock = connection_->lock();
  const unsigned long window = window_of(hwnd);
  if (!facts(window)) return no<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  Display* d = connection_->display();
  const Window root = DefaultRootWindow(d);
  const auto supported = longs(d, root, "_NET_SUPPORTED", XA_ATOM);
  const Atom active = atom(d, "_NET_ACTIVE_WINDOW");
  if (std::find(supported.begin(), supported.end(), static_cast<long>(active)) != supported.end()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // asked for by a pager: the manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
  }
  return Result<bool>::success(connection_->sync_errors() == 0);
}

Result<Hwnd> X11Windows::get_foreground_window() {
  auto lock = connection_->lock();
  const Hwnd front = connection_->alive() ? active_window() : 0;
  if (!connection_->alive()) return no<Hwnd>(ERROR_INVALID_HANDLE, "X display gone");
  return Result<Hwnd>::success(front);
}

Result<bool> X11Windows::get_gui_thread_info(Tid thread, GUITHREADINFO& info) {
  if (info.cbSize != sizeof(GUITHREADINFO)) return no<bool>(ERROR_INVALID_PARAMETER, "cbSize");
  unsigned long window = thread;
  Pid pid = 0;
  {
    auto lock = connection_->lock();
    if (window == 0) window = active_window();
    if (!facts(window)) return no<bool>(ERROR_INVALID_PARAMETER, "no such thread");
    pid = pid_of(window);
  }
  const std::uint32_t size = info.cbSize;
  info = GUITHREADINFO{};
  info.cbSize = size;
  info.hwndActive = window;
  const Focus focus = pid ? focus_.ask(pid, FOCUS_LOOKUP_LIMIT) : Focus{};
  if (focus.kind != FocusKind::none) {
    info.hwndFocus = (Hwnd{focus.object} << OBJECT_SHIFT) | (Hwnd{static_cast<std::uint8_t>(focus.kind)} << FOCUS_SHIFT) |
                     window;
  }
  return Result<bool>::success(true);
}

bool X11Windows::ping(unsigned long window, std::chrono::milliseconds limit) {
  Display* d = connection_->display();
  const Atom protocols = atom(d, "WM_PROTOCOLS");
  const Atom net_ping = atom(d, "_NET_WM_PING");
  Atom* offered = nullptr;
  int count = 0;
  bool pingable = false;
  if (XGetWMProtocols(d, window, &offered, &count)) {
    pingable = std::find(offered, offered + count, net_ping) != offered + count;
    XFree(offered);
  }
  take_x_error();
  // A program that does not take part answers as Windows would for a
  // window whose messages cannot be followed: at once.
  if (!pingable) return true;
  const Window root = DefaultRootWindow(d);
  if (!root_selected_) {
    // The answer goes to the root window, to whoever listens there (the
    // protocol names the substructure masks, some programs the structure
    // one).
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    root_selected_ = true;
  }
  const long stamp = static_cast<long>(++ping_serial_ & 0x7FFFFFFF);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(net_ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
  // The program answers once its event loop got this far, so everything
  // sent to it before has been read by then.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (connection_->alive()) {
    while (connection_->alive() && XPending(d)) {
      XNextEvent(d, &event);
      if (event.type == ClientMessage && event.xclient.window == root && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == net_ping && event.xclient.data.l[1] == stamp) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{ConnectionNumber(d), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left.count()));
  }
  return false;
}

std::string X11Windows::title(Hwnd hwnd) {
  auto lock = connection_->lock();
  const unsigned long window = window_of(hwnd);
  if (!facts(window)) return "";
  Display* d = connection_->display();
  int format = 0;
  unsigned long items = 0;
  auto name = property(d, window, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), format, items);
  if (!name) name = property(d, window, XA_WM_NAME, AnyPropertyType, format, items);
  take_x_error();
  return name && format == 8 ? std::string(name->begin(), name->end()) : "";
}

Result<std::intptr_t> X11Windows::send_message_timeout(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                                       std::uintptr_t lparam, std::uint32_t,
                                                       std::uint32_t timeout_ms, std::uintptr_t* result) {
  if (result) *result = 0;
  const FocusKind kind = kind_of(hwnd);
  {
    auto lock = connection_->lock();
    if (!facts(window_of(hwnd))) return no<std::intptr_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  }
  auto answer = [&](std::uintptr_t value) {
    if (result) *result = value;
    return Result<std::intptr_t>::success(1);
  };
  switch (msg) {
    case WM_NULL: {
      auto lock = connection_->lock();
      if (!ping(window_of(hwnd), std::chrono::milliseconds(timeout_ms))) {
        return no<std::intptr_t>(ERROR_TIMEOUT, "the window's program did not answer");
      }
      return answer(0);
    }
    case EM_GETPASSWORDCHAR:
      if (kind == FocusKind::unclear) return no<std::intptr_t>(ERROR_TIMEOUT, "the accessibility bus did not answer");
      return answer(kind == FocusKind::password ? u'\u25CF' : 0);
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
      if (kind != FocusKind::none) break;
      const std::u16string text = to_utf16(title(hwnd));
      if (msg == WM_GETTEXTLENGTH) return answer(text.size());
      if (wparam == 0 || lparam == 0) return answer(0);
      const std::size_t n = std::min<std::size_t>(text.size(), wparam - 1);
      auto* out = reinterpret_cast<char16_t*>(lparam);
      std::copy_n(text.data(), n, out);
      out[n] = u'\0';
      return answer(n);
    }
    default: break;
  }
  return no<std::intptr_t>(ERROR_CALL_NOT_IMPLEMENTED, "message not answered on X");
}

Result<Hwnd> X11Windows::create_window(const std::u16string& class_name, Hwnd) {
  auto lock = connection_->lock();
  if (!connection_->alive()) return no<Hwnd>(ERROR_INVALID_HANDLE, "X display gone");
  Display* d = connection_->display();
  XSetWindowAttributes attributes{};
  const Window window = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
                                      &attributes);
  const long pid = current_process_id();
  XChangeProperty(d, window, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  if (connection_->sync_errors() != 0) return no<Hwnd>(ERROR_NOT_ENOUGH_MEMORY, "window not made");
  own_classes_[window] = class_name;
  return Result<Hwnd>::success(window);
}

Result<Handle> X11Windows::open_input_desktop(std::uint32_t, bool, std::uint32_t) {
  return Result<Handle>::success(DESKTOP_HANDLE);
}

Result<std::vector<Hwnd>> X11Windows::enum_windows() {
  auto lock = connection_->lock();
  if (!connection_->alive()) return no<std::vector<Hwnd>>(ERROR_INVALID_HANDLE, "X display gone");
  Display* d = connection_->display();
  const Window root = DefaultRootWindow(d);
  std::vector<Hwnd> out;
  const auto clients = longs(d, root, "_NET_CLIENT_LIST", XA_WINDOW);
  if (!clients.empty()) {
    for (const long w : clients) out.push_back(static_cast<Hwnd>(w));
  } else {
    // No window manager keeps a list: the root's children, each as the
    // client a program made of it.
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &count) && children) {
      for (unsigned int i = 0; i < count; ++i) {
        const unsigned long client = client_of(children[i]);
        if (client && std::find(out.begin(), out.end(), static_cast<Hwnd>(client)) == out.end()) {
          out.push_back(static_cast<Hwnd>(client));
        }
      }
      XFree(children);
    }
  }
  take_x_error();
  return Result<std::vector<Hwnd>>::success(std::move(out));
}

Result<bool> X11Windows::show_top_level(Hwnd hwnd, std::int32_t cmd) {
  auto lock = connection_->lock();
  const unsigned long window = window_of(hwnd);
  const auto f = facts(window);
  if (!f) return no<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  Display* d = connection_->display();
  if (cmd == SW_HIDE) {
    XUnmapWindow(d, window);
  } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
    XIconifyWindow(d, window, DefaultScreen(d));
  } else {
    // Mapping an iconified client is how ICCCM brings it back.
    XMapRaised(d, window);
  }
  const bool was_visible = f->viewable || f->iconic;
  return Result<bool>::success(connection_->sync_errors() == 0 && was_visible);
}

Result<bool> X11Windows::close_desktop(Handle desktop) {
  if (desktop != DESKTOP_HANDLE) return no<bool>(ERROR_INVALID_HANDLE, "not a desktop handle");
  return Result<bool>::success(true);
}

}  // namespace quorvel::platform::x11
