#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/input_api.h"

// Low-level keyboard and mouse hooks, each on a thread of its own, the way
// the global shortcut listener and the shortcut recorder use them.
//
// Every event is first shown to the filter, which may let it pass (the
// callbacks see it), hide it (the callbacks do not see it, the system still
// does) or drop it for the whole system. The input path waits for the hook
// thread's answer, as Windows waits for a low-level hook, but never longer
// than HOOK_TIMEOUT: a hook that does not answer in time lets the event pass.
namespace quorvel::platform {

enum class FilterVerdict { pass, hide, drop };

struct KeyboardEvent {
  std::uint32_t msg = 0;
  KBDLLHOOKSTRUCT data{};
  bool down() const { return msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN; }
  bool injected() const { return data.flags & LLKHF_INJECTED; }
};

struct MouseEvent {
  std::uint32_t msg = 0;
  MSLLHOOKSTRUCT data{};
  bool injected() const { return data.flags & LLMHF_INJECTED; }
};

inline constexpr std::chrono::milliseconds HOOK_TIMEOUT{1000};

// Whether this thread is inside a hook's callback now. A desktop answers
// key state asked there from what its hook has seen (the state before the
// event, as a low-level hook sees it), without a question to the server.
bool inside_hook_callback();

// Marks the thread as inside a hook's callback while it lives.
class HookCallbackScope {
 public:
  HookCallbackScope();
  ~HookCallbackScope();
  HookCallbackScope(const HookCallbackScope&) = delete;
  HookCallbackScope& operator=(const HookCallbackScope&) = delete;
};

template <class Event>
class HookThread {
 public:
  struct Callbacks {
    std::function<FilterVerdict(const Event&)> filter;  // none: everything passes
    std::function<void(const Event&)> on_event;
    std::function<void(std::exception_ptr)> on_error;   // a callback raised
  };

  explicit HookThread(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
  ~HookThread() { stop(); }
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;

  // Installs the hook on `input` and starts the thread; false without input.
  bool start(std::shared_ptr<InputApi> input);
  // Removes the hook and ends the thread; may be called from the hook thread
  // itself (the thread then ends after the current event).
  void stop();
  // Removes the hook and asks the thread to end after the current event,
  // without waiting for it: callable from any thread, also one the hook
  // thread may be waiting for. stop() or the destructor joins it later.
  void request_stop();
  bool running() const;

 private:
  struct Pending {
    Event event;
    bool taken = false;  // the hook thread handles it: its answer counts
    bool answered = false;
    HookAnswer answer = HookAnswer::pass;
  };

  HookAnswer on_hook(const Event& event);
  HookAnswer handle(const Event& event);
  void loop(std::stop_token stop);
  HookId install(InputApi& input);

  Callbacks callbacks_;
  std::shared_ptr<InputApi> input_;
  HookId hook_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Pending>> queue_;
  bool stopping_ = false;
  std::jthread thread_;
};

using KeyboardHookThread = HookThread<KeyboardEvent>;
using MouseHookThread = HookThread<MouseEvent>;

// What the key of a keyboard event types with the Shift and AltGr state in
// force and the keyboard's pending dead key left alone (a dead key
// gives its own character); empty when it types nothing. Asked inside a
// low-level hook, the state is the one before this event.
std::u16string typed_char(InputApi& input, std::uint32_t vk);

}  // namespace quorvel::platform
