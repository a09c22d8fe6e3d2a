// The microphones and sound outputs of the settings page. The bridge opens no
// device: it shapes the service's lists for the page and writes the user's
// choice only into the settings, which hand it on to the service.
#include <algorithm>
#include <cmath>
#include <set>

#include "notes/bruecke/dienst_seite.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "notes/dashboard/ansicht.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using nlohmann::ordered_json;

double geklemmt(double pegel) {
  if (std::isnan(pegel)) return 0.0;
  return std::clamp(pegel, 0.0, 1.0);
}

ordered_json mikrofon_satz(const MikrofonEintrag& e, const std::optional<std::string>& fest, const ordered_json& zuletzt) {
  const auto [schluessel, art] = notiz_dashboard::rolle_schluessel(e.rolle, e.mix);
  return {{"name", e.name},
          {"mix", e.mix},
          {"rolle", e.rolle_text.value_or(std::string())},
          {"rolle_schluessel", schluessel},
          {"rolle_art", e.rolle_art.value_or(art)},
          {"pegel", geklemmt(e.pegel)},
          {"spricht", e.spricht},
          {"zuletzt", zuletzt == e.name},
          {"gewaehlt", fest == e.name},
          {"hinweis", e.hinweis}};
}

// An unplugged fixed microphone stays visible, marked not connected.
ordered_json platzhalter(const std::string& fest, const ordered_json& zuletzt) {
  return {{"name", fest},
          {"mix", false},
          {"rolle", ""},
          {"rolle_schluessel", "nd.rolle.nicht_angeschlossen"},
          {"rolle_art", 2},
          {"pegel", 0.0},
          {"spricht", false},
          {"zuletzt", zuletzt == fest},
          {"gewaehlt", true},
          {"hinweis", ""}};
}

}  // namespace

void SprachnotizenBruecke::_geraete_lesen() noexcept {
  try {
    std::vector<MikrofonEintrag> eintraege;
    if (auto* g = kann<GeraeteAuskunft>(_dienst.get())) {
      try {
        eintraege = g->mikrofone();
      } catch (...) {
        // An empty read; the next tick asks again.
        eintraege.clear();
      }
    }
    std::optional<std::string> fest;
    if (const auto f = _einst_wert("mikrofon_fest", nullptr);
        _einst_wert("mikrofon_modus", nullptr) == "Fest" && f.is_string() && !f.get<std::string>().empty()) {
      fest = f.get<std::string>();
    }
    const ordered_json zuletzt = _einst_wert("mikrofon_zuletzt", nullptr);
    ordered_json neu = ordered_json::array();
    std::set<std::string> gesehen;
    for (const auto& e : eintraege) {
      if (e.name.empty() || !gesehen.insert(e.name).second) continue;
      neu.push_back(mikrofon_satz(e, fest, zuletzt));
    }
    if (fest && !gesehen.contains(*fest)) neu.push_back(platzhalter(*fest, zuletzt));
    if (neu == _geraete) return;
    _geraete = std::move(neu);
    Q_EMIT geraeteChanged();
  } catch (...) {
  }
}

void SprachnotizenBruecke::_ausgaben_lesen() noexcept {
  try {
    ordered_json neu = ordered_json::array();
    if (auto* g = kann<GeraeteAuskunft>(_dienst.get())) {
      try {
        for (const auto& name : g->ausgabegeraete()) neu.push_back(name);
      } catch (...) {
        neu = ordered_json::array();
      }
    }
    if (neu == _ausgaben) return;
    _ausgaben = std::move(neu);
    Q_EMIT geraeteChanged();
  } catch (...) {
  }
}

void SprachnotizenBruecke::_geraete_takt() noexcept {
  if (_geraete_uhr) _geraete_uhr->intervall_setzen(geraete_takt_ms(_zustand));
}

void SprachnotizenBruecke::mikrofon_gewaehlt(int i) noexcept {
  try {
    if (i < 0 || static_cast<std::size_t>(i) >= _geraete.size()) return;
    auto neu = _einst_kopie();
    neu["mikrofon_modus"] = "Fest";
    neu["mikrofon_fest"] = _geraete[static_cast<std::size_t>(i)].value("name", std::string());
    _einstellungen_uebernehmen(std::move(neu));
    _geraete_lesen();
  } catch (...) {
  }
}

void SprachnotizenBruecke::mikrofon_automatisch_waehlen() noexcept {
  try {
    if (_einst_wert("mikrofon_modus", nullptr) != "Fest") return;
    auto neu = _einst_kopie();
    // The fixed name stays, so pinning it again is one click.
    neu["mikrofon_modus"] = "BesteZwei";
    _einstellungen_uebernehmen(std::move(neu));
    _geraete_lesen();
  } catch (...) {
  }
}

void SprachnotizenBruecke::ausgabe_gewaehlt(int i) noexcept {
  try {
    if (i <= 0) {
      auto neu = _einst_kopie();
      neu["ton_ausgabe"] = nullptr;
      _einstellungen_uebernehmen(std::move(neu));
    } else if (static_cast<std::size_t>(i) - 1 < _ausgaben.size()) {
      auto neu = _einst_kopie();
      neu["ton_ausgabe"] = _ausgaben[static_cast<std::size_t>(i) - 1];
      _einstellungen_uebernehmen(std::move(neu));
    }
  } catch (...) {
  }
  Q_EMIT geraeteChanged();
}

void SprachnotizenBruecke::einstellungen_sichtbar(bool an) noexcept {
  try {
    _einstellungen_sichtbar = an ? _einstellungen_sichtbar + 1 : std::max(0, _einstellungen_sichtbar - 1);
    if (_einstellungen_sichtbar == 0 || _zu) {
      if (_geraete_uhr) _geraete_uhr->stop();
      return;
    }
    _ausgaben_lesen();
    _geraete_lesen();
    _geraete_takt();
    if (_geraete_uhr && !_geraete_uhr->aktiv()) _geraete_uhr->start();
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
