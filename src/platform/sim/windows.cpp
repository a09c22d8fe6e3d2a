#include "platform/sim/windows.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/chrome_api.h"
#include "platform/gui_api.h"
#include "platform/security.h"

namespace quorvel::platform::sim {

Tid caller_thread_id() {
  // Simulated thread ids stay clear of those the desktop hands its windows.
  const auto h = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return static_cast<Tid>(0x40000000u | (h & 0x3FFFFFFFu));
}

void Window::set_password_char(char16_t ch) {
  password_char = ch;
  const bool edit_class = std::equal(class_name.begin(), class_name.end(), u"edit", u"edit" + 4,
                                     [](char16_t a, char16_t b) { return (a | 0x20) == b; });
  if (edit_class) style = ch ? style | ES_PASSWORD : style & ~ES_PASSWORD;
}

namespace {

template <class T>
Result<T> fail(std::uint32_t code, const char* what) {
  return Result<T>::failure(code, what);
}

Result<bool> no(std::uint32_t code, const char* what) {
  return Result<bool>{false, code, what};
}

}  // namespace

Result<ThreadProcess> SimWindows::get_window_thread_process_id(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return fail<ThreadProcess>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  return Result<ThreadProcess>::success({w->tid, w->pid});
}

Pid SimWindows::get_current_process_id() {
  std::lock_guard guard(state_->mutex);
  return state_->own_pid;
}

Result<Handle> SimWindows::open_process(std::uint32_t access, bool, Pid pid) {
  std::lock_guard guard(state_->mutex);
  Process* p = state_->process(pid);
  if (!p || !p->alive) return fail<Handle>(ERROR_INVALID_PARAMETER, "no such process");
  if (!p->can_open) return fail<Handle>(ERROR_ACCESS_DENIED, "process refuses to be opened");
  HandleEntry e{HandleKind::process, pid, {}, 0};
  e.access = access;
  e.serial = p->serial;
  return Result<Handle>::success(state_->new_handle(std::move(e)));
}

Result<std::u16string> SimWindows::query_full_process_image_name(Handle process, std::uint32_t,
                                                                 std::uint32_t capacity) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(process, HandleKind::process);
  if (!h) return fail<std::u16string>(ERROR_INVALID_HANDLE, "not a process handle");
  Process* p = state_->process(h->pid);
  if (!p || !p->alive) return fail<std::u16string>(ERROR_ACCESS_DENIED, "process has ended");
  if (p->image.size() + 1 > capacity) {
    return fail<std::u16string>(ERROR_INSUFFICIENT_BUFFER, "path longer than the buffer");
  }
  return Result<std::u16string>::success(p->image);
}

Result<bool> SimWindows::close_handle(Handle handle) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->handles.find(handle);
  if (it == state_->handles.end() ||
      (it->second.kind != HandleKind::process && it->second.kind != HandleKind::token)) {
    return no(ERROR_INVALID_HANDLE, "not a closable handle");
  }
  state_->handles.erase(it);
  state_->note("handle", "closed");
  return Result<bool>::success(true);
}

Result<Handle> SimWindows::open_process_token(Handle process, std::uint32_t) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(process, HandleKind::process);
  if (!h) return fail<Handle>(ERROR_INVALID_HANDLE, "not a process handle");
  Process* p = state_->process(h->pid);
  if (!p || !p->integrity) return fail<Handle>(ERROR_ACCESS_DENIED, "token not accessible");
  return Result<Handle>::success(state_->new_handle({HandleKind::token, h->pid, {}, 0}));
}

Result<bool> SimWindows::get_token_information(Handle token, std::uint32_t info_class,
                                               void* buffer, std::uint32_t length,
                                               std::uint32_t* needed) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(token, HandleKind::token);
  if (!h) return no(ERROR_INVALID_HANDLE, "not a token handle");
  if (info_class != TOKEN_INTEGRITY_LEVEL_CLASS) return no(ERROR_INVALID_PARAMETER, "class");
  Process* p = state_->process(h->pid);
  if (!p || !p->integrity) return no(ERROR_ACCESS_DENIED, "token not readable");
  if (!write_integrity_label(buffer, length, needed, *p->integrity)) {
    return no(ERROR_INSUFFICIENT_BUFFER, "buffer too small");
  }
  return Result<bool>::success(true);
}

Result<std::u16string> SimWindows::get_class_name(Hwnd hwnd, std::uint32_t capacity) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return fail<std::u16string>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (capacity == 0) return fail<std::u16string>(ERROR_INSUFFICIENT_BUFFER, "no buffer");
  return Result<std::u16string>::success(w->class_name.substr(0, capacity - 1));
}

Result<std::int32_t> SimWindows::get_window_long(Hwnd hwnd, std::int32_t index) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return fail<std::int32_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (index != GWL_STYLE) return fail<std::int32_t>(ERROR_INVALID_PARAMETER, "index");
  std::uint32_t style = w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0);
  return Result<std::int32_t>::success(static_cast<std::int32_t>(style));
}

Result<bool> SimWindows::is_window(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  return Result<bool>::success(state_->live_window(hwnd) != nullptr);
}

Result<bool> SimWindows::is_window_visible(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  return Result<bool>::success(w && w->visible);
}

Result<bool> SimWindows::is_iconic(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  return Result<bool>::success(w && w->iconic);
}

Result<bool> SimWindows::bring_window_to_top(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return no(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  state_->note("window", "brought to top", hwnd);
  return Result<bool>::success(true);
}

Result<bool> SimWindows::set_foreground_window(Hwnd hwnd) {
  std::shared_ptr<VirtualClock> clock;
  Micros delay;
  {
    std::lock_guard guard(state_->mutex);
    if (!state_->live_window(hwnd)) return no(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    // Only the process that owns the foreground may hand it on.
    Window* front = state_->live_window(state_->foreground);
    if (state_->locked || (front && front->pid != state_->own_pid)) {
      state_->note("foreground", "refused", hwnd);
      return no(ERROR_ACCESS_DENIED, "foreground belongs to another process");
    }
    delay = state_->foreground_delay;
    if (delay.count() == 0) {
      state_->take_keyboard_from_menus();
      state_->foreground = hwnd;
      state_->note("foreground", "set", hwnd);
      return Result<bool>::success(true);
    }
    clock = state_->clock;
  }
  // Windows may only schedule the change and still answer yes.
  std::weak_ptr<State> weak = state_;
  clock->schedule_after(delay, [weak, hwnd] {
    if (auto state = weak.lock()) {
      std::lock_guard guard(state->mutex);
      if (state->live_window(hwnd) && !state->locked) {
        state->take_keyboard_from_menus();
        state->foreground = hwnd;
      }
      state->note("foreground", "set late", hwnd);
    }
  });
  return Result<bool>::success(true);
}

Result<Hwnd> SimWindows::get_foreground_window() {
  std::lock_guard guard(state_->mutex);
  if (state_->locked) return Result<Hwnd>::success(0);
  return Result<Hwnd>::success(state_->live_window(state_->foreground) ? state_->foreground : 0);
}

Result<bool> SimWindows::get_gui_thread_info(Tid thread, GUITHREADINFO& info) {
  std::lock_guard guard(state_->mutex);
  if (info.cbSize != sizeof(GUITHREADINFO)) return no(ERROR_INVALID_PARAMETER, "cbSize");
  const std::uint32_t size = info.cbSize;
  info = GUITHREADINFO{};
  info.cbSize = size;
  for (auto& [hwnd, w] : state_->windows) {
    if (!w.alive || w.tid != thread || w.parent != 0) continue;
    info.hwndActive = hwnd;
    Window* child = state_->live_window(w.focus_child);
    info.hwndFocus = child ? child->hwnd : hwnd;
    info.hwndCaret = info.hwndFocus;
    return Result<bool>::success(true);
  }
  return no(ERROR_INVALID_PARAMETER, "no GUI thread of that id");
}

Result<bool> SimWindows::await_answer(Hwnd hwnd, std::uint32_t flags, std::uint32_t timeout_ms) {
  Micros wait{0};
  std::shared_ptr<VirtualClock> clock;
  bool answers_late = false;
  {
    std::lock_guard guard(state_->mutex);
    Window* w = state_->live_window(hwnd);
    if (!w) return no(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    Process* p = state_->process(w->pid);
    const bool higher = p && p->integrity && *p->integrity > state_->own_integrity();
    if (w->pump == Pump::access_denied || higher) return no(ERROR_ACCESS_DENIED, "rights barrier");
    if (w->pump == Pump::hung && (flags & SMTO_ABORTIFHUNG)) return no(ERROR_TIMEOUT, "hung");
    const Micros limit{static_cast<std::int64_t>(timeout_ms) * 1000};
    if (w->pump == Pump::hung) {
      wait = limit;
    } else if (w->pump == Pump::slow) {
      answers_late = w->slow_by <= limit;
      wait = answers_late ? w->slow_by : limit;
    } else {
      return Result<bool>::success(true);
    }
    clock = state_->clock;
  }
  clock->advance(wait);
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return no(ERROR_INVALID_WINDOW_HANDLE, "window ended meanwhile");
  if (!answers_late) return no(ERROR_TIMEOUT, "no answer in time");
  return Result<bool>::success(true);
}

std::intptr_t SimWindows::answer(Window& w, std::uint32_t msg, std::uintptr_t wparam,
                                 std::uintptr_t lparam) {
  const std::u16string& text = w.edit.text();
  switch (msg) {
    case WM_GETTEXTLENGTH:
      return static_cast<std::intptr_t>(text.size());
    case WM_GETTEXT: {
      if (wparam == 0 || lparam == 0) return 0;
      const std::size_t n = std::min<std::size_t>(text.size(), wparam - 1);
      auto* out = reinterpret_cast<char16_t*>(lparam);
      std::copy_n(text.data(), n, out);
      out[n] = u'\0';
      return static_cast<std::intptr_t>(n);
    }
    case EM_GETSEL: {
      if (wparam) *reinterpret_cast<std::uint32_t*>(wparam) = w.edit.selection_start();
      if (lparam) *reinterpret_cast<std::uint32_t*>(lparam) = w.edit.selection_end();
      return static_cast<std::intptr_t>((w.edit.selection_end() << 16) |
                                        (w.edit.selection_start() & 0xFFFF));
    }
    case EM_GETPASSWORDCHAR:
      return w.password_char;
    case EM_SETPASSWORDCHAR:
      if (w.takes_text) w.set_password_char(static_cast<char16_t>(wparam));
      return 0;
    default:
      return 0;
  }
}

Result<std::intptr_t> SimWindows::send_message_timeout(Hwnd hwnd, std::uint32_t msg,
                                                       std::uintptr_t wparam,
                                                       std::uintptr_t lparam, std::uint32_t flags,
                                                       std::uint32_t timeout_ms,
                                                       std::uintptr_t* result) {
  const auto outcome = deliver_message(hwnd, msg, wparam, lparam, flags, timeout_ms, result);
  std::vector<std::function<void()>> due;
  {
    std::lock_guard guard(state_->mutex);
    due = state_->take_staged(StagedAction::At::after_message, msg);
  }
  for (auto& action : due) action();
  return outcome;
}

Result<std::intptr_t> SimWindows::deliver_message(Hwnd hwnd, std::uint32_t msg,
                                                  std::uintptr_t wparam, std::uintptr_t lparam,
                                                  std::uint32_t flags, std::uint32_t timeout_ms,
                                                  std::uintptr_t* result) {
  const auto waited = await_answer(hwnd, flags, timeout_ms);
  if (!waited.value) return Result<std::intptr_t>{0, waited.last_error, waited.error_text};
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return Result<std::intptr_t>::failure(ERROR_INVALID_WINDOW_HANDLE, "window ended");
  const std::intptr_t value = answer(*w, msg, wparam, lparam);
  if (result) *result = static_cast<std::uintptr_t>(value);
  state_->note("message", std::to_string(msg), hwnd);
  return Result<std::intptr_t>::success(1);
}

Result<Hwnd> SimWindows::create_window(const std::u16string& class_name, Hwnd parent) {
  std::lock_guard guard(state_->mutex);
  Window& w = add_caller_window(*state_, class_name, parent == HWND_MESSAGE ? 0 : parent);
  w.visible = parent != HWND_MESSAGE;
  return Result<Hwnd>::success(w.hwnd);
}

Window& add_caller_window(State& state, const std::u16string& class_name, Hwnd parent) {
  Window w;
  w.hwnd = state.next_hwnd;
  state.next_hwnd += 2;
  w.pid = state.own_pid;
  w.tid = caller_thread_id();
  w.class_name = class_name;
  w.parent = parent;
  state.note("window", "created", w.hwnd);
  return state.windows.emplace(w.hwnd, std::move(w)).first->second;
}

Result<Handle> SimWindows::open_input_desktop(std::uint32_t, bool, std::uint32_t) {
  std::lock_guard guard(state_->mutex);
  if (state_->locked) return fail<Handle>(ERROR_ACCESS_DENIED, "secure desktop");
  return Result<Handle>::success(state_->new_handle({HandleKind::desktop, 0, {}, 0}));
}

Result<bool> SimWindows::close_desktop(Handle desktop) {
  std::lock_guard guard(state_->mutex);
  if (!state_->handle(desktop, HandleKind::desktop)) return no(ERROR_INVALID_HANDLE, "desktop");
  state_->handles.erase(desktop);
  return Result<bool>::success(true);
}

Result<std::vector<Hwnd>> SimWindows::enum_windows() {
  std::lock_guard guard(state_->mutex);
  std::vector<Hwnd> out;
  for (const auto& [hwnd, w] : state_->windows) {
    if (w.alive && w.parent == 0) out.push_back(hwnd);
  }
  return Result<std::vector<Hwnd>>::success(std::move(out));
}

Result<bool> SimWindows::show_top_level(Hwnd hwnd, std::int32_t cmd) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return no(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  const bool was_visible = w->visible;
  state_->note("show_window", std::to_string(cmd), hwnd);
  if (cmd == SW_HIDE) {
    w->visible = false;
  } else {
    w->visible = true;
    if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) w->iconic = false;
    if (cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE) w->iconic = true;
  }
  return Result<bool>::success(was_visible);
}

}  // namespace quorvel::platform::sim
