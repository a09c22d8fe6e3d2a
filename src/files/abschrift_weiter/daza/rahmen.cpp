#include "files/abschrift_weiter/daza/rahmen.h"

#include "core/logging.h"
#include "files/abschrift_weiter/sprachen.h"
#include "sessions/sitzung_ki/fehler.h"
#include "sessions/sitzung_ki/lesen.h"
#include "sessions/sitzung_ki/stuecke.h"

#include <climits>

namespace quorvel::abschrift_weiter::daza {

using sitzung_ki::KiFehler;

std::string ersetze(std::string text, std::string_view platz, std::string_view wert) {
  for (auto pos = text.find(platz); pos != std::string::npos; pos = text.find(platz, pos + wert.size()))
    text.replace(pos, platz.size(), wert);
  return text;
}

Start start(const Json& saetze, const KiEingabe& e) {
  if (!e.frage) throw KiFehler("invalid_input");
  if (e.stueck_zeichen < MIN_STUECK_ZEICHEN) throw KiFehler("invalid_input");
  const std::string code = code_von(e.sprache);
  if (!sprachcode_bekannt(code)) throw KiFehler("invalid_input");
  std::vector<text::Satz> normal = text::normalisiere(saetze);
  const Json dauer = e.dauer_s ? Json(*e.dauer_s) : Json(nullptr);
  text::Beschriftung b;
  const auto label = [&](const char* name, std::string& feld) {
    if (e.beschriftung.is_object() && e.beschriftung.contains(name) && e.beschriftung[name].is_string())
      feld = e.beschriftung[name].get<std::string>();
  };
  label("du", b.du);
  label("andere", b.andere);
  label("wort", b.wort);
  text::Aufbereitet roh = text::bereite_auf(normal, e.namen, dauer, b);
  // The follow-up names its speakers itself (mit_namen), so the toolkit's
  // own two-track speakers line stays out of every prompt.
  Lauf lauf(e.frage, code, std::string(sprachname(code)), roh.dauer_s, false, e.fortschritt, e.abbruch);
  return {std::move(lauf), std::move(roh), std::move(normal)};
}

std::string mit_namen(const std::string& aufgabe, const text::Aufbereitet& roh) {
  return roh.mit_spuren ? aufgabe + " " + SPRECHER_HINWEIS : aufgabe;
}

std::vector<std::vector<text::Absatz>> stuecke_von(const text::Aufbereitet& roh, long long stueck_zeichen) {
  const auto groesse = static_cast<int>(std::min<long long>(stueck_zeichen, INT_MAX));
  return sitzung_ki::teile_in_stuecke(roh.absaetze, groesse, roh.mit_spuren);
}

void zweimal_fragen(const Lauf& lauf, std::string_view label, std::string_view wozu, const std::string& auftrag,
                    std::string_view klar, const std::function<void(const Json&)>& pruefe) {
  std::string grund;
  for (int versuch = 1; versuch <= 2; ++versuch) {
    const std::string text = versuch == 1 ? auftrag : auftrag + "\n\n" + ersetze(std::string(klar), "{grund}", grund);
    const std::string antwort = sitzung_ki::_rufe(lauf, label, text, versuch);
    try {
      sitzung_ki::_lies_roh(antwort, pruefe);
      return;
    } catch (const sitzung_ki::Unbrauchbar& u) {
      grund = u.grund;
      logging::get("abschrift_weiter.daza").warning("weiter {}: Antwort unbrauchbar ({}), Versuch {}", wozu, grund,
                                                    versuch);
    }
  }
  throw sitzung_ki::KiUnbrauchbar(grund);
}

void frage_mit_klar_roh(const Lauf& lauf, std::string_view wozu, const std::string& auftrag,
                        const std::function<void(const Json&)>& pruefe) {
  zweimal_fragen(lauf, wozu, wozu, auftrag, KLAR_OHNE_SPRACHE, pruefe);
}

}  // namespace quorvel::abschrift_weiter::daza
