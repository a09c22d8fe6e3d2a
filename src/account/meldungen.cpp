#include "account/meldungen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <system_error>

#include "account/anfragen.h"
#include "account/konstanten.h"
#include "account/konto_fehler.h"
#include "core/config_appdata.h"
#include "core/http_client.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/logdatei.h"

namespace quorvel::account {
namespace {

using Json = nlohmann::ordered_json;

std::string getrimmt(const Json& wert) {
  const std::string text = json_wert::text_oder_leer(wert);
  const auto von = text.find_first_not_of(" \t\r\n\f\v");
  if (von == std::string::npos) return {};
  return text.substr(von, text.find_last_not_of(" \t\r\n\f\v") - von + 1);
}

std::string feld(const Json& body, const char* name) {
  if (!body.is_object()) return {};
  const auto it = body.find(name);
  return it == body.end() ? std::string() : getrimmt(*it);
}

// `{name}` filled from `werte`, `{{` and `}}` as braces; none when a field
// names no value or the braces do not pair up.
std::optional<std::string> fuellen(std::string_view satz, const haken::Platzhalter& werte) {
  std::string r;
  for (std::size_t i = 0; i < satz.size(); ++i) {
    const char c = satz[i];
    if ((c == '{' || c == '}') && i + 1 < satz.size() && satz[i + 1] == c) {
      r.push_back(c);
      ++i;
    } else if (c == '{') {
      const auto ende = satz.find('}', i);
      if (ende == std::string_view::npos) return std::nullopt;
      const auto it = werte.find(std::string(satz.substr(i + 1, ende - i - 1)));
      if (it == werte.end()) return std::nullopt;
      r += it->second;
      i = ende;
    } else if (c == '}') {
      return std::nullopt;
    } else {
      r.push_back(c);
    }
  }
  return r;
}

}  // namespace

std::string _t(std::string_view key, bool leer_wenn_fehlt, const haken::Platzhalter& werte) {
  const std::string k(key);
  try {
    const haken::I18n i18n = haken::i18n();
    // The catalogue is asked first: its t answers a missing key with the key.
    if (i18n.hat && i18n.t && i18n.hat(k)) {
      std::string satz = i18n.t(k, werte);
      if (!satz.empty()) return satz;
    }
  } catch (...) {
  }
  const auto it = FALLBACK().find(key);
  if (it != FALLBACK().end() && !it->second.empty()) {
    if (werte.empty()) return it->second;
    try {
      return fuellen(it->second, werte).value_or(it->second);
    } catch (...) {
      return it->second;
    }
  }
  return leer_wenn_fehlt ? std::string() : k;
}

std::string _servertext(const Json& body, std::string_view schluessel) {
  const std::string code = feld(body, "code");
  if (!code.empty()) {
    std::string satz = _t("konto.ok." + code, true);
    if (!satz.empty()) return satz;
  }
  return _t(schluessel);
}

std::string _err(const Json& body, std::string_view fallback_key) {
  const std::string code = feld(body, "code");
  const std::string roh = feld(body, "error");
  const std::string slug = !code.empty() ? code : (ist_slug(roh) ? roh : std::string());
  if (!slug.empty()) {
    std::string satz = _t("konto.err." + slug, true);
    if (!satz.empty()) return satz;
    // Reports a code without a sentence once per run for support.
    konto_fehler::schluessel_fuer(Json(slug));
    return _t(fallback_key);
  }
  return roh.empty() ? _t(fallback_key) : roh;
}

void _log(std::string_view text) noexcept {
  try {
    std::string zeile = "[----] konto: ";
    zeile += text;
    zeile += '\n';
    logdatei::anhaengen(config::appdata_dir() / "quorvel.log", zeile);
  } catch (...) {
  }
}

std::string fehlerart(const std::exception& e) {
  // Most specific first: the kinds derive from one another.
  if (dynamic_cast<const http::Abgebrochen*>(&e)) return "Abgebrochen";
  if (dynamic_cast<const http::VerbindungsZeitueberschreitung*>(&e)) return "VerbindungsZeitueberschreitung";
  if (dynamic_cast<const http::Verbindungsfehler*>(&e)) return "Verbindungsfehler";
  if (dynamic_cast<const http::Zeitueberschreitung*>(&e)) return "Zeitueberschreitung";
  if (dynamic_cast<const http::HttpFehler*>(&e)) return "HttpFehler";
  if (dynamic_cast<const http::NetzFehler*>(&e)) return "NetzFehler";
  if (dynamic_cast<const KeinJson*>(&e)) return "KeinJson";
  if (dynamic_cast<const json_text::ParseError*>(&e) || dynamic_cast<const nlohmann::json::exception*>(&e))
    return "JsonFehler";
  if (dynamic_cast<const std::system_error*>(&e)) return "Systemfehler";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Speichermangel";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "UngueltigerWert";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "Laufzeitfehler";
  return "Fehler";
}

std::string fehlerart(const std::exception_ptr& e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return fehlerart(x);
  } catch (...) {
  }
  return "Fehler";
}

}  // namespace quorvel::account
