#include "notes/bruecke/dienst.h"
#include "notes/dashboard/notdienst.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using notiz_dashboard::AblageNotdienst;

class Notdienst final : public NotizDienst, public HoerenAuskunft {
 public:
  Notdienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe r)
      : a_(ordner, {std::move(r.bei_aenderung), std::move(r.bei_zustand), std::move(r.bei_meldung)}) {}

  std::filesystem::path ordner() const override { return a_.ordner(); }
  std::string zustand() const override { return a_.zustand(); }
  double pegel() const override { return a_.pegel(); }
  std::vector<Notiz> notizen() override { return a_.notizen(); }
  std::optional<NotizId> text_aufnehmen(const std::string& text, Quelle quelle) override {
    return a_.text_aufnehmen(text, quelle);
  }
  void prioritaet_setzen(const NotizId& id, long long p) override { a_.prioritaet_setzen(id, p); }
  void erledigt_setzen(const NotizId& id, bool ja) override { a_.erledigt_setzen(id, ja); }
  NotizId umbenennen(const NotizId& id, const std::string& titel) override { return a_.umbenennen(id, titel); }
  void text_setzen(const NotizId& id, const std::string& text) override { a_.text_setzen(id, text); }
  NotizId loeschen(const NotizId& id) override { return a_.loeschen(id); }
  NotizId wiederherstellen(const NotizId& korb_id) override { return a_.wiederherstellen(korb_id); }
  void zuhoeren(bool an) override { a_.zuhoeren(an); }
  void jetzt_aufnehmen() override { a_.jetzt_aufnehmen(); }
  void aufnahme_beenden() override { a_.aufnahme_beenden(); }
  void schliessen() override { a_.schliessen(); }
  bool hoeren_verfuegbar() override { return AblageNotdienst::hoeren_verfuegbar; }
  std::string hoeren_grund() override { return {}; }

 private:
  AblageNotdienst a_;
};

}  // namespace

std::shared_ptr<NotizDienst> ablage_notdienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe r) {
  return std::make_shared<Notdienst>(ordner, std::move(r));
}

}  // namespace quorvel::sprachnotizen_bruecke
