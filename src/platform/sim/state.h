#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input_api.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/chrome_state.h"
#include "platform/sim/edit_field.h"
#include "platform/sim/gui_state.h"
#include "platform/trace.h"
#include "platform/win32_types.h"

// The shared model behind the simulated desktop's facilities. Every facade
// (windows, input, clipboard) and the test driver work on one State under
// its one lock; nothing here calls back into user code while the lock is
// held.
namespace quorvel::platform::sim {

// How a window's thread answers its messages.
enum class Pump {
  answers,        // at once
  slow,           // after Window::slow_by
  hung,           // never; Windows already considers it hung
  access_denied,  // the rights barrier refuses the question
};

struct Process {
  Pid pid = 0;
  std::u16string image;
  // The token's level; none: the token cannot be read.
  std::optional<std::uint32_t> integrity = INTEGRITY_MEDIUM;
  bool can_open = true;  // OpenProcess succeeds
  bool alive = true;
  std::uint32_t layout = LAYOUT_US;
  // The Windows session it runs in; none: the session cannot be read.
  std::optional<std::uint32_t> session = 1;
  bool can_end = true;  // TerminateProcess succeeds
  // Which process bears the id: a handle keeps naming the one it was opened
  // to, also once the id has gone to another program.
  std::uint64_t serial = 0;
};

// The mask an edit control created with ES_PASSWORD starts with.
inline constexpr char16_t DEFAULT_PASSWORD_CHAR = u'*';

struct Window {
  Hwnd hwnd = 0;
  Pid pid = 0;
  Tid tid = 0;
  Hwnd parent = 0;
  std::u16string class_name;
  std::uint32_t style = 0;
  char16_t password_char = 0;
  bool visible = true;
  bool iconic = false;
  bool alive = true;
  bool takes_text = false;  // an edit control: typed and pasted text lands here
  Hwnd focus_child = 0;     // of a top-level window: the child that has the focus
  Pump pump = Pump::answers;
  Micros slow_by{0};
  EditField edit;
  std::vector<INPUT> queued;  // input waiting while the thread does not pump
  char16_t pending_dead = 0;

  // EM_SETPASSWORDCHAR. An edit control carries the mask in its style as
  // well (0 takes ES_PASSWORD away with it); a rich edit keeps the mask to
  // itself.
  void set_password_char(char16_t ch);
};

enum class HandleKind { process, token, desktop, memory, metafile, gdi, event };

struct HandleEntry {
  HandleKind kind = HandleKind::memory;
  Pid pid = 0;                      // process and token handles
  std::vector<std::uint8_t> bytes;  // memory blocks and metafiles
  int locks = 0;
  bool clipboard_owned = false;  // handed to SetClipboardData: the system's now
  std::uint32_t access = 0;      // process handles: the rights asked for
  std::uint64_t serial = 0;      // process handles: Process::serial
  bool signalled = false;        // events
  bool manual_reset = true;
};

// How the owner of a delayed-rendered format answers when someone asks.
enum class Rendering { none, delivers, empty, hangs };

struct ClipSlot {
  std::uint32_t format = 0;
  Handle handle = 0;  // 0 while delayed
  Rendering rendering = Rendering::none;
  std::vector<std::uint8_t> render_bytes;
};

struct ClipOpener {
  bool open = false;
  Pid pid = 0;
  Tid tid = 0;
  Hwnd window = 0;
  bool changed = false;
};

// A test's action at a named step of the program under test, run once.
struct StagedAction {
  enum class At { after_message, before_send_input };
  At at = At::before_send_input;
  std::uint32_t msg = 0;  // for after_message
  int remaining = 1;      // it runs at the step's remaining-th occurrence
  std::function<void()> action;
};

struct State {
  std::recursive_mutex mutex;
  // Told whenever a process ends or an event is set, for the kernel waits.
  std::condition_variable_any changed;
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  Trace trace;

  Pid own_pid = 0;
  std::map<Pid, Process> processes;
  std::map<Hwnd, Window> windows;
  Hwnd foreground = 0;
  bool locked = false;
  Micros foreground_delay{0};
  Hwnd next_hwnd = 0x10000;
  Pid next_pid = 1000;
  std::uint64_t next_serial = 1;
  Tid next_tid = 5000;

  std::map<Handle, HandleEntry> handles;
  Handle next_handle = 0x1000;

  // Input.
  // Modifiers by side: a generic Shift, Ctrl or Alt is held as its left key.
  // `key_down` is the logical state every event changes, injected ones too;
  // `physical_down` is what the user's hands hold.
  std::array<bool, 256> key_down{};
  std::array<bool, 256> physical_down{};
  // The keyboard repeats the key pressed last while it is held, so a key-up
  // injected for it is undone by the next repeat.
  std::uint16_t repeat_key = 0;
  std::optional<Micros> repeat_interval = Micros{33'000};
  // Alt and Windows keys pressed with no other key since: their key-up is a
  // lone tap (menu bar, Start menu).
  std::array<bool, 256> lone{};
  Hwnd menu_window = 0;     // its menu bar has the keyboard
  bool start_menu = false;  // the Start menu is open and has the keyboard
  std::vector<StagedAction> staged;
  std::optional<std::uint32_t> accept_limit;  // SendInput takes only this many
  std::uint32_t accept_error = ERROR_ACCESS_DENIED;
  std::vector<std::pair<HookId, KeyboardHookProc>> keyboard_hooks;
  std::vector<std::pair<HookId, MouseHookProc>> mouse_hooks;
  HookId next_hook = 1;

  // Clipboard.
  std::vector<ClipSlot> clip;
  ClipOpener opener;
  Hwnd clip_owner = 0;
  std::uint32_t clip_sequence = 1;
  std::map<std::uint32_t, std::u16string> registered;
  std::uint32_t next_registered = CF_REGISTERED_FIRST;
  Micros render_hang{30'000'000};  // how long a hanging owner keeps a reader waiting
  std::optional<Micros> manager_hold;
  bool manager_with_window = true;
  Pid manager_pid = 0;
  Hwnd manager_hwnd = 0;
  std::optional<int> fail_alloc_at;  // the n-th GlobalAlloc from now fails (1 = next)
  std::vector<std::uint32_t> refused_formats;
  std::optional<std::uint32_t> metafile_drift;  // second size query answers this much more

  // Geometry, z-order, window classes and GDI objects.
  GuiState gui;
  // Show state, menus, posted messages and app bars of frameless windows.
  ChromeState chrome;

  Micros now() { return clock->now(); }
  // The staged actions due at this step, taken out of the list.
  std::vector<std::function<void()>> take_staged(StagedAction::At at, std::uint32_t msg = 0) {
    std::vector<std::function<void()>> due;
    for (auto it = staged.begin(); it != staged.end();) {
      if (it->at == at && (at != StagedAction::At::after_message || it->msg == msg) &&
          --it->remaining == 0) {
        due.push_back(std::move(it->action));
        it = staged.erase(it);
      } else {
        ++it;
      }
    }
    return due;
  }
  void note(std::string kind, std::string detail, Hwnd hwnd = 0) {
    trace.add(now(), std::move(kind), std::move(detail), hwnd);
  }
  Handle new_handle(HandleEntry entry) {
    const Handle h = next_handle;
    next_handle += 4;
    handles.emplace(h, std::move(entry));
    return h;
  }
  Window* window(Hwnd hwnd) {
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : &it->second;
  }
  Window* live_window(Hwnd hwnd) {
    Window* w = window(hwnd);
    return w && w->alive ? w : nullptr;
  }
  Process* process(Pid pid) {
    auto it = processes.find(pid);
    return it == processes.end() ? nullptr : &it->second;
  }
  HandleEntry* handle(Handle h, HandleKind kind) {
    auto it = handles.find(h);
    return it == handles.end() || it->second.kind != kind ? nullptr : &it->second;
  }
  // Another window comes to the front: open menus close.
  void take_keyboard_from_menus() {
    menu_window = 0;
    start_menu = false;
  }
  // The window that receives keyboard input now: the foreground window's
  // focused child, else the foreground window itself.
  Window* input_target() {
    Window* top = live_window(foreground);
    if (!top) return nullptr;
    Window* child = live_window(top->focus_child);
    return child ? child : top;
  }
  std::uint32_t own_integrity() {
    Process* own = process(own_pid);
    return own && own->integrity ? *own->integrity : INTEGRITY_MEDIUM;
  }
};

// The thread id the simulated desktop gives the calling thread of this
// process (stable per thread).
Tid caller_thread_id();

// A new window of our own process, owned by the calling thread; the caller
// holds the state's lock.
Window& add_caller_window(State& state, const std::u16string& class_name, Hwnd parent);

}  // namespace quorvel::platform::sim
