#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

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

}  // namespace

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
  std::fprintf(stderr, "[Meldefenster, Typ %u] %s\n%s\n", static_cast<unsigned>(type),
               shown.caption.c_str(), shown.text.c_str());
  std::fflush(stderr);
  return Result<int>::success(IDOK);
}

}  // namespace quorvel::platform
