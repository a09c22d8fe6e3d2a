// The restart latch over absturz.log's restart notes, and the crash-dump
// settings Windows Error Reporting reads for our executable.
#include "core/branding.h"
#include "core/json_text.h"
#include "core/text/utf.h"
#include "platform/registry.h"
#include "watch/absturz.h"
#include "watch/absturz/gemeinsam.h"

namespace quorvel::absturz {

using namespace intern;

bool neustart_erlaubt(const fs::path& appdata, std::optional<double> jetzt) noexcept {
  try {
    double nun = jetzt.value_or(jetzt_s());
    fs::path log = appdata / "absturz.log";
    std::error_code ec;
    if (!fs::exists(log, ec)) return true;
    auto text = lesen(log);
    if (!text) return true;
    for (const auto& zeile : text::zeilen(*text)) {
      if (zeile.find("\"neustart\"") == std::string::npos) continue;
      std::size_t tab = zeile.find('\t');
      std::string stempel = zeile.substr(0, tab);
      std::string rest = tab == std::string::npos ? std::string() : zeile.substr(tab + 1);
      try {
        auto wert = json_text::parse(rest);
        if (!wert.is_object() || !wert.contains("neustart")) continue;
        const auto& n = wert["neustart"];
        bool gesetzt = n.is_boolean()          ? n.get<bool>()
                       : n.is_number()         ? n.get<double>() != 0
                       : n.is_string() || n.is_array() || n.is_object() ? !n.empty()
                                                                         : false;
        if (!gesetzt) continue;
      } catch (...) {
        continue;
      }
      auto zeit = lokale_zeit(getrimmt(stempel));
      if (!zeit) continue;
      if (nun - *zeit < NEUSTART_RIEGEL_S) return false;
    }
    return true;
  } catch (...) {
    return true;
  }
}

void neustart_vermerken(const fs::path& appdata) noexcept {
  nlohmann::ordered_json notiz;
  notiz["neustart"] = true;
  _absturz_log_zeile(appdata, notiz);
}

void localdumps_registrieren(std::string_view exe_name) noexcept {
  try {
    if (schalter("QUORVEL_SCHREIBSPERRE") || schalter("QUORVEL_TESTMODUS")) return;
    if (!_ist_gepackt()) return;
    using platform::Hive;
    const std::string schluessel = std::string(LOCALDUMPS_SCHLUESSEL) + "\\" + std::string(exe_name);
    // Stored unexpanded: Windows expands it for the user whose program crashed.
    const std::string ordner = std::string("%LOCALAPPDATA%\\") + branding::APP_NAME + "\\dumps";
    if (!platform::registry_write_value(Hive::CurrentUser, schluessel, "DumpFolder",
                                        platform::RegistryExpandString{ordner})
             .ok())
      return;
    if (!platform::registry_write_value(Hive::CurrentUser, schluessel, "DumpType", DUMP_TYP_MINI).ok()) return;
    platform::registry_write_value(Hive::CurrentUser, schluessel, "DumpCount", DUMP_ANZAHL);
  } catch (...) {
  }
}

}  // namespace quorvel::absturz
