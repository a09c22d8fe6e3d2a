#include "platform/error_mode.h"

#include <atomic>

namespace quorvel::platform {
namespace {
std::atomic<std::uint32_t> mode{0};
}

Result<std::uint32_t> get_error_mode() { return Result<std::uint32_t>::success(mode.load()); }

std::uint32_t set_error_mode(std::uint32_t new_mode) { return mode.exchange(new_mode); }

}  // namespace quorvel::platform
