#include "notes/bruecke/dienst.h"
#include "notes/bruecke/dienst_weiter.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/dienst/dienst.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using sprachnotizen::dienst::SprachnotizDienst;

class EchterDienst final : public Weiter<SprachnotizDienst>,
                          public HoerenAuskunft,
                          public EinstellungenNehmer,
                          public Nachholer {
 public:
  using Weiter::Weiter;
  ~EchterDienst() override { d_->schliessen(); }

  bool hoeren_verfuegbar() override { return d_->hoeren_verfuegbar(); }
  std::string hoeren_grund() override { return d_->hoeren_grund(); }
  void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen& e) override {
    d_->einstellungen_setzen(e);
  }
  void nachholen_jetzt() override { d_->nachholen_jetzt(); }
};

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
  b.ablage = std::make_shared<sprachnotizen::ablage::OrdnerAblage>();
  return std::make_shared<EchterDienst>(SprachnotizDienst::bauen(std::move(so), std::move(b)));
}

}  // namespace quorvel::sprachnotizen_bruecke
