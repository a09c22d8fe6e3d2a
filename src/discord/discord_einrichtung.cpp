#include "discord/discord_einrichtung.h"

#include <mutex>

namespace quorvel::discord_einrichtung {

namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

std::function<bool(const nlohmann::ordered_json&)>& pruefung() {
  static std::function<bool(const nlohmann::ordered_json&)> f;
  return f;
}

}  // namespace

bool available_for_use() noexcept { return true; }

bool load_evidence(const nlohmann::ordered_json& einstellungen) noexcept {
  try {
    std::function<bool(const nlohmann::ordered_json&)> f;
    {
      const std::lock_guard lock(sperre());
      f = pruefung();
    }
    return f && f(einstellungen);
  } catch (...) {
    return false;
  }
}

void _setze_nachweis_fuer_tests(std::function<bool(const nlohmann::ordered_json&)> neu) {
  const std::lock_guard lock(sperre());
  pruefung() = std::move(neu);
}

}  // namespace quorvel::discord_einrichtung
