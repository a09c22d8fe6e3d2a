#include "sessions/steuerung/mikrofone.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/einstellungen.h"
#include "dictation/audio/audio_wahl.h"

namespace quorvel::ui_qml::sitzung_steuerung {

namespace {

// The sound mapper and the primary sound driver, in English and German.
constexpr std::array<const char*, 4> SAMMLER{"microsoft sound", "primary sound", "primärer sound", "primaerer sound"};

std::string getrimmt(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n\f\v") - a + 1);
}

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::vector<MikroGruppe> mikro_gruppen(const std::vector<audio::Eingabegeraet>& geraete) {
  std::vector<MikroGruppe> gruppen;
  for (const auto& g : geraete) {
    const std::string anzeige = getrimmt(!g.anzeige.empty() ? g.anzeige : g.name);
    const std::string schluessel = audio_wahl::vergleichsname(anzeige);
    if (schluessel.empty() ||
        std::any_of(SAMMLER.begin(), SAMMLER.end(), [&](const char* s) { return schluessel.rfind(s, 0) == 0; }))
      continue;
    const bool wasapi = klein(g.hostapi).find("wasapi") != std::string::npos;
    MikroGruppe neu{schluessel, anzeige, g.name.empty() ? anzeige : g.name, g.index, wasapi};
    auto it = std::find_if(gruppen.begin(), gruppen.end(), [&](const MikroGruppe& x) { return x.schluessel == schluessel; });
    if (it == gruppen.end()) {
      gruppen.push_back(std::move(neu));
    } else if (wasapi && !it->wasapi) {
      *it = std::move(neu);  // keeps the place where the device first appeared
    }
  }
  return gruppen;
}

std::optional<MikroGruppe> mikro_von(const std::string& gewaehlt, const std::vector<MikroGruppe>& gruppen) {
  if (gewaehlt.empty()) return std::nullopt;
  const std::string schluessel = audio_wahl::vergleichsname(gewaehlt);
  for (const auto& g : gruppen)
    if (g.schluessel == schluessel) return g;
  return std::nullopt;
}

DiktatMikro diktat_mikro(const config::Quelle& cfg, const std::vector<audio::Eingabegeraet>& geraete) {
  const audio_wahl::Wahl w = audio_wahl::aus_config(cfg, audio_wahl::als_json(geraete));
  DiktatMikro m;
  m.nummer = w.nummer;
  if (w.nummer) m.name = w.name;
  m.gewuenscht = w.gewuenscht;
  return m;
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
