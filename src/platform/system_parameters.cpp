#include "platform/system_parameters.h"

#include <map>
#include <mutex>

namespace quorvel::platform {
namespace {

std::map<std::uint32_t, std::optional<std::uint32_t>> vorgaben() {
  return {{SPI_GETCLIENTAREAANIMATION, 1U}, {SPI_GETMESSAGEDURATION, 5U}};
}

struct Werte {
  std::mutex mu;
  std::map<std::uint32_t, std::optional<std::uint32_t>> werte = vorgaben();
};

Werte& werte() {
  static Werte w;
  return w;
}

}  // namespace

Result<std::uint32_t> SystemParametersInfoW(std::uint32_t action) {
  Werte& w = werte();
  std::lock_guard lock(w.mu);
  auto it = w.werte.find(action);
  if (it == w.werte.end() || !it->second) {
    return Result<std::uint32_t>::failure(ERROR_INVALID_PARAMETER, "system parameter not available");
  }
  return Result<std::uint32_t>::success(*it->second);
}

void sim_set_system_parameter(std::uint32_t action, std::optional<std::uint32_t> value) {
  Werte& w = werte();
  std::lock_guard lock(w.mu);
  w.werte[action] = value;
}

void sim_reset_system_parameters() {
  Werte& w = werte();
  std::lock_guard lock(w.mu);
  w.werte = vorgaben();
}

}  // namespace quorvel::platform
