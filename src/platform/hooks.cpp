#include "platform/hooks.h"

#include <array>
#include <utility>

namespace quorvel::platform {
namespace {

thread_local int hook_depth = 0;

}  // namespace

bool inside_hook_callback() { return hook_depth > 0; }
HookCallbackScope::HookCallbackScope() { ++hook_depth; }
HookCallbackScope::~HookCallbackScope() { --hook_depth; }

template <class Event>
bool HookThread<Event>::start(std::shared_ptr<InputApi> input) {
  if (!input || running()) return false;
  {
    std::lock_guard guard(mutex_);
    stopping_ = false;
    input_ = std::move(input);
  }
  thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
  const HookId id = install(*input_);
  std::lock_guard guard(mutex_);
  hook_ = id;
  return true;
}

template <>
HookId HookThread<KeyboardEvent>::install(InputApi& input) {
  return input.set_keyboard_hook([this](std::uint32_t msg, const KBDLLHOOKSTRUCT& data) {
    return on_hook(KeyboardEvent{msg, data});
  });
}

template <>
HookId HookThread<MouseEvent>::install(InputApi& input) {
  return input.set_mouse_hook([this](std::uint32_t msg, const MSLLHOOKSTRUCT& data) {
    return on_hook(MouseEvent{msg, data});
  });
}

template <class Event>
void HookThread<Event>::stop() {
  request_stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

template <class Event>
void HookThread<Event>::request_stop() {
  std::shared_ptr<InputApi> input;
  HookId hook = 0;
  {
    std::lock_guard guard(mutex_);
    input = std::move(input_);
    hook = std::exchange(hook_, 0);
    stopping_ = true;
    queue_.clear();  // their waiters go on without an answer
  }
  if (input && hook) input->unhook(hook);
  thread_.request_stop();
  cv_.notify_all();
}

template <class Event>
bool HookThread<Event>::running() const {
  std::lock_guard guard(mutex_);
  return input_ != nullptr && !stopping_;
}

template <class Event>
HookAnswer HookThread<Event>::handle(const Event& event) {
  const HookCallbackScope inside;
  try {
    const FilterVerdict verdict = callbacks_.filter ? callbacks_.filter(event) : FilterVerdict::pass;
    if (verdict == FilterVerdict::drop) return HookAnswer::drop;
    if (verdict == FilterVerdict::pass && callbacks_.on_event) callbacks_.on_event(event);
  } catch (...) {
    if (callbacks_.on_error) callbacks_.on_error(std::current_exception());
  }
  return HookAnswer::pass;
}

template <class Event>
HookAnswer HookThread<Event>::on_hook(const Event& event) {
  // An event raised by the hook thread itself (a callback that types) is
  // handled at once; waiting for ourselves would never end.
  if (std::this_thread::get_id() == thread_.get_id()) return handle(event);
  auto pending = std::make_shared<Pending>(Pending{event});
  std::unique_lock lock(mutex_);
  if (stopping_) return HookAnswer::pass;
  queue_.push_back(pending);
  cv_.notify_all();
  // The event the hook thread already handles keeps its answer through a
  // stop: what the callback does after asking for the stop still happens
  // before the input goes on.
  cv_.wait_for(lock, HOOK_TIMEOUT, [&] { return pending->answered || (stopping_ && !pending->taken); });
  return pending->answered ? pending->answer : HookAnswer::pass;
}

template <class Event>
void HookThread<Event>::loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    cv_.wait(lock, [&] { return stop.stop_requested() || !queue_.empty(); });
    while (!queue_.empty() && !stopping_) {
      auto pending = queue_.front();
      queue_.pop_front();
      pending->taken = true;
      lock.unlock();
      const HookAnswer answer = handle(pending->event);
      lock.lock();
      pending->answer = answer;
      pending->answered = true;
      cv_.notify_all();
    }
  }
}

std::u16string typed_char(InputApi& input, std::uint32_t vk) {
  std::array<std::uint8_t, 256> state{};
  for (int key : {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU,
                  VK_RMENU}) {
    if (input.get_async_key_state(key) & 0x8000) state[key] = 0x80;
  }
  std::u16string out;
  if (input.to_unicode(vk, state, out) == 0) out.clear();
  return out;
}

template class HookThread<KeyboardEvent>;
template class HookThread<MouseEvent>;

}  // namespace quorvel::platform
