#include "notes/bruecke/dienst.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/dienst/dienst.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using sprachnotizen::dienst::SprachnotizDienst;

class EchterDienst final : public NotizDienst, public HoerenAuskunft, public EinstellungenNehmer, public Nachholer {
 public:
  explicit EchterDienst(std::shared_ptr<SprachnotizDienst> d) : d_(std::move(d)) {}
  ~EchterDienst() override { d_->schliessen(); }

  std::filesystem::path ordner() const override { return d_->ordner(); }
  std::string zustand() const override { return d_->zustand(); }
  double pegel() const override { return d_->pegel(); }
  std::vector<Notiz> notizen() override { return d_->notizen(); }
  std::optional<NotizId> text_aufnehmen(const std::string& text, Quelle quelle) override {
    return d_->text_aufnehmen(text, quelle);
  }
  void prioritaet_setzen(const NotizId& id, long long p) override { d_->prioritaet_setzen(id, p); }
  void erledigt_setzen(const NotizId& id, bool ja) override { d_->erledigt_setzen(id, ja); }
  NotizId umbenennen(const NotizId& id, const std::string& titel) override { return d_->umbenennen(id, titel); }
  void text_setzen(const NotizId& id, const std::string& text) override { d_->text_setzen(id, text); }
  NotizId loeschen(const NotizId& id) override { return d_->loeschen(id); }
  NotizId wiederherstellen(const NotizId& korb_id) override { return d_->wiederherstellen(korb_id); }
  void zuhoeren(bool an) override { d_->zuhoeren(an); }
  void jetzt_aufnehmen() override { d_->jetzt_aufnehmen(); }
  void aufnahme_beenden() override { d_->aufnahme_beenden(); }
  void schliessen() override { d_->schliessen(); }

  bool hoeren_verfuegbar() override { return d_->hoeren_verfuegbar(); }
  std::string hoeren_grund() override { return d_->hoeren_grund(); }
  void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen& e) override {
    d_->einstellungen_setzen(e);
  }
  void nachholen_jetzt() override { d_->nachholen_jetzt(); }

 private:
  std::shared_ptr<SprachnotizDienst> d_;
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
