#pragma once

#include <atomic>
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
  };
  void dispatch(const Raw& raw);

  // See InputApi::hold_combinations and combination_taken.
  std::vector<bool> hold(const std::vector<Combination>& combinations);
  bool taken(const Combination& combination);

 private:
  explicit RawListener(std::shared_ptr<Connection> connection, int opcode,
                       std::function<void(KeyCode8)> physical_release);
  void loop(std::stop_token stop);
  void read_devices();
  void read_keymap();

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
  std::unique_ptr<Keymap> keymap_;
  bool alt_down_ = false;
  bool ctrl_down_ = false;

  std::vector<Grab> held_;  // under the connection's lock

  std::jthread thread_;
};

}  // namespace quorvel::platform::x11
