#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

std::function<void(const MessageBoxShown&)>& sink() {
  static std::function<void(const MessageBoxShown&)> s;
  return s;
}

RealMessageBox& real_box() {
  static RealMessageBox b;
  return b;
}

}  // namespace

void register_real_message_box(RealMessageBox box) {
  std::lock_guard lock(sink_mutex());
  real_box() = std::move(box);
}

void set_message_box_sink(std::function<void(const MessageBoxShown&)> s) {
  std::lock_guard lock(sink_mutex());
  sink() = std::move(s);
}

Result<int> message_box(std::string_view text, std::string_view caption, std::uint32_t type) {
  MessageBoxShown shown{std::string(text), std::string(caption), type};
  {
    std::lock_guard lock(sink_mutex());
    if (sink()) {
      sink()(shown);
      return Result<int>::success(IDOK);
    }
  }
  RealMessageBox box;
  {
    std::lock_guard lock(sink_mutex());
    if (!measurement_run()) box = real_box();
  }
  // The box runs without the lock: it waits for the user.
  if (box) {
    if (const auto antwort = box(shown)) return Result<int>::success(*antwort);
  }
  std::fprintf(stderr, "[Meldefenster, Typ %u] %s\n%s\n", static_cast<unsigned>(type),
               shown.caption.c_str(), shown.text.c_str());
  std::fflush(stderr);
  return Result<int>::success(IDOK);
}

}  // namespace quorvel::platform
