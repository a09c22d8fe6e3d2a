#include "discord/bot_kern/lokal.h"

#include <mutex>

namespace quorvel::discord_bot::lokal {
namespace {

std::mutex mutex;
AttributLeser& leser() {
  static AttributLeser l;
  return l;
}

}  // namespace

bool ist_lokal(const std::filesystem::path& pfad) noexcept {
  try {
    std::error_code ec;
    const auto stand = std::filesystem::status(pfad, ec);
    if (ec || !std::filesystem::exists(stand)) return false;
    std::uint32_t bits = 0;
    {
      std::lock_guard lock(mutex);
      if (leser()) bits = leser()(pfad);
    }
    return (bits & (FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS)) == 0;
  } catch (...) {
    return false;
  }
}

void set_attribut_leser(AttributLeser neu) {
  std::lock_guard lock(mutex);
  leser() = std::move(neu);
}

}  // namespace quorvel::discord_bot::lokal
