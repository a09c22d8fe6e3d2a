#include <stdexcept>

#include <nlohmann/json.hpp>

#include "notes/bruecke/bruecke_rand.h"
#include "notes/bruecke/dienst.h"
#include "notes/bruecke/dienst_seite.h"
#include "notes/bruecke/dienst_weiter.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/dienst/dienst.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using sprachnotizen::dienst::SprachnotizDienst;

class EchterDienst final : public Weiter<SprachnotizDienst>,
                          public HoerenAuskunft,
                          public EinstellungenNehmer,
                          public Nachholer,
                          public Bereitschaftsauskunft,
                          public Laufzeitauskunft,
                          public Verwerfer,
                          public GeraeteAuskunft,
                          public Handelnder,
                          public Vorwaermer,
                          public SchluesselAblage,
                          public KleinesModellAuskunft,
                          public Sicherung,
                          public TonTester {
 public:
  using Weiter::Weiter;
  ~EchterDienst() override { d_->schliessen(); }

  bool hoeren_verfuegbar() override { return d_->hoeren_verfuegbar(); }
  std::string hoeren_grund() override { return d_->hoeren_grund(); }
  void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen& e) override {
    d_->einstellungen_setzen(e);
  }
  void nachholen_jetzt() override { d_->nachholen_jetzt(); }
  nlohmann::ordered_json bereitschaft() override {
    nlohmann::ordered_json zeilen = nlohmann::ordered_json::array();
    for (const auto& p : d_->bereitschaft()) {
      zeilen.push_back({{"stand", p.stand}, {"text", p.text}, {"handlung", p.handlung}});
    }
    return zeilen;
  }
  std::optional<std::pair<std::string, std::optional<double>>> fortschritt() override { return d_->fortschritt(); }
  bool modell_wird_geladen() override { return d_->modell_wird_geladen(); }
  void modell_laden_abbrechen() override { d_->modell_laden_abbrechen(); }
  void titel_modell_vorladen() override { d_->titel_modell_vorladen(); }
  double laufzeit_s() override { return d_->laufzeit_s(); }
  void aufnahme_verwerfen() override { d_->aufnahme_verwerfen(); }

  std::vector<MikrofonEintrag> mikrofone() override {
    std::vector<MikrofonEintrag> aus;
    for (const auto& z : d_->mikrofone()) aus.push_back({z.name, z.mix, z.rolle, z.pegel, z.spricht, z.hinweis, {}, {}});
    return aus;
  }
  std::vector<std::string> ausgabegeraete() override { return SprachnotizDienst::ausgabegeraete(); }
  void handlung(int n) override { d_->handlung(n); }
  void vorwaermen() override { d_->vorwaermen(); }
  bool schluessel_vorhanden() override { return d_->schluessel_vorhanden(); }
  void schluessel_setzen(const std::string& text) override { d_->schluessel_setzen(text); }
  void schluessel_entfernen() override { d_->schluessel_entfernen(); }
  std::pair<bool, std::string> schluessel_pruefen() override { return d_->schluessel_pruefen(); }
  bool kleines_modell_fehlt() override { return d_->kleines_modell_fehlt(); }
  void sichern_jetzt() override { d_->sichern_jetzt(); }
  void ton_testen() override { d_->ton_testen(); }
};

template <class T>
void nehmen(const std::string& name, const std::any& wert, T& ziel) {
  if (const T* w = std::any_cast<T>(&wert)) {
    ziel = *w;
    return;
  }
  throw std::invalid_argument("Notizdienst: Option " + name + " hat den falschen Typ");
}

void weitere_nehmen(const DienstOptionen& weitere, SprachnotizDienst::Optionen& so, SprachnotizDienst::Bausteine& b) {
  for (const auto& [name, wert] : weitere) {
    if (name == "umgebung") {
      sprachnotizen::dienst::Umgebung u;
      nehmen(name, wert, u);
      so.umgebung = std::move(u);
    } else if (name == "uhr") {
      nehmen(name, wert, so.uhr);
    } else if (name == "bei_mikrofon_gelernt") {
      nehmen(name, wert, so.bei_mikrofon_gelernt);
    } else if (name == "verbrauch") {
      nehmen(name, wert, b.verbrauch);
    } else if (name == "wache") {
      nehmen(name, wert, b.wache);
    } else if (name != "daten" && name != "einstellungen") {
      // The bridge's own two are replaced, never taken from here.
      throw std::invalid_argument("Notizdienst: unbekannte Option " + name);
    }
  }
}

}  // namespace

std::shared_ptr<NotizDienst> echter_dienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe r,
                                           EchterDienstOptionen o) {
  SprachnotizDienst::Optionen so;
  so.ordner = ordner;
  so.bei_aenderung = std::move(r.bei_aenderung);
  so.bei_zustand = std::move(r.bei_zustand);
  so.bei_meldung = std::move(r.bei_meldung);
  so.daten = std::move(o.daten);
  so.einstellungen = std::move(o.einstellungen);
  SprachnotizDienst::Bausteine b;
  weitere_nehmen(o.weitere, so, b);
  b.ablage = std::make_shared<sprachnotizen::ablage::OrdnerAblage>();
  return std::make_shared<EchterDienst>(SprachnotizDienst::bauen(std::move(so), std::move(b)));
}

}  // namespace quorvel::sprachnotizen_bruecke
