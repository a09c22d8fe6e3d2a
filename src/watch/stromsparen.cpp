#include "watch/stromsparen.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/process_power.h"

namespace quorvel::stromsparen {
namespace {

std::mutex sperre;
std::optional<bool> gesetzt;

}  // namespace

void effizienzmodus(bool an) {
  std::lock_guard lock(sperre);
  if (gesetzt == an) return;
  auto r = platform::SetProcessEfficiencyMode(an);
  if (!r.ok()) throw std::runtime_error("efficiency mode refused");
  gesetzt = an;
}

void vergessen() {
  std::lock_guard lock(sperre);
  gesetzt.reset();
}

}  // namespace quorvel::stromsparen
