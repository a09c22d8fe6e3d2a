// The usage display's meter: told whether any dashboard view is visible,
// read every second while one is.
#include "notes/bruecke/bruecke_rand.h"
#include "notes/bruecke/dienst.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "notes/sprachnotizen/dienst/nachbarn.h"
#include "notes/sprachnotizen/dienst/verbrauch_anschluss.h"
#include "notes/verbrauch/verbrauch.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using json = nlohmann::ordered_json;
namespace vb = sprachnotizen::verbrauch;

json als_json(const std::vector<vb::Anzeige>& werte) {
  json l = json::array();
  for (const auto& a : werte) {
    l.push_back({{"name", a.name},
                 {"zahl", a.zahl},
                 {"speicher", a.speicher},
                 {"ganz", a.ganz},
                 {"stufe", a.stufe},
                 {"tipp", a.tipp},
                 {"beschreibung", a.beschreibung}});
  }
  return l;
}

class EigenerMesser final : public VerbrauchsMesser, public VerbrauchsLeser {
 public:
  explicit EigenerMesser(std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v) : v_(std::move(v)) {}
  void sichtbar(bool an) override { v_->sichtbar(an); }
  void schliessen() override { v_->schliessen(); }

  json oben() override { return als_json(v_->oben()); }
  json kacheln() override { return als_json(v_->kacheln()); }
  json graph(int g, int z) override {
    const vb::Graph gr = v_->graph(g, z);
    return {{"titel", gr.titel},           {"pfad", gr.pfad},
            {"punkte", gr.punkte},         {"texte", gr.texte},
            {"achse_oben", gr.achse_oben}, {"achse_mitte", gr.achse_mitte},
            {"achse_unten", gr.achse_unten}, {"zeit_links", gr.zeit_links},
            {"zeit_mitte", gr.zeit_mitte}, {"zeit_rechts", gr.zeit_rechts},
            {"mittel", gr.mittel},         {"spitze", gr.spitze},
            {"leerlauf", gr.leerlauf},     {"diktat", gr.diktat},
            {"hinweis", gr.hinweis},       {"leer", gr.leer}};
  }
  json teile(int g, const std::optional<TeileWahl>& wahl) override {
    vb::TeileWahl w;
    if (wahl) w = {wahl->titel_lokal, wahl->erkennung_groq};
    json l = json::array();
    for (const auto& t : v_->teile(g, w)) {
      l.push_back({{"name", t.name}, {"hinweis", t.hinweis}, {"wert", t.wert}, {"anteil", t.anteil}, {"aktiv", t.aktiv}});
    }
    return l;
  }
  json diktate(bool alle) override {
    const auto [zeilen, zahl] = v_->diktate(alle);
    json l = json::array();
    for (const auto& z : zeilen) {
      l.push_back({{"wann", z.wann},
                   {"dauer", z.dauer},
                   {"ram", z.ram},
                   {"reserviert", z.reserviert},
                   {"cpu", z.cpu},
                   {"gpu", z.gpu},
                   {"vram", z.vram},
                   {"beschreibung", z.beschreibung}});
    }
    return json::array({l, zahl});
  }

 private:
  std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v_;
};

}  // namespace

std::shared_ptr<VerbrauchsMesser> verbrauchs_messer(std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v) {
  if (!v) return nullptr;
  return std::make_shared<EigenerMesser>(std::move(v));
}

void verbrauch_teilen(BrueckenOptionen& o, std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v) {
  if (!v && o.daten) v = std::make_shared<sprachnotizen::verbrauch::Verbrauch>(*o.daten);
  if (!v) return;
  o.verbrauch = verbrauchs_messer(v);
  o.dienst_optionen["verbrauch"] = sprachnotizen::dienst::VerbrauchBauen(sprachnotizen::dienst::verbrauch_anschluss(v));
}

std::shared_ptr<VerbrauchsMesser> SprachnotizenBruecke::_messer() const noexcept {
  if (_verbrauch_quelle) return _verbrauch_quelle;
  try {
    if (auto* a = kann<VerbrauchsAnbieter>(_dienst.get())) return a->verbrauch();
  } catch (...) {
  }
  return nullptr;
}

void SprachnotizenBruecke::verbrauch_sichtbar(bool an) noexcept {
  // Views report in pairs; a stray hide never drives the count below 0.
  _sichtbar = an ? _sichtbar + 1 : std::max(0, _sichtbar - 1);
  const auto messer = _messer();
  if (messer) {
    try {
      messer->sichtbar(_sichtbar > 0);
    } catch (...) {
    }
  }
  if (_sichtbar > 0 && messer && !_zu) {
    if (!_verbrauch_uhr->aktiv()) _verbrauch_uhr->start();
    _verbrauch_messen();
  } else if (_verbrauch_uhr) {
    _verbrauch_uhr->stop();
  }
  if (an && _sichtbar > 0 && _alte && _dienst) _alte_app_takt();
  _alte_uhr_anpassen();
}

void SprachnotizenBruecke::verbrauch_reiter(bool offen) noexcept {
  _verbrauch_offen = offen;
  if (offen) _verbrauch_messen();
}

void SprachnotizenBruecke::verbrauch_wahl(int groesse, int zeitraum) noexcept {
  _v_groesse = std::clamp(groesse, 0, 4);
  _v_zeitraum = std::clamp(zeitraum, 0, 6);
  _verbrauch_offen = true;
  _verbrauch_messen();
}

void SprachnotizenBruecke::verbrauch_diktate_mehr() noexcept {
  _v_alle = !_v_alle;
  _verbrauch_messen();
}

void SprachnotizenBruecke::_verbrauch_messen() noexcept {
  try {
    const auto messer = _messer();
    auto* leser = dynamic_cast<VerbrauchsLeser*>(messer.get());
    json neu = _v;
    if (leser) {
      // The first failure ends the reading; what came before it stays.
      try {
        const json oben = leser->oben();
        if (oben.is_array() && !oben.empty()) neu["oben"] = oben;
        if (_verbrauch_offen) {
          const json kacheln = leser->kacheln();
          if (kacheln.is_array() && kacheln.size() >= 5) neu["kacheln"] = kacheln;
          const json graph = leser->graph(_v_groesse, _v_zeitraum);
          if (graph.is_object()) {
            json g = VERBRAUCH_GRAPH_LEER();
            for (const auto& [k, w] : graph.items()) g[k] = w;
            neu["graph"] = std::move(g);
          }
          const json titel_ki = _einst_wert("titel_ki", "");
          const json erkennung = _einst_wert("erkennung", "");
          const TeileWahl wahl{!(titel_ki.is_string() && titel_ki.get<std::string>() == "Groq"),
                               erkennung.is_string() && erkennung.get<std::string>() == "Groq"};
          json teile;
          try {
            teile = leser->teile(_v_groesse, wahl);
          } catch (const std::invalid_argument&) {
            teile = leser->teile(_v_groesse, std::nullopt);
          }
          neu["teile"] = teile.is_array() ? teile : json::array();
          const json diktate = leser->diktate(_v_alle);
          if (diktate.is_array() && diktate.size() == 2) {
            neu["diktate"] = diktate[0].is_array() ? diktate[0] : json::array();
            neu["summe"] = diktate[1].is_number() ? diktate[1].get<long long>() : 0;
          }
        }
      } catch (...) {
      }
    }
    if (neu == _v) return;
    _v = std::move(neu);
    Q_EMIT verbrauchChanged();
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
