#include "notes/dashboard/notdienst.h"

#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/prioritaet.h"
#include "notes/sprachnotizen/titel.h"

#include <stdexcept>

namespace quorvel::notiz_dashboard {

namespace ablage = sprachnotizen::ablage;
namespace typen = sprachnotizen::typen;

AblageNotdienst::AblageNotdienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe rueckrufe,
                                 std::shared_ptr<ablage::Ablage> ablage)
    : ordner_(ordner ? *ordner : sprachnotizen::dienst::standard_ordner()),
      aenderung_(std::move(rueckrufe.bei_aenderung)),
      ablage_(ablage ? std::move(ablage) : std::make_shared<ablage::OrdnerAblage>()) {}

void AblageNotdienst::geaendert() {
  if (aenderung_) aenderung_();
}

std::vector<Notiz> AblageNotdienst::notizen() { return ablage_->lesen(ordner_); }

std::optional<NotizId> AblageNotdienst::text_aufnehmen(const std::string& text, std::string_view quelle) {
  return text_aufnehmen(text, typen::lesen(quelle));
}

std::optional<NotizId> AblageNotdienst::text_aufnehmen(const std::string& text, typen::Quelle quelle) {
  const std::string t(text::strip_utf8(text));
  if (t.empty()) return std::nullopt;
  const std::string titel = sprachnotizen::titel::ausdruecklich(t).value_or(sprachnotizen::titel::notfall(t));
  const auto prio = sprachnotizen::prioritaet::ausdruecklich(t).value_or(typen::PRIORITAET_STANDARD);
  const NotizId id = ablage_->speichern_neu(ordner_, ablage_->neu(titel, prio, quelle, t));
  geaendert();
  return id;
}

void AblageNotdienst::prioritaet_setzen(const NotizId& id, long long p) {
  const auto stufe = typen::aus_zahl(p);
  if (!stufe) throw std::invalid_argument("Priorität muss 1, 2 oder 3 sein");
  ablage_->aendern(ordner_, id, [s = *stufe](Notiz& n) { n.prioritaet = s; });
  geaendert();
}

void AblageNotdienst::erledigt_setzen(const NotizId& id, bool ja) {
  ablage_->aendern(ordner_, id, [ja](Notiz& n) { n.status = ja ? typen::Status::ERLEDIGT : typen::Status::OFFEN; });
  geaendert();
}

NotizId AblageNotdienst::umbenennen(const NotizId& id, const std::string& neuer_titel) {
  const std::string titel = sprachnotizen::titel::woerter_verbinden(neuer_titel);
  if (titel.empty()) throw ablage::AblageFehler("Der Titel darf nicht leer sein");
  NotizId neu = ablage_->aendern_und_umbenennen(ordner_, id, [&titel](Notiz& n) { n.titel = titel; });
  geaendert();
  return neu;
}

void AblageNotdienst::text_setzen(const NotizId& id, const std::string& text) {
  ablage_->aendern(ordner_, id, [&text](Notiz& n) { n.text = text; });
  geaendert();
}

NotizId AblageNotdienst::loeschen(const NotizId& id) {
  NotizId im_korb = ablage_->in_papierkorb(ordner_, id);
  geaendert();
  return im_korb;
}

NotizId AblageNotdienst::wiederherstellen(const NotizId& korb_id) {
  NotizId id = ablage_->aus_papierkorb(ordner_, korb_id);
  geaendert();
  return id;
}

}  // namespace quorvel::notiz_dashboard
