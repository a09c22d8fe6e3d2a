#include "sessions/sitzung_ki/pruefer.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::sitzung_ki {

const std::string_view FORM_FOLIEN =
    "{\"slides\": [{\"title\": \"slide title\", \"bullets\": [\"short bullet\", \"short bullet\"]}]}";

namespace {

constexpr std::string_view AUFGABE =
    "Draft the outline of a presentation about this session: 4 to 12 slides in a sensible order, each with a short "
    "title and 2 to 5 short bullet points (a few words each, no full sentences).";

}  // namespace

std::function<std::vector<Folie>(const Json&)> _pruefer_folien() {
  return [](const Json& wert) {
    const auto f = _wurzel(wert, "slides");
    const auto& liste = _liste(f, {"slides", "folien"});
    std::vector<Folie> folien;
    for (const auto& e : liste) {
      if (!e.is_object()) continue;
      const auto ef = _felder(e);
      const Json* t = _hole(ef, {"title", "titel"});
      const Json* b = _hole(ef, {"bullets", "stichpunkte", "points"});
      Folie folie{t ? _sauber(*t, MAX_TITEL) : std::string(), {}};
      if (folie.titel.empty() || !b || !b->is_array()) continue;
      for (const auto& s : *b) {
        if (!s.is_string()) continue;
        auto punkt = _sauber(s, MAX_STICHPUNKT);
        if (!punkt.empty() && folie.stichpunkte.size() < MAX_STICHPUNKTE) folie.stichpunkte.push_back(std::move(punkt));
      }
      if (!folie.stichpunkte.empty()) folien.push_back(std::move(folie));
    }
    if (folien.empty()) throw Unbrauchbar("no_valid_slide");
    if (folien.size() > MAX_FOLIEN) folien.resize(MAX_FOLIEN);
    return folien;
  };
}

std::vector<Folie> erstelle_gliederung(const Json& saetze, std::optional<double> dauer_s,
                                       const std::optional<std::string>& sprache, const Frage& frage,
                                       const std::optional<Zusammenfassung>& zusammenfassung,
                                       const Optionen& optionen) {
  auto [lauf, roh] =
      _start(saetze, dauer_s, sprache, frage, optionen.stueck_zeichen, optionen.fortschritt, optionen.abbruch);
  const auto n = teile_in_stuecke(roh.absaetze, optionen.stueck_zeichen, roh.mit_spuren).size();
  std::string auftrag;
  if (n == 1) {
    lauf.beginne(1);
    auftrag = _auftrag(lauf, AUFGABE, FORM_FOLIEN, roh.text());
  } else if (zusammenfassung) {
    lauf.beginne(1);
    auftrag = _auftrag(lauf, AUFGABE, FORM_FOLIEN, _material_aus(*zusammenfassung), true);
  } else {
    const int vorher = static_cast<int>(n) + 1;
    Optionen weiter = optionen;
    weiter.fortschritt = [&lauf](int erledigt, int gesamt) {
      lauf.erledigt = erledigt;
      lauf.gesamt = gesamt + 1;
      lauf._melde();
    };
    const auto z = fasse_zusammen(saetze, roh.dauer_s, sprache, frage, weiter);
    lauf.beginne(vorher + 1, vorher);
    auftrag = _auftrag(lauf, AUFGABE, FORM_FOLIEN, _material_aus(z), true);
  }
  auto folien = _frage_geprueft<std::vector<Folie>>(lauf, "gliederung", auftrag, _pruefer_folien());
  lauf.schritt();
  return folien;
}

}  // namespace quorvel::sitzung_ki
