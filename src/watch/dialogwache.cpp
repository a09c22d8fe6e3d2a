#include "watch/dialogwache.h"

#include <algorithm>
#include <mutex>

namespace quorvel::dialogwache {
namespace {

std::mutex sperre;
std::int64_t offene = 0;

}  // namespace

Dialog::Dialog(std::string_view) noexcept {
  std::lock_guard lock(sperre);
  ++offene;
}

Dialog::~Dialog() {
  std::lock_guard lock(sperre);
  offene = std::max<std::int64_t>(0, offene - 1);
}

bool offen() noexcept { return anzahl() > 0; }

std::int64_t anzahl() noexcept {
  std::lock_guard lock(sperre);
  return offene;
}

void zuruecksetzen() noexcept {
  std::lock_guard lock(sperre);
  offene = 0;
}

}  // namespace quorvel::dialogwache
