#include "account/token_pruefung.h"

#include <chrono>
#include <cmath>

#include "account/signatur_ring.h"
#include "core/crypto_store_intern.h"
#include "core/json_text.h"
#include "core/json_wert.h"

namespace quorvel::account {
namespace {

using Json = nlohmann::ordered_json;

double jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Json _verify_access_sig(std::string_view token) noexcept {
  try {
    const auto punkt = token.find('.');
    if (punkt == std::string_view::npos || token.find('.', punkt + 1) != std::string_view::npos) return nullptr;
    const auto nutzlast = crypto_store::intern::base64_aus(token.substr(0, punkt));
    const auto signatur = crypto_store::intern::base64_aus(token.substr(punkt + 1));
    if (!nutzlast || !signatur || !signatur_ring::pruefe_signatur(*signatur, *nutzlast)) return nullptr;
    return json_text::parse(std::string_view(reinterpret_cast<const char*>(nutzlast->data()), nutzlast->size()));
  } catch (...) {
    return nullptr;
  }
}

Json _verify_access_art(std::string_view token) noexcept {
  try {
    Json p = _verify_access_sig(token);
    if (!p.is_object()) return nullptr;
    if (p.contains("purpose") && json_wert::wahr(p["purpose"])) return nullptr;
    if (p.contains("typ") && !p["typ"].is_null() && p["typ"] != "access") return nullptr;
    return p;
  } catch (...) {
    return nullptr;
  }
}

Json verify_access(std::string_view token) noexcept {
  try {
    Json p = _verify_access_art(token);
    if (!p.is_object()) return nullptr;
    if (!p.contains("exp") || !p["exp"].is_number()) return nullptr;
    const double exp = p["exp"].get<double>();
    if (exp == 0 || exp < std::floor(jetzt())) return nullptr;
    return p;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::account
