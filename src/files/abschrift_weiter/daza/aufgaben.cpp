#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/daza/rahmen.h"
#include "sessions/sitzung_ki/lesen.h"
#include "sessions/sitzung_ki/pruefer.h"

#include <set>

namespace quorvel::abschrift_weiter::daza {

using sitzung_ki::Aufgabe;

namespace {

constexpr const char* AUFGABEN_SATZ =
    "List the tasks, to-dos and agreements that someone has to act on, as they are mentioned. Each task is one clear "
    "sentence. 'who' is the name of the person responsible exactly as said, or \"You\" if it is the person who "
    "recorded, or an empty string if nobody is named. 'start' is the time where it was mentioned. If there are none, "
    "reply with {\"tasks\": []}.";

}  // namespace

std::vector<Aufgabe> aufgaben(const Json& saetze, const KiEingabe& e) {
  Start s = start(saetze, e);
  const auto stuecke = stuecke_von(s.roh, e.stueck_zeichen);
  const int n = static_cast<int>(stuecke.size());
  const auto pruefer = sitzung_ki::_pruefer_aufgaben(s.roh.dauer_s);
  s.lauf.beginne(n);
  std::vector<std::vector<Aufgabe>> je_stueck;
  for (int nr = 1; nr <= n; ++nr) {
    const std::string aufgabe = mit_namen(sitzung_ki::teil_satz(nr, n) + AUFGABEN_SATZ, s.roh);
    const std::string auftrag = sitzung_ki::_auftrag(s.lauf, aufgabe, sitzung_ki::FORM_AUFGABEN,
                                                     s.roh.text(&stuecke[static_cast<std::size_t>(nr - 1)]));
    const std::string label = "aufgaben " + std::to_string(nr) + "/" + std::to_string(n);
    je_stueck.push_back(sitzung_ki::_frage_geprueft<std::vector<Aufgabe>>(s.lauf, label, auftrag, pruefer));
    s.lauf.schritt();
  }
  // The first piece naming a task keeps it, with its own person and time.
  std::vector<Aufgabe> aus;
  std::set<std::string> gesehen;
  for (const auto& liste : je_stueck) {
    for (const Aufgabe& a : liste) {
      const std::string schluessel = sitzung_ki::_schluessel(a.text);
      if (schluessel.empty() || !gesehen.insert(schluessel).second) continue;
      if (aus.size() < sitzung_ki::MAX_AUFGABEN) aus.push_back(a);
    }
  }
  return aus;
}

}  // namespace quorvel::abschrift_weiter::daza
