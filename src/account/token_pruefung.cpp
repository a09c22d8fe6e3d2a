#include "account/token_pruefung.h"

#include <cmath>
#include <optional>

#include "account/account.h"
#include "account/konstanten.h"
#include "account/meldungen.h"
#include "account/signatur_ring.h"
#include "core/crypto_store_intern.h"
#include "core/json_text.h"
#include "core/json_wert.h"

namespace quorvel::account {
namespace {

using Json = nlohmann::ordered_json;

bool im_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard Base64 with its padding and nothing else: a token part with a
// blank, a line break or a stray character is no token.
std::optional<crypto_store::Bytes> base64_streng(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t fuellung = 0;
  while (fuellung < 2 && text[text.size() - 1 - fuellung] == '=') ++fuellung;
  for (const char c : text.substr(0, text.size() - fuellung)) {
    if (!im_alphabet(c)) return std::nullopt;
  }
  return crypto_store::intern::base64_aus(text);
}

// A window measured from the last answer whose token failed the check;
// a stamp in the future (the clock set back) opens none.
bool im_fenster(double fenster_s) {
  const double seit = wand_jetzt() - _sig_defekt_seit.load();
  return _sig_defekt_seit.load() > 0 && seit > 0 && seit < fenster_s;
}

}  // namespace

Json _verify_access_sig(std::string_view token) noexcept {
  try {
    const auto punkt = token.find('.');
    if (punkt == std::string_view::npos || token.find('.', punkt + 1) != std::string_view::npos) return nullptr;
    const auto nutzlast = base64_streng(token.substr(0, punkt));
    const auto signatur = base64_streng(token.substr(punkt + 1));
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
    if (exp == 0 || exp < std::floor(wand_jetzt())) return nullptr;
    return p;
  } catch (...) {
    return nullptr;
  }
}

bool _sig_bremse_aktiv() noexcept { return im_fenster(SIG_BREMSE_S); }

bool _sig_verdacht_frisch() noexcept { return im_fenster(SIG_VERDACHT_S); }

AccountState _antwort_ohne_signatur() {
  _sig_defekt_seit.store(wand_jetzt());
  AccountState st = load_state();
  if (!st.refresh_token.empty()) {
    _log("200er-Antwort ohne gueltige Signatur - Sitzung bleibt bestehen, nichts gespeichert");
    return st;
  }
  _log("200er-Antwort ohne gueltige Signatur, keine bestehende Sitzung");
  AccountState fehler;
  fehler.status = "error";
  fehler.message = _t("konto.err.bad_token");
  return fehler;
}

}  // namespace quorvel::account
