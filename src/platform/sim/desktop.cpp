#include "platform/sim/desktop.h"

#include <fmt/core.h>

#include <cstring>

#include "platform/utf16.h"

namespace quorvel::platform::sim {

ClipItem ClipItem::text(const std::string& utf8) {
  const std::u16string units = to_utf16(utf8) + u'\0';
  std::vector<std::uint8_t> bytes(units.size() * 2);
  std::memcpy(bytes.data(), units.data(), bytes.size());
  return data(CF_UNICODETEXT, std::move(bytes));
}

ClipItem ClipItem::data(std::uint32_t format, std::vector<std::uint8_t> bytes) {
  return ClipItem{format, Kind::bytes, std::move(bytes), Rendering::none};
}

ClipItem ClipItem::metafile(std::uint32_t format, std::vector<std::uint8_t> bytes) {
  return ClipItem{format, Kind::metafile, std::move(bytes), Rendering::none};
}

ClipItem ClipItem::gdi(std::uint32_t format, std::vector<std::uint8_t> picture) {
  return ClipItem{format, Kind::gdi_handle, std::move(picture), Rendering::none};
}

ClipItem ClipItem::delayed(std::uint32_t format, Rendering how, std::vector<std::uint8_t> bytes) {
  return ClipItem{format, Kind::delayed, std::move(bytes), how};
}

Desktop::Desktop()
    : state_(std::make_shared<State>()),
      windows_(std::make_shared<SimWindows>(state_)),
      input_(std::make_shared<SimInput>(state_)),
      clipboard_(std::make_shared<SimClipboard>(state_)),
      gui_(std::make_shared<SimGui>(state_)),
      chrome_(std::make_shared<SimChrome>(state_, windows_, gui_, clipboard_)),
      core_audio_(std::make_shared<SimCoreAudio>(state_->clock)),
      playback_(std::make_shared<SimPlayback>(state_, core_audio_)),
      process_control_(std::make_shared<SimProcessControl>(state_)) {
  state_->own_pid = add_process({"C:\\Program Files\\Quorvel\\Quorvel.exe", INTEGRITY_MEDIUM});
}

Pid Desktop::own_pid() const { return state_->own_pid; }

Pid Desktop::add_process(const ProcessSpec& spec) {
  std::lock_guard guard(state_->mutex);
  const Pid pid = state_->next_pid;
  state_->next_pid += 4;
  state_->processes.emplace(pid, Process{pid, to_utf16(spec.image), spec.integrity, spec.can_open, true,
                                         spec.layout, spec.session, spec.can_end, state_->next_serial++});
  return pid;
}

void Desktop::reuse_pid(Pid pid, const ProcessSpec& spec) {
  end_process(pid);
  std::lock_guard guard(state_->mutex);
  state_->processes[pid] = Process{pid, to_utf16(spec.image), spec.integrity, spec.can_open, true,
                                   spec.layout, spec.session, spec.can_end, state_->next_serial++};
}

void Desktop::set_session(Pid pid, std::optional<std::uint32_t> session) {
  std::lock_guard guard(state_->mutex);
  if (Process* p = state_->process(pid)) p->session = session;
}

void Desktop::set_own_integrity(std::uint32_t level) {
  std::lock_guard guard(state_->mutex);
  state_->process(state_->own_pid)->integrity = level;
}

void Desktop::end_process(Pid pid) {
  std::lock_guard guard(state_->mutex);
  if (Process* p = state_->process(pid)) p->alive = false;
  for (auto& [hwnd, w] : state_->windows) {
    if (w.pid == pid) w.alive = false;
  }
  if (state_->opener.open && state_->opener.pid == pid) state_->opener = ClipOpener{};
  state_->note("process", fmt::format("process {} ended", pid));
  state_->changed.notify_all();
}

Hwnd Desktop::add_window(const WindowSpec& spec) {
  const Pid pid = spec.pid ? spec.pid : add_process({});
  std::lock_guard guard(state_->mutex);
  Window w;
  w.hwnd = state_->next_hwnd;
  state_->next_hwnd += 2;
  w.pid = pid;
  w.parent = spec.parent;
  const Window* parent = state_->window(spec.parent);
  w.tid = parent ? parent->tid : state_->next_tid++;
  w.class_name = to_utf16(spec.class_name);
  w.style = spec.style;
  w.visible = spec.visible;
  w.iconic = spec.iconic;
  w.takes_text = spec.takes_text;
  // Windows gives an edit control created with ES_PASSWORD its default mask,
  // and a mask set later brings the style along.
  const char16_t mask = spec.password_char ? spec.password_char
                        : (spec.style & ES_PASSWORD) ? DEFAULT_PASSWORD_CHAR
                                                     : 0;
  if (w.takes_text && mask) w.set_password_char(mask);
  w.pump = spec.pump;
  w.slow_by = spec.slow_by;
  w.edit.set_text(to_utf16(spec.text));
  state_->windows.emplace(w.hwnd, std::move(w));
  return state_->next_hwnd - 2;
}

Hwnd Desktop::add_own_window(WindowSpec spec) {
  spec.pid = state_->own_pid;
  return add_window(spec);
}

Pid Desktop::pid_of(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->window(hwnd);
  return w ? w->pid : 0;
}

void Desktop::close_window(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  if (Window* w = state_->window(hwnd)) w->alive = false;
  for (auto& [other, w] : state_->windows) {
    if (w.parent == hwnd) w.alive = false;
  }
}

void Desktop::user_activates(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return;
  state_->take_keyboard_from_menus();
  if (w->parent) {
    state_->foreground = w->parent;
    if (Window* top = state_->window(w->parent)) top->focus_child = hwnd;
  } else {
    state_->foreground = hwnd;
  }
  state_->note("foreground", "user activated", hwnd);
}

void Desktop::set_focus_child(Hwnd top, Hwnd child) {
  std::lock_guard guard(state_->mutex);
  if (Window* w = state_->window(top)) w->focus_child = child;
}

void Desktop::set_pump(Hwnd hwnd, Pump pump, Micros slow_by) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->window(hwnd);
  if (!w) return;
  w->pump = pump;
  w->slow_by = slow_by;
  if (pump != Pump::hung) input_->flush_queue(*w);
}

void Desktop::set_visible(Hwnd hwnd, bool visible) {
  std::lock_guard guard(state_->mutex);
  if (Window* w = state_->window(hwnd)) w->visible = visible;
}

void Desktop::set_iconic(Hwnd hwnd, bool iconic) {
  std::lock_guard guard(state_->mutex);
  if (Window* w = state_->window(hwnd)) w->iconic = iconic;
}

void Desktop::set_locked(bool locked) {
  std::lock_guard guard(state_->mutex);
  state_->locked = locked;
  state_->note("desktop", locked ? "locked" : "unlocked");
}

void Desktop::set_foreground_delay(Micros delay) {
  std::lock_guard guard(state_->mutex);
  state_->foreground_delay = delay;
}

Hwnd Desktop::foreground() const {
  std::lock_guard guard(state_->mutex);
  return state_->locked ? 0 : state_->foreground;
}

std::string Desktop::text_of(Hwnd hwnd) const { return to_utf8(units_of(hwnd)); }

std::u16string Desktop::units_of(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->window(hwnd);
  return w ? w->edit.text() : std::u16string{};
}

void Desktop::set_text(Hwnd hwnd, const std::string& text) {
  std::lock_guard guard(state_->mutex);
  if (Window* w = state_->window(hwnd)) w->edit.set_text(to_utf16(text));
}

void Desktop::select(Hwnd hwnd, std::uint32_t start, std::uint32_t end) {
  std::lock_guard guard(state_->mutex);
  if (Window* w = state_->window(hwnd)) w->edit.select(start, end);
}

void Desktop::accept_only_first(std::optional<std::uint32_t> n, std::uint32_t error) {
  std::lock_guard guard(state_->mutex);
  state_->accept_limit = n;
  state_->accept_error = error;
}

void Desktop::user_key(std::uint16_t vk, bool down) {
  INPUT event{};
  event.type = INPUT_KEYBOARD;
  event.u.ki.wVk = vk;
  event.u.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  input_->physical(event);
}

void Desktop::user_key_repeats(std::uint16_t vk, int times) {
  for (int i = 0; i < times; ++i) user_key(vk, true);
}

void Desktop::user_key_lost(std::uint16_t vk) {
  INPUT event{};
  event.type = INPUT_KEYBOARD;
  event.u.ki.wVk = vk;
  event.u.ki.dwFlags = KEYEVENTF_KEYUP;
  input_->physical_unheard(event);
}

void Desktop::user_altgr(bool down) {
  // Windows sends the left Ctrl first in both directions.
  user_key(VK_LCONTROL, down);
  user_key(VK_RMENU, down);
}

namespace {

INPUT mouse_event(std::uint32_t flags, POINT at, std::uint32_t data) {
  INPUT event{};
  event.type = INPUT_MOUSE;
  event.u.mi.dx = at.x;
  event.u.mi.dy = at.y;
  event.u.mi.mouseData = data;
  event.u.mi.dwFlags = flags;
  return event;
}

}  // namespace

void Desktop::user_button(std::string_view button, bool down, POINT at) {
  struct Knopf {
    std::string_view name;
    std::uint32_t down, up, data;
  };
  constexpr Knopf knoepfe[] = {{"left", 0x0002, 0x0004, 0},     {"right", 0x0008, 0x0010, 0},
                               {"middle", 0x0020, 0x0040, 0},   {"x1", 0x0080, 0x0100, 0x10000},
                               {"x2", 0x0080, 0x0100, 0x20000}};
  for (const Knopf& k : knoepfe) {
    if (k.name == button) input_->physical(mouse_event(down ? k.down : k.up, at, k.data));
  }
}

void Desktop::user_mouse_move(POINT to) { input_->physical(mouse_event(0x0001, to, 0)); }

void Desktop::user_wheel(std::int32_t delta) {
  input_->physical(mouse_event(0x0800, {}, static_cast<std::uint32_t>(delta)));
}

namespace {

std::vector<std::uint16_t> listed(const std::array<bool, 256>& keys) {
  std::vector<std::uint16_t> down;
  for (std::uint16_t vk = 0; vk < 256; ++vk) {
    if (keys[vk]) down.push_back(vk);
  }
  return down;
}

}  // namespace

std::vector<std::uint16_t> Desktop::keys_down() const {
  std::lock_guard guard(state_->mutex);
  return listed(state_->key_down);
}

std::vector<std::uint16_t> Desktop::keys_held() const {
  std::lock_guard guard(state_->mutex);
  return listed(state_->physical_down);
}

void Desktop::set_key_repeat(std::optional<Micros> interval) {
  std::lock_guard guard(state_->mutex);
  state_->repeat_interval = interval;
}

Hwnd Desktop::menu_bar_window() const {
  std::lock_guard guard(state_->mutex);
  return state_->menu_window;
}

bool Desktop::start_menu_open() const {
  std::lock_guard guard(state_->mutex);
  return state_->start_menu;
}

void Desktop::after_message(std::uint32_t msg, std::function<void()> action, int nth) {
  std::lock_guard guard(state_->mutex);
  state_->staged.push_back({StagedAction::At::after_message, msg, nth, std::move(action)});
}

void Desktop::before_send_input(int nth, std::function<void()> action) {
  std::lock_guard guard(state_->mutex);
  state_->staged.push_back({StagedAction::At::before_send_input, 0, nth, std::move(action)});
}

bool Desktop::program_copy(Hwnd owner, const std::vector<ClipItem>& items) {
  const Pid pid = pid_of(owner);
  const Tid tid = 1;  // the other program's own thread
  if (!clipboard_->open_as(pid, tid, owner).value) return false;
  std::lock_guard guard(state_->mutex);
  for (const auto& slot : state_->clip) state_->handles.erase(slot.handle);
  state_->clip.clear();
  state_->clip_owner = owner;
  for (const auto& item : items) {
    ClipSlot slot{item.format, 0, Rendering::none, {}};
    const HandleKind kind = item.kind == ClipItem::Kind::metafile   ? HandleKind::metafile
                            : item.kind == ClipItem::Kind::gdi_handle ? HandleKind::gdi
                                                                       : HandleKind::memory;
    if (item.kind == ClipItem::Kind::delayed) {
      slot.rendering = item.rendering;
      slot.render_bytes = item.bytes;
    } else {
      slot.handle = state_->new_handle({kind, 0, item.bytes, 0, true});
    }
    state_->clip.push_back(std::move(slot));
  }
  ++state_->clip_sequence;
  state_->opener.changed = true;
  state_->note("clip", fmt::format("process {} copied {} formats", pid, items.size()), owner);
  clipboard_->close_as(pid, tid);
  return true;
}

std::uint32_t Desktop::register_format(const std::string& name) {
  return clipboard_->register_clipboard_format(to_utf16(name));
}

void Desktop::hold_clipboard(Pid pid, Hwnd window) { clipboard_->open_as(pid, 1, window); }

void Desktop::release_clipboard(Pid pid) { clipboard_->close_as(pid, 1); }

void Desktop::enable_clipboard_manager(Micros hold, bool with_window) {
  WindowSpec spec;
  spec.class_name = "ClipboardManager";
  spec.visible = false;
  spec.takes_text = false;
  const Hwnd manager = add_window(spec);
  std::lock_guard guard(state_->mutex);
  state_->manager_hold = hold;
  state_->manager_with_window = with_window;
  state_->manager_hwnd = manager;
  state_->manager_pid = state_->window(manager)->pid;
}

void Desktop::fail_global_alloc_at(int nth) {
  std::lock_guard guard(state_->mutex);
  state_->fail_alloc_at = nth;
}

void Desktop::refuse_format(std::uint32_t format) {
  std::lock_guard guard(state_->mutex);
  state_->refused_formats.push_back(format);
}

void Desktop::metafile_drift(std::uint32_t extra) {
  std::lock_guard guard(state_->mutex);
  state_->metafile_drift = extra;
}

void Desktop::set_render_hang(Micros wait) {
  std::lock_guard guard(state_->mutex);
  state_->render_hang = wait;
}

std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> Desktop::clipboard_contents()
    const {
  std::lock_guard guard(state_->mutex);
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> out;
  for (const auto& slot : state_->clip) {
    auto it = state_->handles.find(slot.handle);
    out.emplace_back(slot.format,
                     it == state_->handles.end() ? std::vector<std::uint8_t>{} : it->second.bytes);
  }
  return out;
}

std::optional<std::string> Desktop::clipboard_text() const {
  for (const auto& [format, bytes] : clipboard_contents()) {
    if (format != CF_UNICODETEXT) continue;
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    units.resize(std::min(units.size(), units.find(u'\0')));
    return to_utf8(units);
  }
  return std::nullopt;
}

}  // namespace quorvel::platform::sim
