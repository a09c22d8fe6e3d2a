#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/input_api.h"
#include "platform/x11/connection.h"
#include "platform/x11/keys.h"

// Every key and button of the whole desktop, as XInput2 raw events on a
// connection of its own, turned into the low-level hook records. An event
// whose source is an XTEST device (sent by us or by any other program) is
// marked injected, as Windows marks sent input. X delivers every event to
// its window regardless, so a hook's "drop" cannot hold one back here: the
// clicks a shortcut swallows are held back by passive grabs on the root
// window of this connection instead (the raw events still reach the hooks).
//
// The records are filled as a low-level hook's are: the pointer's place
// with every button, our own sends' extra information, the presses the
// server's auto-repeat adds (the raw stream carries none of them), the
// left Ctrl that comes with AltGr, and Alt's own presses and releases as
// system keys. The key state, the layout group and the keyboard map the
// hooks' callbacks ask about are kept from this connection's own events, so
// a callback asks the server nothing.
namespace quorvel::platform::x11 {

class RawListener {
 public:
  // Null without XInput2 on the server.
  static std::unique_ptr<RawListener> start(const std::string& display,
                                            std::function<void(KeyCode8)> physical_release);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  HookId add_keyboard(KeyboardHookProc proc);
  HookId add_mouse(MouseHookProc proc);
  bool remove(HookId id);

  // One raw event as the hooks get it; no X call, no allocation beyond the
  // hooks' own. For the benchmark too.
  struct Raw {
    int type = 0;  // XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease
    int detail = 0;
    int source = 0;
    unsigned long time = 0;
    POINT pt{0, 0};  // of a button: where the pointer is, in root pixels
  };
  void dispatch(const Raw& raw);

  // The keyboard as the events so far left it (inside a hook: before the
  // event); readable from any thread, without a question to the server.
  bool key_down(KeyCode8 code) const;
  bool button_down(unsigned int button) const;
  // AltGr's left Ctrl, held while AltGr is.
  bool level3_ctrl_down() const { return phantom_ctrl_.load(); }
  std::shared_ptr<const Keymap> keymap() const { return keymap_.load(); }
  unsigned int group() const { return group_.load(); }
  unsigned int locked_mods() const { return locked_.load(); }

  // One key event we are about to send, with the extra information of its
  // record: the hook record of the event it comes back as carries it.
  void expect_own(KeyCode8 code, bool down, std::uintptr_t extra);

  // See InputApi::hold_combinations and combination_taken.
  std::vector<bool> hold(const std::vector<Combination>& combinations);
  bool taken(const Combination& combination);

 private:
  explicit RawListener(std::shared_ptr<Connection> connection, int opcode,
                       std::function<void(KeyCode8)> physical_release);
  void loop(std::stop_token stop);
  void read_devices();
  void read_keymap();
  void read_state();
  void read_repeat();
  void dispatch_key(const Raw& raw, bool injected);
  void key_record(std::uint32_t vk, std::uint32_t scan, bool down, bool injected, unsigned long time,
                  std::uintptr_t extra, bool alt, bool ctrl);
  // The extra value of our own event that came back; none for another
  // program's.
  std::optional<std::uintptr_t> take_own(KeyCode8 code, bool down);
  // The auto-repeat's next press, when it is due: how long to wait (-1: none).
  int repeat_wait_ms() const;
  void repeat_if_due();

  // One passive grab: a key code or button with its modifier mask.
  struct Grab {
    bool button = false;
    unsigned int detail = 0;
    unsigned int mods = 0;
  };
  // With the connection's lock held.
  std::optional<Grab> grab_of(const Keymap& keymap, const Combination& combination) const;
  int try_grab(const Grab& grab);  // the X error (BadAccess: another client holds it)
  // Grabs and keeps (`keep`) or lets go at once; true when it is taken.
  bool claim(const Grab& grab, bool keep);
  void ungrab(const Grab& grab);
  std::vector<unsigned int> lock_variants() const;
  // The grab's modifier mask in every lock variant.
  std::vector<unsigned int> masks_of(const Grab& grab) const;

  template <class Proc>
  using Hooks = std::map<HookId, Proc, std::greater<>>;  // the newest first

  std::shared_ptr<Connection> connection_;
  int opcode_;
  std::function<void(KeyCode8)> physical_release_;
  int wake_[2] = {-1, -1};

  mutable std::mutex hooks_mutex_;
  HookId next_id_ = 1;
  std::shared_ptr<const Hooks<KeyboardHookProc>> keyboard_ = std::make_shared<Hooks<KeyboardHookProc>>();
  std::shared_ptr<const Hooks<MouseHookProc>> mouse_ = std::make_shared<Hooks<MouseHookProc>>();

  // Read and written on the listener thread alone (and by the benchmark
  // before the thread exists).
  std::set<int> xtest_devices_;
  struct Repeat {
    bool on = false;
    std::chrono::milliseconds delay{660}, interval{40};
    std::array<unsigned char, 32> keys{};  // the keys that repeat, one bit each
  } repeat_;
  // The key the server repeats now (0: none), as it repeats it: the last
  // pressed key that repeats, until its release.
  KeyCode8 repeating_ = 0;
  int repeating_source_ = 0;
  unsigned long repeating_time_ = 0;
  std::chrono::steady_clock::time_point repeating_since_{}, next_repeat_{};

  // Written on the listener thread, read from any.
  std::atomic<std::shared_ptr<const Keymap>> keymap_;
  std::array<std::atomic<std::uint64_t>, 4> down_{};
  std::atomic<std::uint32_t> buttons_{0};
  std::atomic<bool> phantom_ctrl_{false};
  std::atomic<unsigned int> group_{0};
  std::atomic<unsigned int> locked_{0};

  // Our own key events on their way, the oldest first.
  struct Own {
    KeyCode8 code;
    bool down;
    std::uintptr_t extra;
    std::chrono::steady_clock::time_point sent;
  };
  std::mutex own_mutex_;
  std::deque<Own> own_;
  std::atomic<bool> own_waiting_{false};

  std::vector<Grab> held_;  // under the connection's lock

  std::jthread thread_;
};

}  // namespace quorvel::platform::x11
