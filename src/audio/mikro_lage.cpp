#include "audio/mikro_lage.h"

#include <algorithm>
#include <cmath>

#include "audio/mikro_mass.h"

namespace quorvel::mikro_lage {

std::optional<std::string> code_von(std::string_view zustand) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 8> CODES = {{
      {KEIN_MIKROFON, "T-100"},
      {GESPERRT, "T-101"},
      {FEHLT, "T-102"},
      {OEFFNEN, "T-103"},
      {NUR_NULLEN, "T-104"},
      {WINDOWS_STUMM, "T-105"},
      {WINDOWS_PEGEL_NULL, "T-106"},
      {ZU_LAUT, "T-108"},
  }};
  for (const auto& [z, c] : CODES)
    if (z == zustand) return std::string(c);
  return std::nullopt;
}

namespace {
Lage fall(const char* zustand, const char* ton, std::optional<std::string> handlung = std::nullopt, int wert = 0) {
  return Lage{zustand, ton, std::move(handlung), wert, code_von(zustand)};
}
}  // namespace

Lage lage(const Fakten& f) {
  if (f.geraete <= 0) return fall(KEIN_MIKROFON, TON_SCHLIMM, H_WINDOWS_TON);
  if (f.zugriff == GESPERRT) return fall(GESPERRT, TON_SCHLIMM, H_WINDOWS_DATENSCHUTZ);
  if (!f.gewaehlt_da) return fall(FEHLT, TON_SCHLIMM, H_STANDARD_NEHMEN);
  if (!f.oeffnen_fehler.empty()) return fall(OEFFNEN, TON_SCHLIMM, H_ANDERER_WEG);
  if (f.windows_stumm.value_or(false)) return fall(WINDOWS_STUMM, TON_SCHLIMM, H_WINDOWS_TON);
  if (f.windows_pegel && *f.windows_pegel <= PEGEL_NULL) return fall(WINDOWS_PEGEL_NULL, TON_SCHLIMM, H_WINDOWS_TON);
  if (f.strom_offen && f.nullen_s >= NULLEN_S) return fall(NUR_NULLEN, TON_SCHLIMM, H_WINDOWS_TON);
  const int gain = f.lautstaerke_db;
  if (f.laut_s >= LAUT_S) {
    if (gain > 0) return fall(ZU_LAUT, TON_ACHT, H_LAUTSTAERKE, std::max(0, gain - LAUT_ZURUECK_DB));
    return fall(ZU_LAUT, TON_ACHT, H_WINDOWS_TON);
  }
  if (!f.fluestern && f.stimme_pegel > 0.0) {
    const double stimme_db = mikro_mass::db(f.stimme_pegel);
    if (stimme_db < ZU_LEISE_DB) {
      if (gain < LAUTSTAERKE_MAX_DB)
        return fall(ZU_LEISE, TON_ACHT, H_LAUTSTAERKE, empfohlene_lautstaerke(stimme_db, gain));
      return fall(ZU_LEISE, TON_ACHT, H_FLUESTERMODUS);
    }
  }
  if (f.stimme) return fall(HOERT, TON_OK);
  if (f.geraeusch) return fall(GERAEUSCH, TON_RUHE);
  return fall(BEREIT, TON_RUHE);
}

int empfohlene_lautstaerke(std::optional<double> stimme_db, int jetzt_db) {
  if (!stimme_db) return jetzt_db;
  const double fehlt = ZIEL_DB - *stimme_db;
  if (!std::isfinite(fehlt)) return jetzt_db;
  const double schritte = std::ceil((fehlt - TOLERANZ_DB) / SCHRITT_DB - 0.000000001);
  const double neu = jetzt_db + schritte * SCHRITT_DB;
  return static_cast<int>(std::min<double>(LAUTSTAERKE_MAX_DB, std::max(0.0, neu)));
}

}  // namespace quorvel::mikro_lage
