#include "account/rechtsstand_sperre.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace quorvel::account::rechtsstand_sperre {

namespace {
std::atomic<bool> sperre{false};
}

bool gesperrt() noexcept { return sperre.load(); }
void sperren() noexcept { sperre.store(true); }
bool aus_antwort(std::optional<int> status, const nlohmann::ordered_json& body) noexcept {
  if (status != 403 && status != 409) return false;
  if (!body.is_object()) return false;
  const auto code = body.find("code");
  if (code == body.end() || *code != "legal_acceptance_required") return false;
  sperren();
  return true;
}

void freigeben() noexcept { sperre.store(false); }

}  // namespace quorvel::account::rechtsstand_sperre
