#include "app/fenster/einstellungen_sync.h"

#include <algorithm>
#include <cctype>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::fenster::einstellungen_sync {

bool ist_sync_key(std::string_view key) noexcept {
  return std::find(SYNC_KEYS.begin(), SYNC_KEYS.end(), key) != SYNC_KEYS.end();
}

std::optional<std::string_view> merker_gruppe(std::string_view key) noexcept {
  if (key == "ui_language" || key == "language") return "sprache";
  if (key == "ptt_key" || key == "toggle_key") return "kuerzel_selbst";
  if (key == "beep" || key == "sound_theme" || key == "sound_volume") return "ton";
  return std::nullopt;
}

std::string_view bindungs_zustand(const std::string& konto_key, bool angemeldet, const Json& settings_account) {
  if (konto_key.empty() || !angemeldet) return ST_UNBOUND;
  const std::string besitzer = settings_account.is_string() ? settings_account.get<std::string>() : std::string();
  return besitzer == konto_key ? ST_BOUND : ST_PENDING;
}

bool skalar(const Json& wert) noexcept { return wert.is_string() || wert.is_boolean() || wert.is_number(); }

Json sammeln(const Json& werte) {
  Json aus = Json::object();
  if (!werte.is_object()) return aus;
  for (const auto key : SYNC_KEYS) {
    const auto it = werte.find(std::string(key));
    if (it != werte.end() && skalar(*it)) aus[std::string(key)] = *it;
  }
  return aus;
}

Json default_prefs(const Json& defaults) {
  Json aus = Json::object();
  if (!defaults.is_object()) return aus;
  for (const auto key : SYNC_KEYS) {
    const auto it = defaults.find(std::string(key));
    if (it != defaults.end()) aus[std::string(key)] = *it;
  }
  return aus;
}

std::vector<std::string> merker_fuer(const Json& geaendert) {
  std::vector<std::string> merker;
  if (!geaendert.is_object()) return merker;
  const auto getrimmt = [](const Json& wert, const char* vorgabe) {
    if (wert.is_null()) return std::string(vorgabe);
    const std::string text = wert.is_string() ? wert.get<std::string>() : wert.dump();
    return std::string(text::strip_utf8(text));
  };
  for (const auto& [key, wert] : geaendert.items()) {
    if (!ist_sync_key(key)) continue;
    merker.emplace_back("einstellung");
    if (const auto gruppe = merker_gruppe(key)) merker.emplace_back(*gruppe);
    if (key == "sound_theme") {
      const std::string thema = getrimmt(wert, "");
      if (!thema.empty()) merker.push_back("ton:" + thema);
    }
    if (key == "ton_modus") {
      const std::string modus = getrimmt(wert, "aus");
      if (!modus.empty() && modus != "aus") merker.emplace_back("waechter");
    }
  }
  return merker;
}

long long stempel(const Json& wert) noexcept {
  try {
    return json_wert::als_ganzzahl(wert).value_or(0);
  } catch (...) {
    return 0;
  }
}

std::optional<Json> server_patch(const Json& settings, const Json& stamp, long long lokal, bool force,
                                 const Json& defaults, const std::string& konto_key) {
  if (!settings.is_object() || settings.empty()) return std::nullopt;
  const long long server = stempel(stamp);
  if (!force && server <= lokal) return std::nullopt;
  Json patch = force ? default_prefs(defaults) : Json::object();
  for (const auto key : SYNC_KEYS) {
    const auto it = settings.find(std::string(key));
    if (it != settings.end() && skalar(*it)) patch[std::string(key)] = *it;
  }
  patch["settings_updated_at"] = server;
  patch["settings_account"] = konto_key;
  return patch;
}

std::string ui_sprache(const Json& ui_language) {
  std::string code = ui_language.is_string() ? ui_language.get<std::string>() : std::string();
  code = code.substr(0, code.find('-'));
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
  return code;
}

}  // namespace quorvel::fenster::einstellungen_sync
