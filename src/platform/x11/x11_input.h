#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_api.h"
#include "platform/x11/connection.h"
#include "platform/x11/keys.h"
#include "platform/x11/raw_listener.h"

// SendInput's place on an X desktop: XTest key and button events. A
// character goes out as the key and level the active layout types it with;
// one the layout lacks goes out through a free key code that is given the
// character for the moment and cleared again once typing has paused. Shift
// and the level-3 key are set for each character as it needs them and put
// back as they were. Every key it presses it also releases: when the
// connection breaks mid-text, a fresh connection lets go of them and
// clears the borrowed codes.
namespace quorvel::platform::x11 {

// How long typing must pause before borrowed key codes are cleared: a
// program reads the changed layout only when it gets to the notice, which
// may be after the keys went out.
inline constexpr std::chrono::milliseconds SPARE_KEY_SETTLE{600};

class X11Input final : public InputApi {
 public:
  // Null when no X server with XTest answers at `display` (empty: $DISPLAY).
  static std::shared_ptr<X11Input> open(const std::string& display);
  ~X11Input() override;

  Result<std::uint32_t> send_input(std::uint32_t count, const INPUT* inputs, std::int32_t record_size) override;
  std::int16_t get_async_key_state(int vk) override;
  std::int16_t get_physical_key_state(int vk) override;
  std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t map_type) override;
  std::int16_t vk_key_scan(char16_t ch) override;
  std::int32_t to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& key_state,
                          std::u16string& out) override;
  HookId set_keyboard_hook(KeyboardHookProc proc) override;
  HookId set_mouse_hook(MouseHookProc proc) override;
  bool unhook(HookId id) override;
  std::vector<bool> hold_combinations(const std::vector<Combination>& combinations) override;
  bool combination_taken(const Combination& combination) override;

  // Clears the borrowed key codes now (the settle thread does it by itself).
  void clear_spare_keys();
  // The shortcut hook's listener (null without XInput2), for the benchmark.
  RawListener* listener() const { return listener_.get(); }

 private:
  X11Input(std::shared_ptr<Connection> connection);

  struct Batch;  // the state one send_input call works with
  using Keys = std::array<bool, 256>;

  // All with the connection's lock held.
  Keys keys_down();
  // Inside a hook's callback the listener's keyboard map, else null.
  std::shared_ptr<const Keymap> seen_keymap() const;
  bool refresh_keymap_if_changed();
  bool send_key(Batch& batch, const KEYBDINPUT& key);
  bool send_mouse(const MOUSEINPUT& mouse);
  bool type_char(Batch& batch, char32_t ch);
  bool tap_with_level(Batch& batch, const KeyPlace& place);
  std::optional<KeyCode8> borrow_spare(Batch& batch, char32_t ch);
  // Gives F13 to F24 their names where the layout leaves their codes
  // without one, so a program waiting for F24 sees F24.
  bool name_function_key(Batch& batch, std::uint16_t vk, KeyCode8 code);
  // Waits for the server; false (the failed request kept in the batch) on
  // an error or a broken connection.
  bool settled(Batch& batch);
  void fake_key(KeyCode8 code, bool down);
  void clear_spares_locked();
  // After a broken connection: lets go of every key and button still down.
  void release_everything_elsewhere();
  // After a broken connection: that, and the borrowed codes cleared.
  void forget_broken_connection();
  void settle(std::stop_token stop);
  void physical_release(KeyCode8 code);

  std::shared_ptr<Connection> connection_;
  std::unique_ptr<Keymap> keymap_;
  int xkb_event_ = 0;
  char16_t pending_lead_ = 0;
  std::uintptr_t current_extra_ = 0;  // of the record being sent

  // Keys and buttons we hold down, and keys of the user's we let go of (they
  // count as physically held until the keyboard reports their release).
  std::mutex state_mutex_;
  std::set<KeyCode8> own_down_;
  std::set<unsigned int> own_buttons_;
  std::set<KeyCode8> owed_;

  // Function-key codes we named; a new layout starts over.
  std::set<KeyCode8> named_;
  // Borrowed key codes and their characters, the oldest first.
  std::vector<std::pair<KeyCode8, char32_t>> spares_;
  std::chrono::steady_clock::time_point last_send_{};
  std::condition_variable_any settle_cv_;
  std::mutex settle_mutex_;
  bool settle_pending_ = false;  // under settle_mutex_

  std::unique_ptr<RawListener> listener_;
  std::jthread settler_;
};

}  // namespace quorvel::platform::x11
