#pragma once

#include <memory>

#include "platform/sim/state.h"
#include "platform/window_api.h"
#include "platform/window_list.h"

// Windows, processes, tokens and the input desktop of the simulated desktop.
namespace quorvel::platform::sim {

class SimWindows final : public WindowApi, public WindowListApi {
 public:
  explicit SimWindows(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Result<ThreadProcess> get_window_thread_process_id(Hwnd hwnd) override;
  Pid get_current_process_id() override;
  Tid get_current_thread_id() override { return caller_thread_id(); }
  Result<Handle> open_process(std::uint32_t access, bool inherit, Pid pid) override;
  Result<std::u16string> query_full_process_image_name(Handle process, std::uint32_t flags,
                                                       std::uint32_t capacity) override;
  Result<bool> close_handle(Handle handle) override;
  Result<Handle> open_process_token(Handle process, std::uint32_t access) override;
  Result<bool> get_token_information(Handle token, std::uint32_t info_class, void* buffer,
                                     std::uint32_t length, std::uint32_t* needed) override;
  Result<std::u16string> get_class_name(Hwnd hwnd, std::uint32_t capacity) override;
  Result<std::int32_t> get_window_long(Hwnd hwnd, std::int32_t index) override;
  Result<bool> is_window(Hwnd hwnd) override;
  Result<bool> is_window_visible(Hwnd hwnd) override;
  Result<bool> is_iconic(Hwnd hwnd) override;
  Result<bool> bring_window_to_top(Hwnd hwnd) override;
  Result<bool> set_foreground_window(Hwnd hwnd) override;
  Result<Hwnd> get_foreground_window() override;
  Result<bool> get_gui_thread_info(Tid thread, GUITHREADINFO& info) override;
  Result<std::intptr_t> send_message_timeout(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                             std::uintptr_t lparam, std::uint32_t flags,
                                             std::uint32_t timeout_ms,
                                             std::uintptr_t* result) override;
  Result<Hwnd> create_window(const std::u16string& class_name, Hwnd parent) override;
  Result<Handle> open_input_desktop(std::uint32_t flags, bool inherit,
                                    std::uint32_t access) override;
  Result<bool> close_desktop(Handle desktop) override;
  // Live top-level windows in the order they were made.
  Result<std::vector<Hwnd>> enum_windows() override;
  Result<bool> show_top_level(Hwnd hwnd, std::int32_t cmd) override;

 private:
  // Waits as the target's thread makes the caller wait; false when the
  // answer never came (the error code says why).
  Result<bool> await_answer(Hwnd hwnd, std::uint32_t flags, std::uint32_t timeout_ms);
  Result<std::intptr_t> deliver_message(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                        std::uintptr_t lparam, std::uint32_t flags,
                                        std::uint32_t timeout_ms, std::uintptr_t* result);
  std::intptr_t answer(Window& w, std::uint32_t msg, std::uintptr_t wparam, std::uintptr_t lparam);

  std::shared_ptr<State> state_;
};

}  // namespace quorvel::platform::sim
