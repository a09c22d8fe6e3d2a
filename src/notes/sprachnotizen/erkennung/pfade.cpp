#include "notes/sprachnotizen/erkennung/pfade.h"

#include "core/file_ops.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace quorvel::sprachnotizen::erkennung {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

template <typename F>
auto versuchen(const F& f) -> std::optional<decltype(f())> {
  if (!f) return std::nullopt;
  try {
    return f();
  } catch (...) {
    return std::nullopt;
  }
}

bool gleiche_datei(const fs::path& a, const fs::path& b) {
  std::error_code ec1;
  std::error_code ec2;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
  return !ec1 && !ec2 && x == y;
}

std::optional<fs::path> umgebung(const char* name) {
  const char* wert = std::getenv(name);
  if (!wert || !*wert) return std::nullopt;
  return fs::path(wert);
}

// The settings value as Python's truthiness and str() would see it.
std::string als_text(const json& v) {
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return {};
  if (v.is_number() && v.get<double>() == 0.0) return {};
  if ((v.is_string() || v.is_array() || v.is_object()) && v.empty()) return {};
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

}  // namespace

std::optional<fs::path> datei(const fs::path& p) noexcept {
  try {
    if (p.empty()) return std::nullopt;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<fs::path> weck_modell_suchen(const std::vector<fs::path>& ordner, const std::optional<fs::path>& ausser) {
  for (std::string_view name : WECK_MODELLE) {
    for (const fs::path& o : ordner) {
      const auto kandidat = datei(o / name);
      if (kandidat && !(ausser && gleiche_datei(*kandidat, *ausser))) return kandidat;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> weck_der_alten_app(const Abfragen& abfragen) {
  std::vector<fs::path> orte;
  if (auto o = umgebung("QUORVEL_NOTIZEN_DATEN")) orte.push_back(*o);
  if (auto o = umgebung("APPDATA")) orte.push_back(*o / "Quorvel Notizen");
  if (auto o = versuchen(abfragen.echtes_appdata); o && *o) orte.push_back(**o / "Quorvel Notizen");
  for (const fs::path& ort : orte) {
    std::string inhalt;
    if (file_ops::read(ort / "einstellungen.json", inhalt)) continue;
    // Invalid UTF-8 and invalid JSON both move on to the next place.
    const json doc = json::parse(inhalt, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) continue;
    const auto it = doc.find("modell_weckwort");
    const fs::path pfad = it == doc.end() ? fs::path() : fs::path(als_text(*it));
    // A relative entry would be read against whatever folder we run in.
    if (!pfad.is_absolute()) continue;
    if (auto gefunden = datei(pfad)) return gefunden;
  }
  return std::nullopt;
}

Pfade standard_pfade(const Abfragen& abfragen) {
  Pfade p;
  if (auto exe = versuchen(abfragen.server_exe)) p.exe = datei(*exe);
  if (auto haupt = versuchen(abfragen.haupt_modell)) p.haupt = datei(*haupt);
  std::vector<fs::path> ordner;
  if (p.haupt) ordner.push_back(p.haupt->parent_path());
  if (p.exe) ordner.push_back(p.exe->parent_path());
  if (auto wurzel = versuchen(abfragen.daten_wurzel)) ordner.push_back(*wurzel / "models");
  p.weck = weck_modell_suchen(ordner, p.haupt);
  if (!p.weck) p.weck = weck_der_alten_app(abfragen);
  if (p.weck && p.haupt && gleiche_datei(*p.weck, *p.haupt)) p.weck.reset();
  return p;
}

}  // namespace quorvel::sprachnotizen::erkennung
