#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <exception>
#include <system_error>
#include <type_traits>

namespace quorvel::sprachnotizen::dienst {

std::vector<typen::Notiz> SprachnotizDienst::notizen() { return ablage_->lesen(ordner_); }

std::optional<NotizId> SprachnotizDienst::text_aufnehmen(const std::string& text, std::string_view quelle) {
  return text_aufnehmen(text, typen::lesen(quelle));
}

std::optional<NotizId> SprachnotizDienst::text_aufnehmen(const std::string& text, typen::Quelle quelle) {
  auto tg = titelgeber();
  const auto e = einstellungen();
  auswerten::Kontext k{*tg, *ablage_, ordner_};
  auswerten::Optionen o;
  o.drei_hoechste = e->prio_drei_hoechste;
  o.befehle_erlaubt = quelle != typen::Quelle::HANDY;
  // Nothing typed is lost: the text goes to the backlog folder first.
  auto retten = [&](const std::string& fehler) {
    try {
      const auto datei = nachholen::text_sichern(unverarbeitet_, text);
      melden("fehler", "Speichern: " + fehler + ". Der Text liegt gesichert in " + datei.string(),
             "[notizen] Speichern fehlgeschlagen, Text im Nachholordner gesichert");
    } catch (const std::system_error&) {
      melden("fehler", "Speichern: " + fehler, "[notizen] Speichern fehlgeschlagen, Text nicht sicherbar");
    }
  };
  auswerten::Ausgang a;
  try {
    a = auswerten::wortlaut_auswerten(text, quelle, k, o);
  } catch (const ablage::AblageFehler& f) {
    retten(f.what());
    throw;
  } catch (const std::system_error& f) {
    retten(f.what());
    std::throw_with_nested(ablage::AblageFehler(f.what()));
  }
  return ausgang_melden(a);
}

std::optional<NotizId> SprachnotizDienst::ausgang_melden(const auswerten::Ausgang& a) {
  if (const auto* leer = std::get_if<auswerten::Leer>(&a)) {
    if (!leer->still) melden("hinweis", "Ich habe nichts verstanden");
    return std::nullopt;
  }
  geaendert();
  const auto tg = titelgeber();
  if (const auto* ollama = dynamic_cast<const titelgeber::OllamaTitelgeber*>(tg.get());
      ollama != nullptr && !ollama->letzter_fehler() && verbrauch_) {
    verbrauch_->titel_genutzt();
  }
  return std::visit(
      [&](const auto& x) -> std::optional<NotizId> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, auswerten::Gespeichert>) {
          melden("ok", "Gespeichert: " + titel_von(x.id));
          return x.id;
        } else if constexpr (std::is_same_v<T, auswerten::NeuStattBearbeitet>) {
          melden("hinweis", "Keine passende Notiz zu „" + x.gesagt + "“, als neue Notiz gespeichert",
                 "Keine passende Notiz, als neue Notiz gespeichert");
          return x.id;
        } else if constexpr (std::is_same_v<T, auswerten::Befehl>) {
          melden("ok", x.text);
          return x.id;
        } else {
          return std::nullopt;
        }
      },
      a);
}

std::string SprachnotizDienst::titel_von(const NotizId& id) {
  std::optional<typen::Notiz> n;
  try {
    n = ablage_->lesen_einzeln(ordner_, id);
  } catch (const std::exception&) {
  }
  if (n && n->lesbar) return n->titel;
  if (id.size() >= 3 && id.compare(id.size() - 3, 3, ".md") == 0) return id.substr(0, id.size() - 3);
  return id;
}

void SprachnotizDienst::prioritaet_setzen(const NotizId& id, long long p) {
  const auto stufe = typen::aus_zahl(p);
  if (!stufe) throw std::invalid_argument("Priorität muss 1, 2 oder 3 sein");
  ablage_->aendern(ordner_, id, [s = *stufe](typen::Notiz& n) { n.prioritaet = s; });
  geaendert();
}

void SprachnotizDienst::erledigt_setzen(const NotizId& id, bool ja) {
  ablage_->aendern(ordner_, id,
                   [ja](typen::Notiz& n) { n.status = ja ? typen::Status::ERLEDIGT : typen::Status::OFFEN; });
  geaendert();
}

void SprachnotizDienst::text_setzen(const NotizId& id, const std::string& text) {
  ablage_->aendern(ordner_, id, [&text](typen::Notiz& n) { n.text = text; });
  geaendert();
}

NotizId SprachnotizDienst::umbenennen(const NotizId& id, const std::string& titel) {
  const std::string sauber = titel::woerter_verbinden(titel);
  if (sauber.empty()) throw ablage::AblageFehler("Der Titel darf nicht leer sein");
  auto neu = ablage_->aendern_und_umbenennen(ordner_, id, [&sauber](typen::Notiz& n) { n.titel = sauber; });
  geaendert();
  return neu;
}

NotizId SprachnotizDienst::loeschen(const NotizId& id) {
  auto im_korb = ablage_->in_papierkorb(ordner_, id);
  geaendert();
  return im_korb;
}

NotizId SprachnotizDienst::wiederherstellen(const NotizId& korb_id) {
  auto id = ablage_->aus_papierkorb(ordner_, korb_id);
  geaendert();
  return id;
}

}  // namespace quorvel::sprachnotizen::dienst
