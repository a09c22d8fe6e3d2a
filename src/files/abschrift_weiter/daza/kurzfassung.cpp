#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/daza/rahmen.h"
#include "sessions/sitzung_ki/pruefer.h"

namespace quorvel::abschrift_weiter::daza {

using sitzung_ki::Teil;
using sitzung_ki::Zusammenfassung;

namespace {

constexpr const char* GANZ =
    "Summarize the whole session. Give a short title, ONE sentence on what it was about, and the 3 to 7 most important "
    "points in the order they happened, each with the time where it comes up. Also say what kind of session it was: "
    "meeting (a conversation of several people), lecture (someone teaches), talk (someone presents) or other.";

std::string teil_aufgabe(int nr, int n) {
  return "This is part " + std::to_string(nr) + " of " + std::to_string(n) +
         " of a long session. Summarize this part: a short chapter title, 2 to 4 sentences on what happens, and 1 to 5 "
         "important points, each with the time where it comes up.";
}

}  // namespace

Zusammenfassung kurzfassung(const Json& saetze, const KiEingabe& e) {
  Start s = start(saetze, e);
  const auto stuecke = stuecke_von(s.roh, e.stueck_zeichen);
  const std::size_t mindestens = s.roh.absaetze.size() >= 3 ? 3 : 1;
  const std::string ganz = mit_namen(GANZ, s.roh);
  const auto final_ = sitzung_ki::_pruefer_final(s.roh.dauer_s, mindestens, [] { return std::string("sonstiges"); });
  if (stuecke.size() == 1) {
    s.lauf.beginne(1);
    const std::string auftrag = sitzung_ki::_auftrag(s.lauf, ganz, sitzung_ki::FORM_FINAL, s.roh.text());
    Zusammenfassung z = sitzung_ki::_frage_geprueft<Zusammenfassung>(s.lauf, "kurzfassung", auftrag, final_);
    s.lauf.schritt();
    return z;
  }
  const int n = static_cast<int>(stuecke.size());
  s.lauf.beginne(n + 1);
  std::vector<Teil> teile;
  for (int nr = 1; nr <= n; ++nr) {
    const auto& stueck = stuecke[static_cast<std::size_t>(nr - 1)];
    const std::string auftrag = sitzung_ki::_auftrag(s.lauf, mit_namen(teil_aufgabe(nr, n), s.roh),
                                                     sitzung_ki::FORM_TEIL, s.roh.text(&stueck));
    const std::string label = "kurz stueck " + std::to_string(nr) + "/" + std::to_string(n);
    teile.push_back(sitzung_ki::_frage_geprueft<Teil>(
        s.lauf, label, auftrag, sitzung_ki::_pruefer_teil(s.roh.dauer_s, stueck.front().start_s, true)));
    s.lauf.schritt();
  }
  std::vector<sitzung_ki::Kapitel> kapitel;
  for (const Teil& t : teile) kapitel.push_back({t.titel, t.start_s, t.zusammenfassung});
  const auto verdichtet = sitzung_ki::_verdichte(s.lauf, teile, static_cast<std::size_t>(e.stueck_zeichen));
  const std::string auftrag =
      sitzung_ki::_auftrag(s.lauf, ganz, sitzung_ki::FORM_FINAL, sitzung_ki::_notizen(verdichtet), true);
  Zusammenfassung z = sitzung_ki::_frage_geprueft<Zusammenfassung>(s.lauf, "kurzfassung", auftrag, final_);
  s.lauf.schritt();
  z.kapitel = std::move(kapitel);
  return z;
}

}  // namespace quorvel::abschrift_weiter::daza
