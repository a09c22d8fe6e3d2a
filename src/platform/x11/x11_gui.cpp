#include "platform/x11/x11_gui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <limits>

#include "platform/rechteck_mass.h"
#include "platform/sim/gui.h"
#include "platform/sim/state.h"
#include "platform/utf16.h"

namespace quorvel::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A window handle from the window facts: the X window in the low 40 bits.
constexpr Hwnd WINDOW_BITS = (Hwnd{1} << 40) - 1;
constexpr Handle MONITOR_BASE = 0x7100;
// The events' thread waits no longer than this between two looks at the
// server, so a move that arrived while no one read the connection still
// wakes it soon.
constexpr auto SERVER_LOOK = std::chrono::milliseconds(10);

unsigned long window_of(Hwnd hwnd) { return static_cast<unsigned long>(hwnd & WINDOW_BITS); }

template <class T>
Result<T> no(std::uint32_t code, const char* what) {
  return Result<T>::failure(code, what);
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<long> longs(Display* d, Window w, Atom name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(d, w, name, 0, 1024, False, type, &actual, &format, &items, &after, &data) == Success &&
      actual != None && format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    out.assign(values, values + items);
  }
  if (data) XFree(data);
  return out;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.right > r.left && r.bottom > r.top ? r : a;
}

bool compositor_present(Display* d) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, atom(d, name.c_str())) != None;
}

// One premultiplied BGRA word made opaque: the colour it stands for.
std::uint32_t opaque(std::uint32_t px) {
  const std::uint32_t a = px >> 24;
  if (a == 0) return 0;
  auto channel = [&](int shift) { return std::min<std::uint32_t>(255, ((px >> shift) & 0xFF) * 255 / a) << shift; };
  return channel(16) | channel(8) | channel(0);
}

}  // namespace

std::shared_ptr<X11Gui> X11Gui::open(const std::string& display) {
  auto connection = Connection::open(display);
  if (!connection) return nullptr;
  return std::shared_ptr<X11Gui>(new X11Gui(std::move(connection)));
}

X11Gui::X11Gui(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)),
      model_(std::make_shared<sim::State>()),
      paint_(std::make_unique<sim::SimGui>(model_)) {}

X11Gui::~X11Gui() {
  auto lock = connection_->lock();
  if (!connection_->alive()) return;
  Display* d = connection_->display();
  for (const auto& [hwnd, o] : own_) XDestroyWindow(d, o.window);
  if (argb_colormap_) XFreeColormap(d, argb_colormap_);
  XSync(d, False);
}

unsigned long X11Gui::x_window(Hwnd own) const {
  std::lock_guard guard(mutex_);
  auto it = own_.find(own);
  return it == own_.end() ? 0 : it->second.window;
}

bool X11Gui::own(Hwnd hwnd) const {
  std::lock_guard guard(mutex_);
  return own_.count(hwnd) != 0;
}

Handle X11Gui::get_module_handle() { return paint_->get_module_handle(); }
std::uintptr_t X11Gui::def_window_proc_address() { return paint_->def_window_proc_address(); }

// ---- another program's window -------------------------------------------

std::optional<X11Gui::Geometry> X11Gui::geometry_of(unsigned long window) {
  if (!connection_->alive() || !window) return std::nullopt;
  Display* d = connection_->display();
  take_x_error();
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, window, &a) || take_x_error()) return std::nullopt;
  int x = 0, y = 0;
  Window child = None;
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child) || take_x_error())
    return std::nullopt;
  auto extents = [&](const char* name) {
    auto v = longs(d, window, atom(d, name), XA_CARDINAL);
    v.resize(4, 0);  // left, right, top, bottom
    return v;
  };
  const auto frame = extents("_NET_FRAME_EXTENTS");
  const auto shadow = extents("_GTK_FRAME_EXTENTS");
  take_x_error();
  Geometry g;
  g.rect = RECT{static_cast<std::int32_t>(x - frame[0]), static_cast<std::int32_t>(y - frame[2]),
                static_cast<std::int32_t>(x + a.width + frame[1]), static_cast<std::int32_t>(y + a.height + frame[3])};
  g.visible = RECT{g.rect.left + static_cast<std::int32_t>(shadow[0]), g.rect.top + static_cast<std::int32_t>(shadow[2]),
                   g.rect.right - static_cast<std::int32_t>(shadow[1]),
                   g.rect.bottom - static_cast<std::int32_t>(shadow[3])};
  if (g.visible.right <= g.visible.left || g.visible.bottom <= g.visible.top) g.visible = g.rect;
  watch(window);
  return g;
}

bool X11Gui::iconic(unsigned long client) {
  Display* d = connection_->display();
  const Atom wm_state = atom(d, "WM_STATE");
  const auto state = longs(d, client, wm_state, wm_state);
  const auto net = longs(d, client, atom(d, "_NET_WM_STATE"), XA_ATOM);
  const long hidden = static_cast<long>(atom(d, "_NET_WM_STATE_HIDDEN"));
  take_x_error();
  return (!state.empty() && state[0] == 3) || std::find(net.begin(), net.end(), hidden) != net.end();
}

// Follows the window and the frame the window manager put around it.
void X11Gui::watch(unsigned long client) {
  {
    std::lock_guard guard(mutex_);
    if (watched_.count(client)) return;
  }
  Display* d = connection_->display();
  Watched w{client, 0, iconic(client)};
  if (const auto pid = longs(d, client, atom(d, "_NET_WM_PID"), XA_CARDINAL); !pid.empty() && pid[0] > 0)
    w.pid = static_cast<Pid>(pid[0]);
  XSelectInput(d, client, StructureNotifyMask | PropertyChangeMask);
  // The top-level ancestor: the frame that moves when the user drags.
  unsigned long top = client;
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == None || parent == root) break;
    top = parent;
  }
  if (top != client) XSelectInput(d, top, StructureNotifyMask);
  take_x_error();
  std::lock_guard guard(mutex_);
  watched_[client] = w;
  if (top != client) watched_[top] = w;
}

void X11Gui::raise_win_event(std::uint32_t event, const Watched& w) {
  const auto time = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  const Hwnd hwnd = w.client;
  std::lock_guard guard(wait_mutex_);
  for (const auto& [handle, hook] : hooks_) {
    if (event < hook.event_min || event > hook.event_max || (hook.pid && w.pid && hook.pid != w.pid)) continue;
    pending_[hook.thread].push_back([proc = hook.proc, handle = handle, event, hwnd, time] {
      proc(handle, event, hwnd, OBJID_WINDOW, CHILDID_SELF, 0, time);
    });
  }
  cv_.notify_all();
}

void X11Gui::drain() {
  std::vector<std::pair<std::uint32_t, Watched>> events;
  {
    auto lock = connection_->lock();
    if (!connection_->alive()) return;
    Display* d = connection_->display();
    const Atom wm_state = atom(d, "WM_STATE");
    const Atom net_state = atom(d, "_NET_WM_STATE");
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      std::lock_guard guard(mutex_);
      auto it = watched_.find(e.xany.window);
      if (it == watched_.end()) continue;
      Watched& w = it->second;
      switch (e.type) {
        case ConfigureNotify:
        case MapNotify:
        case ReparentNotify:
          events.emplace_back(EVENT_OBJECT_LOCATIONCHANGE, w);
          break;
        case PropertyNotify:
          if (e.xproperty.atom == wm_state || e.xproperty.atom == net_state) {
            const unsigned long client = w.client;
            const bool now = iconic(client);
            for (auto& [window, other] : watched_) {
              if (other.client != client || other.iconic == now) continue;
              other.iconic = now;
              if (window == client)
                events.emplace_back(now ? EVENT_SYSTEM_MINIMIZESTART : EVENT_SYSTEM_MINIMIZEEND, other);
            }
          }
          break;
        case DestroyNotify: {
          const unsigned long client = w.client;
          std::erase_if(watched_, [&](const auto& entry) { return entry.second.client == client; });
          break;
        }
        default:
          break;
      }
    }
  }
  for (const auto& [event, w] : events) raise_win_event(event, w);
}

std::vector<X11Gui::Monitor> X11Gui::monitors() {
  std::vector<Monitor> out;
  Display* d = connection_->display();
  const Window root = DefaultRootWindow(d);
  int event_base = 0, error_base = 0;
  if (XRRQueryExtension(d, &event_base, &error_base)) {
    int n = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(d, root, True, &n)) {
      for (int i = 0; i < n; ++i) {
        const RECT r{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
        out.push_back({r, r, m[i].primary != 0});
      }
      XRRFreeMonitors(m);
    }
  }
  take_x_error();
  if (out.empty()) {
    const RECT r{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    out.push_back({r, r, true});
  }
  // The first primary one leads, as the primary monitor does on Windows.
  std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
  out.front().primary = true;
  // The work area the window manager leaves of the current desktop.
  const auto area = longs(d, root, atom(d, "_NET_WORKAREA"), XA_CARDINAL);
  const auto current = longs(d, root, atom(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  const std::size_t at = 4 * static_cast<std::size_t>(current.empty() ? 0 : std::max(0L, current[0]));
  if (area.size() >= at + 4) {
    const RECT work{static_cast<std::int32_t>(area[at]), static_cast<std::int32_t>(area[at + 1]),
                    static_cast<std::int32_t>(area[at] + area[at + 2]),
                    static_cast<std::int32_t>(area[at + 1] + area[at + 3])};
    for (Monitor& m : out) m.work = intersect(m.rect, work);
  }
  take_x_error();
  return out;
}

Result<Hwnd> X11Gui::window_from_point(POINT at) {
  auto lock = connection_->lock();
  if (!connection_->alive()) return no<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "the X server is gone");
  Display* d = connection_->display();
  const Window root = DefaultRootWindow(d);
  take_x_error();
  // The server picks the topmost mapped child whose shape and input shape
  // hold the point; going down from the root ends at the deepest one.
  Window von = root, unter = 0;
  int x = at.x, y = at.y;
  for (int tiefe = 0; tiefe < 64; ++tiefe) {
    int nx = 0, ny = 0;
    Window kind = 0;
    if (!XTranslateCoordinates(d, von, von, x, y, &nx, &ny, &kind) || kind == None) break;
    int kx = 0, ky = 0;
    Window egal = 0;
    if (!XTranslateCoordinates(d, von, kind, x, y, &kx, &ky, &egal)) break;
    unter = kind;
    von = kind;
    x = kx;
    y = ky;
  }
  if (take_x_error()) return no<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "the window went away");
  return Result<Hwnd>::success(static_cast<Hwnd>(unter));
}

Result<Hwnd> X11Gui::get_ancestor(Hwnd hwnd, std::uint32_t flags) {
  auto lock = connection_->lock();
  if (!connection_->alive()) return no<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "the X server is gone");
  Display* d = connection_->display();
  const Window root = DefaultRootWindow(d);
  const auto eltern = [&](Window w) -> std::optional<Window> {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const Status ok = XQueryTree(d, w, &r, &parent, &children, &count);
    if (children) XFree(children);
    if (!ok || take_x_error()) return std::nullopt;
    return parent;
  };
  take_x_error();
  const Window w = window_of(hwnd);
  const auto parent = w && w != root ? eltern(w) : std::nullopt;
  if (!parent) return no<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (flags == GA_PARENT) return Result<Hwnd>::success(*parent == root ? 0 : static_cast<Hwnd>(*parent));
  if (flags != GA_ROOT && flags != GA_ROOTOWNER) return no<Hwnd>(ERROR_INVALID_PARAMETER, "unknown ancestor");
  // Up to the child of the root (a manager's frame, or the window itself),
  // then the client the manager keeps in it.
  Window oben = w;
  for (Window p = *parent; p && p != root;) {
    oben = p;
    const auto weiter = eltern(p);
    if (!weiter) return no<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "the window went away");
    p = *weiter;
  }
  const Atom wm_state = atom(d, "WM_STATE");
  std::vector<Window> ebene{oben};
  for (int tiefe = 0; tiefe < 3 && !ebene.empty(); ++tiefe) {
    std::vector<Window> naechste;
    for (Window k : ebene) {
      if (!longs(d, k, wm_state, wm_state).empty()) {
        take_x_error();
        return Result<Hwnd>::success(static_cast<Hwnd>(k));
      }
      Window r = 0, p = 0, *children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(d, k, &r, &p, &children, &count) && children) naechste.insert(naechste.end(), children, children + count);
      if (children) XFree(children);
    }
    ebene.swap(naechste);
  }
  take_x_error();
  return Result<Hwnd>::success(static_cast<Hwnd>(oben));
}

Result<bool> X11Gui::client_to_screen(Hwnd hwnd, POINT& point) {
  auto lock = connection_->lock();
  if (!connection_->alive()) return no<bool>(ERROR_INVALID_WINDOW_HANDLE, "the X server is gone");
  Display* d = connection_->display();
  take_x_error();
  int x = 0, y = 0;
  Window egal = 0;
  const Bool ok = XTranslateCoordinates(d, window_of(hwnd), DefaultRootWindow(d), point.x, point.y, &x, &y, &egal);
  if (!ok || take_x_error()) return no<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  point = POINT{x, y};
  return Result<bool>::success(true);
}

Result<bool> X11Gui::enum_display_monitors(Handle dc, const RECT* clip, const MonitorEnumProc& proc,
                                           std::intptr_t data) {
  if (dc != 0) return no<bool>(ERROR_INVALID_PARAMETER, "only the whole desktop");
  std::vector<Monitor> all;
  {
    auto lock = connection_->lock();
    if (!connection_->alive()) return no<bool>(ERROR_INVALID_PARAMETER, "the X server is gone");
    all = monitors();
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    RECT r = all[i].rect;
    if (clip) {
      r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
               std::min(r.bottom, clip->bottom)};
      if (r.right <= r.left || r.bottom <= r.top) continue;
    }
    if (proc(MONITOR_BASE + 4 * static_cast<Handle>(i), 0, r, data) == 0) break;
  }
  return Result<bool>::success(true);
}

Result<Handle> X11Gui::monitor_from_window(Hwnd hwnd, std::uint32_t flags) {
  RECT r{};
  if (own(hwnd)) {
    const auto mine = paint_->get_window_rect(hwnd);
    if (!mine.ok()) return no<Handle>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    r = mine.value;
  }
  auto lock = connection_->lock();
  if (!own(hwnd)) {
    const auto g = geometry_of(window_of(hwnd));
    if (!g) return no<Handle>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    r = g->rect;
  }
  const auto all = monitors();
  std::optional<std::size_t> best;
  std::int64_t best_overlap = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (const auto o = overlap(r, all[i].rect); o > best_overlap) best = i, best_overlap = o;
  if (!best && flags == MONITOR_DEFAULTTONEAREST) {
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (const auto dist = distance(r, all[i].rect); dist < best_distance) best = i, best_distance = dist;
  }
  if (!best && flags == MONITOR_DEFAULTTOPRIMARY) best = 0;
  return Result<Handle>::success(best ? MONITOR_BASE + 4 * static_cast<Handle>(*best) : 0);
}

Result<MonitorInfo> X11Gui::get_monitor_info(Handle monitor) {
  auto lock = connection_->lock();
  if (!connection_->alive()) return no<MonitorInfo>(ERROR_INVALID_HANDLE, "the display is gone");
  const auto all = monitors();
  if (monitor < MONITOR_BASE || (monitor - MONITOR_BASE) % 4 || (monitor - MONITOR_BASE) / 4 >= all.size())
    return no<MonitorInfo>(ERROR_INVALID_HANDLE, "no such monitor");
  const Monitor& m = all[(monitor - MONITOR_BASE) / 4];
  return Result<MonitorInfo>::success({m.rect, m.work, m.primary ? 1u : 0u});
}

Result<RECT> X11Gui::get_window_rect(Hwnd hwnd) {
  if (own(hwnd)) return paint_->get_window_rect(hwnd);
  auto lock = connection_->lock();
  const auto g = geometry_of(window_of(hwnd));
  if (!g) return no<RECT>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  return Result<RECT>::success(g->rect);
}

Result<std::int32_t> X11Gui::dwm_extended_frame_bounds(Hwnd hwnd, RECT& out) {
  if (own(hwnd)) return paint_->dwm_extended_frame_bounds(hwnd, out);
  auto lock = connection_->lock();
  const auto g = geometry_of(window_of(hwnd));
  if (!g) return Result<std::int32_t>{HRESULT_E_HANDLE, ERROR_INVALID_WINDOW_HANDLE, "no such window"};
  out = g->visible;
  return Result<std::int32_t>::success(0);
}

// ---- our own windows ---------------------------------------------------

Result<std::uint16_t> X11Gui::register_class(const std::u16string& name, Handle instance,
                                             std::uintptr_t window_proc) {
  return paint_->register_class(name, instance, window_proc);
}

Result<bool> X11Gui::unregister_class(const std::u16string& name, Handle instance) {
  return paint_->unregister_class(name, instance);
}

Result<Hwnd> X11Gui::create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                                      const std::u16string& title, std::uint32_t style, std::int32_t x,
                                      std::int32_t y, std::int32_t w, std::int32_t h, Hwnd parent,
                                      Handle instance) {
  if (parent) return no<Hwnd>(ERROR_INVALID_PARAMETER, "only top-level windows");
  const auto made = paint_->create_window_ex(ex_style, class_name, title, style, x, y, w, h, 0, instance);
  if (!made.ok()) return made;
  Own o;
  {
    auto lock = connection_->lock();
    if (!connection_->alive()) {
      lock.unlock();
      paint_->destroy_window(made.value);
      return no<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "the display is gone");
    }
    Display* d = connection_->display();
    const int screen = DefaultScreen(d);
    XVisualInfo argb{};
    o.argb = compositor_present(d) && XMatchVisualInfo(d, screen, 32, TrueColor, &argb);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.border_pixel = 0;
    a.background_pixel = 0;
    unsigned long mask = CWOverrideRedirect | CWBorderPixel | CWBackPixel;
    Visual* visual = DefaultVisual(d, screen);
    int depth = DefaultDepth(d, screen);
    if (o.argb) {
      visual = argb.visual;
      depth = 32;
      // One colormap for every ARGB window of ours.
      if (!argb_colormap_) argb_colormap_ = XCreateColormap(d, RootWindow(d, screen), visual, AllocNone);
      a.colormap = argb_colormap_;
      mask |= CWColormap;
    }
    o.window = XCreateWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(std::max(1, w)),
                             static_cast<unsigned>(std::max(1, h)), 0, depth, InputOutput, visual, mask, &a);
    o.at = RECT{x, y, x + std::max(1, w), y + std::max(1, h)};
    // No input at all: every click goes to the window beneath.
    XShapeCombineRectangles(d, o.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    const std::string name = to_utf8(title);
    XStoreName(d, o.window, name.c_str());
    if (!o.argb) {
      // Nothing shows before the first picture.
      XShapeCombineRectangles(d, o.window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    if (connection_->sync_errors() != 0) {
      lock.unlock();
      paint_->destroy_window(made.value);
      return no<Hwnd>(ERROR_NOT_ENOUGH_MEMORY, "the server refused the window");
    }
  }
  {
    std::lock_guard guard(mutex_);
    own_[made.value] = o;
  }
  push(made.value);
  return made;
}

void X11Gui::push(Hwnd hwnd, bool raise) {
  Own o;
  {
    std::lock_guard guard(mutex_);
    auto it = own_.find(hwnd);
    if (it == own_.end()) return;
    o = it->second;
    it->second.dirty = false;
  }
  // What the model holds for the window now.
  RECT rect{};
  bool visible = false;
  sim::Picture picture;
  std::optional<std::uint8_t> constant;
  std::shared_ptr<const sim::RegionShape> region;
  bool layered = false;
  {
    std::lock_guard guard(model_->mutex);
    const sim::Window* w = model_->live_window(hwnd);
    auto g = model_->gui.geometry.find(hwnd);
    if (!w || g == model_->gui.geometry.end()) return;
    visible = w->visible;
    rect = g->second.rect;
    layered = (g->second.ex_style & WS_EX_LAYERED) != 0;
    constant = g->second.constant_alpha;
    if (o.dirty) {
      picture = g->second.picture;
      if (auto r = model_->gui.gdi.find(g->second.region); g->second.region && r != model_->gui.gdi.end())
        region = r->second.region;
    }
  }
  auto lock = connection_->lock();
  if (!connection_->alive()) return;
  Display* d = connection_->display();
  const int width = std::max(1, rect.right - rect.left), height = std::max(1, rect.bottom - rect.top);
  if (rect.left != o.at.left || rect.top != o.at.top || width != o.at.right - o.at.left ||
      height != o.at.bottom - o.at.top) {
    XMoveResizeWindow(d, o.window, rect.left, rect.top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    o.at = RECT{rect.left, rect.top, rect.left + width, rect.top + height};
  }
  if (o.dirty && picture.width > 0 && picture.height > 0) {
    // A layered window painted, not updated, shows its surface at the
    // constant alpha; GDI left its alpha bytes 0.
    const bool painted = !layered || constant.has_value();
    const std::uint32_t ca = constant.value_or(255);
    std::vector<std::uint32_t> pixels(picture.pixels.size());
    std::vector<XRectangle> shape;
    for (int y = 0; y < picture.height; ++y) {
      int run = -1;
      for (int x = 0; x <= picture.width; ++x) {
        bool shown = false;
        if (x < picture.width) {
          const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
          std::uint32_t px = picture.pixels[i];
          if (painted) {
            px = (px & 0xFFFFFF) | 0xFF000000u;
            if (ca != 255) {
              std::uint32_t scaled = 0;
              for (int s = 0; s < 32; s += 8) scaled |= (((px >> s) & 0xFF) * ca / 255) << s;
              px = scaled;
            }
          }
          if (region && !region->contains(x, y)) px = 0;
          shown = (px >> 24) >= 128;
          pixels[i] = o.argb ? px : opaque(px);
        }
        if (shown && run < 0) run = x;
        if (!shown && run >= 0) {
          shape.push_back({static_cast<short>(run), static_cast<short>(y), static_cast<unsigned short>(x - run), 1});
          run = -1;
        }
      }
    }
    const int screen = DefaultScreen(d);
    const int depth = o.argb ? 32 : DefaultDepth(d, screen);
    Visual* visual = DefaultVisual(d, screen);
    XVisualInfo argb{};
    if (o.argb && XMatchVisualInfo(d, screen, 32, TrueColor, &argb)) visual = argb.visual;
    XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(picture.width),
                                 static_cast<unsigned>(picture.height), 32, picture.width * 4);
    if (image) {
      // The picture becomes the window's background: the server redraws
      // it by itself whenever the window is uncovered.
      const Pixmap pixmap = XCreatePixmap(d, o.window, static_cast<unsigned>(picture.width),
                                          static_cast<unsigned>(picture.height), static_cast<unsigned>(depth));
      GC gc = XCreateGC(d, pixmap, 0, nullptr);
      XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
                static_cast<unsigned>(picture.height));
      XFreeGC(d, gc);
      image->data = nullptr;  // ours, not Xlib's
      XDestroyImage(image);
      XSetWindowBackgroundPixmap(d, o.window, pixmap);
      XFreePixmap(d, pixmap);
      XClearWindow(d, o.window);
    }
    if (!o.argb)
      XShapeCombineRectangles(d, o.window, ShapeBounding, 0, 0, shape.data(), static_cast<int>(shape.size()),
                              ShapeSet, YXBanded);
  }
  if (visible && !o.mapped) {
    XMapWindow(d, o.window);
    o.mapped = true;
  } else if (!visible && o.mapped) {
    XUnmapWindow(d, o.window);
    o.mapped = false;
  }
  if (raise) XRaiseWindow(d, o.window);
  XFlush(d);
  take_x_error();
  lock.unlock();
  std::lock_guard guard(mutex_);
  if (auto it = own_.find(hwnd); it != own_.end()) {
    const bool dirty = it->second.dirty;
    it->second = o;
    it->second.dirty = dirty;
  }
}

Result<bool> X11Gui::destroy_window(Hwnd hwnd) {
  if (!own(hwnd)) return no<bool>(ERROR_ACCESS_DENIED, "not our window");
  const auto r = paint_->destroy_window(hwnd);
  if (!r.ok()) return r;
  Own o;
  {
    std::lock_guard guard(mutex_);
    auto it = own_.find(hwnd);
    if (it == own_.end()) return r;
    o = it->second;
    own_.erase(it);
  }
  auto lock = connection_->lock();
  if (connection_->alive()) {
    Display* d = connection_->display();
    XDestroyWindow(d, o.window);
    XFlush(d);
    take_x_error();
  }
  return r;
}

Result<bool> X11Gui::show_window(Hwnd hwnd, std::int32_t cmd) {
  if (!own(hwnd)) return no<bool>(ERROR_ACCESS_DENIED, "not our window");
  const auto r = paint_->show_window(hwnd, cmd);
  if (r.ok()) push(hwnd);
  return r;
}

namespace {
bool raises(Hwnd after, std::uint32_t flags) {
  return !(flags & SWP_NOZORDER) && (after == HWND_TOPMOST || after == HWND_TOP);
}
}  // namespace

Result<bool> X11Gui::set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y, std::int32_t cx,
                                    std::int32_t cy, std::uint32_t flags) {
  if (!own(hwnd)) return no<bool>(ERROR_ACCESS_DENIED, "not our window");
  // Never the foreground: our windows take no input.
  const auto r = paint_->set_window_pos(hwnd, after, x, y, cx, cy, flags | SWP_NOACTIVATE);
  if (r.ok()) push(hwnd, raises(after, flags));
  return r;
}

Result<Handle> X11Gui::begin_defer_window_pos(std::int32_t size_hint) {
  const auto r = paint_->begin_defer_window_pos(size_hint);
  if (r.ok()) {
    std::lock_guard guard(mutex_);
    batches_[r.value];
  }
  return r;
}

Result<Handle> X11Gui::defer_window_pos(Handle batch, Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                                        std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  const bool mine = own(hwnd);
  const auto r = mine ? paint_->defer_window_pos(batch, hwnd, after, x, y, cx, cy, flags | SWP_NOACTIVATE)
                      : no<Handle>(ERROR_INVALID_WINDOW_HANDLE, "not our window");
  std::lock_guard guard(mutex_);
  if (r.ok()) {
    batches_[batch].emplace_back(hwnd, raises(after, flags));
  } else {
    batches_.erase(batch);
  }
  return r;
}

Result<bool> X11Gui::end_defer_window_pos(Handle batch) {
  const auto r = paint_->end_defer_window_pos(batch);
  std::vector<std::pair<Hwnd, bool>> moved;
  {
    std::lock_guard guard(mutex_);
    if (auto it = batches_.find(batch); it != batches_.end()) {
      moved = std::move(it->second);
      batches_.erase(it);
    }
  }
  if (r.ok()) {
    // Sent together and flushed once, so the server moves them as one.
    for (const auto& [hwnd, raise] : moved) push(hwnd, raise);
  }
  return r;
}

Result<std::uint32_t> X11Gui::get_ex_style(Hwnd hwnd) { return paint_->get_ex_style(hwnd); }

Result<bool> X11Gui::update_layered_window(Hwnd hwnd, const POINT* at, const SIZE* size, Handle src_dc,
                                           POINT src_at, Blend blend, std::uint32_t flags) {
  if (!own(hwnd)) return no<bool>(ERROR_ACCESS_DENIED, "not our window");
  const auto r = paint_->update_layered_window(hwnd, at, size, src_dc, src_at, blend, flags);
  if (r.ok()) {
    {
      std::lock_guard guard(mutex_);
      own_[hwnd].dirty = true;
    }
    push(hwnd);
  }
  return r;
}

Result<bool> X11Gui::set_layered_window_attributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha,
                                                   std::uint32_t flags) {
  if (!own(hwnd)) return no<bool>(ERROR_ACCESS_DENIED, "not our window");
  const auto r = paint_->set_layered_window_attributes(hwnd, key, alpha, flags);
  if (r.ok()) {
    {
      std::lock_guard guard(mutex_);
      own_[hwnd].dirty = true;
    }
    push(hwnd);
  }
  return r;
}

Result<std::int32_t> X11Gui::set_window_rgn(Hwnd hwnd, Handle region, bool redraw) {
  if (!own(hwnd)) return no<std::int32_t>(ERROR_ACCESS_DENIED, "not our window");
  const auto r = paint_->set_window_rgn(hwnd, region, redraw);
  if (r.ok()) {
    {
      std::lock_guard guard(mutex_);
      own_[hwnd].dirty = true;
    }
    push(hwnd);
  }
  return r;
}

Result<Handle> X11Gui::begin_paint(Hwnd hwnd) { return paint_->begin_paint(hwnd); }

Result<bool> X11Gui::end_paint(Hwnd hwnd, Handle dc) {
  const auto r = paint_->end_paint(hwnd, dc);
  if (r.ok() && own(hwnd)) {
    {
      std::lock_guard guard(mutex_);
      own_[hwnd].dirty = true;
    }
    push(hwnd);
  }
  return r;
}

// ---- messages, events and timers ----------------------------------------

Result<Handle> X11Gui::create_event(bool manual_reset, bool signalled) {
  std::lock_guard guard(wait_mutex_);
  const Handle h = next_waitable_;
  next_waitable_ += 4;
  waitables_.emplace(h, Waitable{false, manual_reset, signalled, std::nullopt});
  return Result<Handle>::success(h);
}

Result<bool> X11Gui::set_event(Handle event) {
  std::lock_guard guard(wait_mutex_);
  auto it = waitables_.find(event);
  if (it == waitables_.end() || it->second.timer) return no<bool>(ERROR_INVALID_HANDLE, "not an event");
  it->second.signalled = true;
  cv_.notify_all();
  return Result<bool>::success(true);
}

Result<Handle> X11Gui::create_waitable_timer() {
  std::lock_guard guard(wait_mutex_);
  const Handle h = next_waitable_;
  next_waitable_ += 4;
  waitables_.emplace(h, Waitable{true, false, false, std::nullopt});
  return Result<Handle>::success(h);
}

Result<bool> X11Gui::set_waitable_timer(Handle timer, std::int64_t due) {
  std::lock_guard guard(wait_mutex_);
  auto it = waitables_.find(timer);
  if (it == waitables_.end() || !it->second.timer) return no<bool>(ERROR_INVALID_HANDLE, "not a timer");
  if (due >= 0) return no<bool>(ERROR_INVALID_PARAMETER, "only relative due times");
  it->second.due = Clock::now() + std::chrono::microseconds((-due + 9) / 10);
  it->second.signalled = false;
  cv_.notify_all();
  return Result<bool>::success(true);
}

Result<bool> X11Gui::close_waitable(Handle handle) {
  std::lock_guard guard(wait_mutex_);
  if (!waitables_.erase(handle)) return no<bool>(ERROR_INVALID_HANDLE, "no such handle");
  return Result<bool>::success(true);
}

Result<std::uint32_t> X11Gui::msg_wait(std::span<const Handle> handles, std::uint32_t timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const Tid self = sim::caller_thread_id();
  for (;;) {
    drain();
    std::unique_lock lock(wait_mutex_);
    const auto now = Clock::now();
    auto wake = std::min(deadline, now + SERVER_LOOK);
    for (std::size_t i = 0; i < handles.size(); ++i) {
      auto it = waitables_.find(handles[i]);
      if (it == waitables_.end()) return Result<std::uint32_t>{WAIT_FAILED, ERROR_INVALID_HANDLE, "no such handle"};
      Waitable& o = it->second;
      if (o.timer && o.due && *o.due <= now) {
        o.due.reset();
        o.signalled = true;
      }
      if (o.signalled) {
        if (!o.manual_reset) o.signalled = false;
        return Result<std::uint32_t>::success(WAIT_OBJECT_0 + static_cast<std::uint32_t>(i));
      }
      if (o.due) wake = std::min(wake, *o.due);
    }
    // Pending WinEvents count as input, after every handle.
    if (pending_.count(self)) return Result<std::uint32_t>::success(WAIT_OBJECT_0 + static_cast<std::uint32_t>(handles.size()));
    if (now >= deadline) return Result<std::uint32_t>::success(WAIT_TIMEOUT);
    cv_.wait_until(lock, wake);
  }
}

Result<Handle> X11Gui::set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max, WinEventProc proc,
                                          Pid pid, Tid tid, std::uint32_t flags) {
  if (!proc || event_min > event_max || tid || flags != WINEVENT_OUTOFCONTEXT)
    return no<Handle>(ERROR_INVALID_PARAMETER, "only process-wide out-of-context hooks");
  std::lock_guard guard(wait_mutex_);
  const Handle h = next_hook_;
  next_hook_ += 4;
  hooks_.emplace(h, Hook{event_min, event_max, std::move(proc), pid, sim::caller_thread_id()});
  return Result<Handle>::success(h);
}

Result<bool> X11Gui::unhook_win_event(Handle hook) {
  std::lock_guard guard(wait_mutex_);
  if (!hooks_.erase(hook)) return no<bool>(ERROR_INVALID_HANDLE, "no such hook");
  return Result<bool>::success(true);
}

Result<bool> X11Gui::peek_message(MSG& msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max, std::uint32_t remove) {
  drain();
  std::vector<std::function<void()>> due;
  {
    std::lock_guard guard(wait_mutex_);
    if (auto it = pending_.find(sim::caller_thread_id()); it != pending_.end()) {
      due = std::move(it->second);
      pending_.erase(it);
    }
  }
  // Outside every lock: a callback may call back in here.
  for (auto& call : due) call();
  return paint_->peek_message(msg, hwnd, min, max, remove);
}

Result<std::intptr_t> X11Gui::dispatch_message(const MSG& msg) { return paint_->dispatch_message(msg); }

Result<std::intptr_t> X11Gui::def_window_proc(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp) {
  return paint_->def_window_proc(hwnd, msg, wp, lp);
}

// ---- regions and memory drawing -----------------------------------------

Result<Handle> X11Gui::create_round_rect_rgn(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                             std::int32_t w, std::int32_t h) {
  return paint_->create_round_rect_rgn(x1, y1, x2, y2, w, h);
}

Result<std::int32_t> X11Gui::combine_rgn(Handle dest, Handle src1, Handle src2, std::int32_t mode) {
  return paint_->combine_rgn(dest, src1, src2, mode);
}

Result<bool> X11Gui::delete_object(Handle object) { return paint_->delete_object(object); }
Result<Handle> X11Gui::create_solid_brush(std::uint32_t colorref) { return paint_->create_solid_brush(colorref); }
Result<bool> X11Gui::fill_rgn(Handle dc, Handle region, Handle brush) { return paint_->fill_rgn(dc, region, brush); }
Result<Handle> X11Gui::create_compatible_dc(Handle dc) { return paint_->create_compatible_dc(dc); }
Result<bool> X11Gui::delete_dc(Handle dc) { return paint_->delete_dc(dc); }
Result<Handle> X11Gui::select_object(Handle dc, Handle object) { return paint_->select_object(dc, object); }

Result<DibSection> X11Gui::create_dib_section(Handle dc, std::int32_t width, std::int32_t height,
                                              std::uint16_t bit_count, std::uint32_t compression) {
  return paint_->create_dib_section(dc, width, height, bit_count, compression);
}

}  // namespace quorvel::platform::x11
