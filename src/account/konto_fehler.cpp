#include "account/konto_fehler.h"

#include <mutex>
#include <set>

#include "account/haken.h"
#include "core/fehlercodes.h"
#include "core/json_wert.h"
#include "core/logging.h"

namespace quorvel::account::konto_fehler {
namespace {

// A code as the server forms one, else the empty text: no free server text
// ever reaches a key or the log.
std::string norm(const nlohmann::ordered_json& code) {
  if (!json_wert::wahr(code)) return "";
  std::string text = json_wert::als_text(code);
  const auto anfang = text.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return "";
  text = text.substr(anfang, text.find_last_not_of(" \t\r\n\f\v") - anfang + 1);
  if (text.size() < 3 || text.size() > 64) return "";
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) return "";
  return text;
}

// Asked of the catalogue itself: a translation that marks a missing key
// would make every missing sentence look present.
bool hat(const std::string& key) {
  try {
    const auto katalog = haken::i18n();
    return katalog.hat && katalog.hat(key);
  } catch (...) {
    return false;
  }
}

constexpr const char* NOTFALL = "Das hat gerade nicht geklappt. Bitte versuche es später noch einmal.";

std::string t(const std::string& key) {
  try {
    const auto katalog = haken::i18n();
    return katalog.t ? katalog.t(key, {}) : std::string();
  } catch (...) {
    return "";
  }
}

// The sentence of `key` when the catalogue holds it, else the empty text.
std::string satz(const std::string& key) { return hat(key) ? t(key) : std::string(); }

void melde_unbekannt(const std::string& code) noexcept {
  try {
    static std::mutex sperre;
    static std::set<std::string> gemeldet;
    {
      const std::lock_guard l(sperre);
      if (!gemeldet.insert(code).second) return;
    }
    logging::get("konto_fehler").warning("Konto-Antwort ohne Satz im Katalog: {} ({})", code, KENNUNG_UNBEKANNT);
  } catch (...) {
  }
}

}  // namespace

std::string schluessel_fuer(const nlohmann::ordered_json& code, std::string_view rueckfall) noexcept {
  try {
    if (const std::string n = norm(code); !n.empty()) {
      const std::string key = "konto.err." + n;
      if (hat(key)) return key;
      melde_unbekannt(n);
    }
    if (hat(std::string(rueckfall))) return std::string(rueckfall);
  } catch (...) {
  }
  return KEY_UNBEKANNT;
}

std::string text_fuer(const nlohmann::ordered_json& code, TextOptionen optionen) noexcept {
  try {
    if (const std::string n = norm(code); !n.empty()) {
      if (std::string eigen = satz("konto.err." + n); !eigen.empty()) return eigen;
      melde_unbekannt(n);
    }
    std::string text = satz(std::string(optionen.rueckfall));
    if (text.empty()) text = satz(KEY_UNBEKANNT);
    if (text.empty()) text = NOTFALL;
    return optionen.mit_kennung ? fehlercodes::mit_code(text, KENNUNG_UNBEKANNT) : text;
  } catch (...) {
    return std::string(NOTFALL) + " [" + KENNUNG_UNBEKANNT + "]";
  }
}

std::string handlung_fuer(const nlohmann::ordered_json& code) noexcept {
  try {
    return norm(code) == "legal_acceptance_required" ? "rechtsstand" : "";
  } catch (...) {
    return "";
  }
}

}  // namespace quorvel::account::konto_fehler
