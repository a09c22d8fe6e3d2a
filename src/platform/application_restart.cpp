#include "platform/application_restart.h"

#include <mutex>

namespace quorvel::platform {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::optional<RestartRegistration>& slot() {
  static std::optional<RestartRegistration> registration;
  return registration;
}

}  // namespace

std::int32_t register_application_restart(const std::u16string& command_line, std::uint32_t flags) {
  if (command_line.size() > 1024) return E_INVALIDARG;
  std::lock_guard guard(lock());
  slot() = RestartRegistration{command_line, flags};
  return S_OK;
}

std::optional<RestartRegistration> registered_restart() {
  std::lock_guard guard(lock());
  return slot();
}

void clear_registered_restart() {
  std::lock_guard guard(lock());
  slot().reset();
}

}  // namespace quorvel::platform
