#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/chrome.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/core_audio.h"
#include "platform/sim/gui.h"
#include "platform/sim/input.h"
#include "platform/sim/playback.h"
#include "platform/sim/process_control.h"
#include "platform/sim/state.h"
#include "platform/sim/windows.h"

// The simulated desktop: the facilities (windows, input, clipboard) a
// program sees, plus the driver a test uses to set the scene, act as the
// user or as other programs, and read back what happened.
namespace quorvel::platform::sim {

struct ProcessSpec {
  std::string image = "C:\\Program Files\\Editor\\editor.exe";
  std::optional<std::uint32_t> integrity = INTEGRITY_MEDIUM;  // none: token unreadable
  bool can_open = true;
  std::uint32_t layout = LAYOUT_US;
  std::optional<std::uint32_t> session = 1;  // none: the session cannot be read
  bool can_end = true;
};

struct WindowSpec {
  Pid pid = 0;                // 0: a new process of its own (default ProcessSpec)
  Hwnd parent = 0;            // a child window shares its parent's thread
  std::string class_name = "Edit";
  std::uint32_t style = 0;
  char16_t password_char = 0;  // as if set with EM_SETPASSWORDCHAR after creation
  bool visible = true;
  bool iconic = false;
  bool takes_text = true;
  Pump pump = Pump::answers;
  Micros slow_by{0};
  std::string text{};
};

// One format a program puts on the clipboard.
struct ClipItem {
  enum class Kind { bytes, metafile, gdi_handle, delayed };
  std::uint32_t format = 0;
  Kind kind = Kind::bytes;
  std::vector<std::uint8_t> bytes{};
  Rendering rendering = Rendering::none;  // for delayed items

  // CF_UNICODETEXT with its terminating zero.
  static ClipItem text(const std::string& utf8);
  static ClipItem data(std::uint32_t format, std::vector<std::uint8_t> bytes);
  static ClipItem metafile(std::uint32_t format, std::vector<std::uint8_t> bytes);
  // `picture`: what the handle shows, for the formats Windows derives from it.
  static ClipItem gdi(std::uint32_t format, std::vector<std::uint8_t> picture = {});
  static ClipItem delayed(std::uint32_t format, Rendering how, std::vector<std::uint8_t> bytes = {});
};

class Desktop {
 public:
  Desktop();

  std::shared_ptr<State> state() const { return state_; }
  std::shared_ptr<SimWindows> windows() const { return windows_; }
  std::shared_ptr<SimInput> input() const { return input_; }
  std::shared_ptr<SimClipboard> clipboard() const { return clipboard_; }
  std::shared_ptr<SimGui> gui() const { return gui_; }
  std::shared_ptr<SimChrome> chrome() const { return chrome_; }
  std::shared_ptr<SimPlayback> playback() const { return playback_; }
  std::shared_ptr<SimCoreAudio> core_audio() const { return core_audio_; }
  std::shared_ptr<SimProcessControl> process_control() const { return process_control_; }
  VirtualClock& clock() const { return *state_->clock; }
  Trace& trace() const { return state_->trace; }

  // Processes. Our own process exists from the start.
  Pid own_pid() const;
  Pid add_process(const ProcessSpec& spec);
  void set_own_integrity(std::uint32_t level);
  void end_process(Pid pid);  // its windows die with it
  // The process id now belongs to another program (the old one ended).
  void reuse_pid(Pid pid, const ProcessSpec& spec);
  void set_session(Pid pid, std::optional<std::uint32_t> session);

  // Windows.
  Hwnd add_window(const WindowSpec& spec);
  Hwnd add_own_window(WindowSpec spec);
  Pid pid_of(Hwnd hwnd) const;
  void close_window(Hwnd hwnd);
  // The user brings a window to the front (the foreground rule does not
  // bind the user); a child brings its top-level window and takes the focus.
  void user_activates(Hwnd hwnd);
  void set_focus_child(Hwnd top, Hwnd child);
  void set_pump(Hwnd hwnd, Pump pump, Micros slow_by = Micros{0});
  void set_visible(Hwnd hwnd, bool visible);
  void set_iconic(Hwnd hwnd, bool iconic);
  void set_locked(bool locked);
  void set_foreground_delay(Micros delay);
  Hwnd foreground() const;

  // Edit fields.
  std::string text_of(Hwnd hwnd) const;
  std::u16string units_of(Hwnd hwnd) const;
  void set_text(Hwnd hwnd, const std::string& text);
  void select(Hwnd hwnd, std::uint32_t start, std::uint32_t end);

  // Input.
  void accept_only_first(std::optional<std::uint32_t> n, std::uint32_t error = ERROR_ACCESS_DENIED);
  // The user's hands press or let go of a key.
  void user_key(std::uint16_t vk, bool down);
  // The keyboard repeats the press of a held key.
  void user_key_repeats(std::uint16_t vk, int times);
  // The user lets go of a key and no low-level hook hears it.
  void user_key_lost(std::uint16_t vk);
  // AltGr as the keyboard sends it: a left Ctrl right before the right Alt
  // (no time passes in between), both let go together.
  void user_altgr(bool down);
  // The user's mouse: a button ("left", "right", "middle", "x1", "x2")
  // pressed or let go at a screen point, a move, a turn of the wheel.
  void user_button(std::string_view button, bool down, POINT at = {});
  void user_mouse_move(POINT to);
  void user_wheel(std::int32_t delta);
  // Keys down as Windows believes (injected events included), and as the
  // user's hands hold them.
  std::vector<std::uint16_t> keys_down() const;
  std::vector<std::uint16_t> keys_held() const;
  // How soon the keyboard's repeat of the key held last undoes a key-up
  // injected for it; none: no repeat.
  void set_key_repeat(std::optional<Micros> interval);
  // The window whose menu bar has the keyboard (0: none), and the Start menu.
  Hwnd menu_bar_window() const;
  bool start_menu_open() const;

  // A test's action at a named step of the program, run once on the
  // program's thread: right after the nth SendMessageTimeout with `msg` from
  // now (answered or not), or right before the nth SendInput from now (1:
  // the next), before any of its events. So a focus change can be staged
  // between any two steps.
  void after_message(std::uint32_t msg, std::function<void()> action, int nth = 1);
  void before_send_input(int nth, std::function<void()> action);

  // Clipboard, as other programs and the user see it.
  bool program_copy(Hwnd owner, const std::vector<ClipItem>& items);
  std::uint32_t register_format(const std::string& name);
  void hold_clipboard(Pid pid, Hwnd window = 0);
  void release_clipboard(Pid pid);
  void enable_clipboard_manager(Micros hold, bool with_window = true);
  void fail_global_alloc_at(int nth);
  void refuse_format(std::uint32_t format);
  void metafile_drift(std::uint32_t extra);
  void set_render_hang(Micros wait);
  // Formats in order with their bytes (a delayed, unrendered one: empty).
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> clipboard_contents() const;
  std::optional<std::string> clipboard_text() const;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<SimWindows> windows_;
  std::shared_ptr<SimInput> input_;
  std::shared_ptr<SimClipboard> clipboard_;
  std::shared_ptr<SimGui> gui_;
  std::shared_ptr<SimChrome> chrome_;
  std::shared_ptr<SimCoreAudio> core_audio_;
  std::shared_ptr<SimPlayback> playback_;
  std::shared_ptr<SimProcessControl> process_control_;
};

}  // namespace quorvel::platform::sim
