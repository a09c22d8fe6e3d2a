#include "files/abschrift_weiter/ablaeufe/lauf.h"

#include "core/gerundet.h"
#include "core/logging.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <algorithm>
#include <typeinfo>

namespace quorvel::abschrift_weiter::ablaeufe {

using sitzung_ki::KiAbgebrochen;
using sitzung_ki::KiFehler;

std::string LaufStand::zustand() const {
  std::lock_guard l(m_);
  return zustand_;
}
int LaufStand::schritt() const {
  std::lock_guard l(m_);
  return schritt_;
}
double LaufStand::anteil() const {
  std::lock_guard l(m_);
  return anteil_;
}
std::size_t LaufStand::schritte() const {
  std::lock_guard l(m_);
  return liste_.size();
}
Json LaufStand::liste() const {
  std::lock_guard l(m_);
  return liste_;
}

Json LaufStand::als_dict() const {
  std::lock_guard l(m_);
  return {{"zustand", zustand_},   {"ablaufId", ablauf_id_},
          {"schritt", schritt_},   {"schritte", liste_.size()},
          {"anteil", zahl::gerundet(anteil_, 3)}, {"schritteListe", liste_}};
}

void LaufStand::beginne(const Ablauf& ablauf) {
  std::lock_guard l(m_);
  zustand_ = "rechnet";
  schritt_ = 0;
  anteil_ = 0.0;
  liste_ = Json::array();
  for (const Schritt& s : ablauf.schritte) liste_.push_back({{"art", s.art}, {"zustand", S_WARTET}, {"fehler", ""}});
}

void LaufStand::setze_zustand(const std::string& zustand) {
  std::lock_guard l(m_);
  if (zustand_ != "abgebrochen") zustand_ = zustand;
}

void LaufStand::setze_schritt(std::size_t i, const char* schritt_zustand, double anteil, const std::string& fehler) {
  std::lock_guard l(m_);
  if (zustand_ == "abgebrochen" || i >= liste_.size()) return;
  liste_[i]["zustand"] = schritt_zustand;
  liste_[i]["fehler"] = fehler;
  if (std::string(schritt_zustand) == S_LAEUFT) schritt_ = static_cast<int>(i) + 1;
  if (anteil >= 0) anteil_ = anteil;
}

void LaufStand::setze_anteil(double anteil) {
  std::lock_guard l(m_);
  if (zustand_ != "abgebrochen") anteil_ = anteil;
}

void LaufStand::abbrechen() {
  std::lock_guard l(m_);
  zustand_ = "abgebrochen";
}

std::shared_ptr<LaufStand> neuer_stand(const Ablauf& ablauf) {
  auto s = std::make_shared<LaufStand>(ablauf.id);
  s->beginne(ablauf);
  return s;
}

bool code_gueltig(const std::string& code) {
  return !code.empty() && code.size() <= 32 &&
         std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

std::string code_von(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const KiFehler& e) {
    return code_gueltig(e.code) ? e.code : "internal";
  } catch (const AblaufFehler& e) {
    return code_gueltig(e.code) ? e.code : "internal";
  } catch (...) {
    return "internal";
  }
}

void fuehre_aus(const Ablauf& ablauf, const std::vector<Json>& saetze, Werk& werk, LaufStand& stand,
                const std::function<void(const LaufStand&)>& melde, const std::function<bool()>& abbruch) {
  const auto bewegt = [&] {
    if (!melde) return;
    try {
      melde(stand);
    } catch (...) {
      logging::get("abschrift_weiter.ablaeufe").debug("weiter: Melde-Rueckruf warf eine Ausnahme");
    }
  };
  const Werk::Abbruch weg = [&abbruch]() -> bool {
    if (!abbruch) return false;
    try {
      return abbruch();
    } catch (...) {
      return false;
    }
  };
  Aktuell aktuell{saetze, std::nullopt, std::nullopt};
  const double n = static_cast<double>(ablauf.schritte.size());
  for (std::size_t i = 0; i < ablauf.schritte.size(); ++i) {
    const Schritt& schritt = ablauf.schritte[i];
    if (weg()) {
      stand.setze_zustand("abgebrochen");
      bewegt();
      return;
    }
    stand.setze_schritt(i, S_LAEUFT, static_cast<double>(i) / n);
    bewegt();
    const Werk::Fortschritt innen = [&stand, &bewegt, i, n](double a) {
      stand.setze_anteil((static_cast<double>(i) + std::min(1.0, std::max(0.0, a))) / n);
      bewegt();
    };
    const SchrittArt* art = schritt_art(schritt.art);
    const std::string gruppe = art ? art->gruppe : "";
    try {
      if (gruppe == GRUPPE_TEXT) {
        aktuell = werk.text_schritt(schritt, aktuell, innen, weg);
      } else if (gruppe == GRUPPE_ERGEBNIS) {
        aktuell = werk.ergebnis_schritt(schritt, aktuell, innen, weg);
      } else {
        werk.ausgabe_schritt(schritt, aktuell);
      }
    } catch (const KiAbgebrochen&) {
      stand.setze_schritt(i, S_WARTET, -1);
      stand.setze_zustand("abgebrochen");
      bewegt();
      return;
    } catch (const std::exception& e) {
      const auto fehler = std::current_exception();
      if (!dynamic_cast<const KiFehler*>(&e) && !dynamic_cast<const AblaufFehler*>(&e)) {
        logging::get("abschrift_weiter.ablaeufe")
            .warning("weiter: Schritt {} unerwartet gescheitert ({})", schritt.art, typeid(e).name());
      }
      stand.setze_schritt(i, S_FEHLER, -1, code_von(fehler));
      stand.setze_zustand("fehler");
      bewegt();
      return;
    } catch (...) {
      logging::get("abschrift_weiter.ablaeufe")
          .warning("weiter: Schritt {} unerwartet gescheitert ({})", schritt.art, "unbekannt");
      stand.setze_schritt(i, S_FEHLER, -1, "internal");
      stand.setze_zustand("fehler");
      bewegt();
      return;
    }
    stand.setze_schritt(i, S_FERTIG, (static_cast<double>(i) + 1) / n);
    bewegt();
  }
  stand.setze_zustand("fertig");
  stand.setze_anteil(1.0);
  bewegt();
}

}  // namespace quorvel::abschrift_weiter::ablaeufe
