#include "sessions/sitzung_ki/pruefer.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::sitzung_ki {

const std::string_view FORM_TEIL =
    "{\"chapter_title\": \"short title of this part, at most 8 words\", \"summary\": \"2 to 4 sentences on what "
    "happens in this part\", \"points\": [{\"text\": \"one important point\", \"start\": \"hh:mm:ss\"}]}";
const std::string_view FORM_VERDICHTET =
    "{\"summary\": \"2 to 4 sentences on what happens in these parts\", \"points\": [{\"text\": \"one important "
    "point\", \"start\": \"hh:mm:ss\"}]}";
const std::string_view FORM_FINAL =
    "{\"title\": \"title of the session, at most 10 words\", \"gist\": \"ONE sentence: what the session was "
    "about\", \"points\": [{\"text\": \"one important point\", \"start\": \"hh:mm:ss\"}], \"kind\": \"meeting or "
    "lecture or talk or other\"}";

namespace {

constexpr std::string_view AUFGABE_FINAL =
    "Summarize the whole session. Give a short title, ONE sentence on what it was about, and the 3 to 7 most "
    "important points in the order they happened, each with the time where it comes up. Also say what kind of "
    "session it was: meeting (a conversation of several people), lecture (someone teaches), talk (someone "
    "presents) or other.";
constexpr std::string_view AUFGABE_VERDICHTEN =
    "These are notes about consecutive parts of one session. Merge them into one shorter note: 2 to 4 sentences on "
    "what happens in all of them, and the 1 to 5 most important points, each with its time.";
constexpr std::size_t MAX_TEIL_PUNKTE = 5;
constexpr int MAX_RUNDEN = 20;

std::string aufgabe_stueck(int nr, int n) {
  return "This is part " + std::to_string(nr) + " of " + std::to_string(n) +
         " of a long session. Summarize this part: a short chapter title, 2 to 4 sentences on what happens, and 1 "
         "to 5 important points, each with the time where it comes up.";
}

std::string text_von(const Json& felder, std::initializer_list<std::string_view> namen, std::size_t maximal) {
  const Json* w = _hole(felder, namen);
  return w ? _sauber(*w, maximal) : std::string();
}

std::string label(std::string_view wort, std::size_t nr, std::size_t n) {
  return std::string(wort) + " " + std::to_string(nr) + "/" + std::to_string(n);
}

}  // namespace

std::function<Teil(const Json&)> _pruefer_teil(double dauer_s, double start_s, bool mit_titel) {
  return [=](const Json& wert) {
    const auto f = _felder(wert);
    Teil t;
    t.titel = text_von(f, {"chapter_title", "title", "titel"}, MAX_TITEL);
    t.zusammenfassung = text_von(f, {"summary", "zusammenfassung"}, MAX_KURZ);
    if (mit_titel && t.titel.empty()) throw Unbrauchbar("missing_chapter_title");
    if (t.zusammenfassung.empty()) throw Unbrauchbar("missing_summary");
    t.punkte = _punkte(_liste(f, {"points", "punkte"}), dauer_s, MAX_TEIL_PUNKTE);
    t.start_s = start_s;
    return t;
  };
}

std::function<Zusammenfassung(const Json&)> _pruefer_final(double dauer_s, std::size_t mindestens,
                                                           std::function<std::string()> ersatz_art) {
  return [=](const Json& wert) {
    const auto f = _felder(wert);
    Zusammenfassung z;
    z.titel = text_von(f, {"title", "titel"}, MAX_TITEL);
    z.worum = text_von(f, {"gist", "worum", "summary"}, MAX_WORUM);
    if (z.titel.empty()) throw Unbrauchbar("missing_title");
    if (z.worum.empty()) throw Unbrauchbar("missing_gist");
    z.punkte = _punkte(_liste(f, {"points", "punkte"}), dauer_s, MAX_PUNKTE);
    if (z.punkte.size() < mindestens) throw Unbrauchbar("too_few_points");
    const Json* art = _hole(f, {"kind", "art", "type"});
    auto gelesen = art ? _art_aus(*art) : std::nullopt;
    z.art = gelesen ? *gelesen : ersatz_art();
    return z;
  };
}

std::vector<Teil> _verdichte(Lauf& lauf, std::vector<Teil> teile, std::size_t grenze) {
  for (int runde = 0; runde < MAX_RUNDEN; ++runde) {
    if (teile.size() < 2 || zeichen(_notizen(teile)) <= grenze) return teile;
    std::vector<std::vector<Teil>> gruppen(1);
    std::size_t groesse = 0;
    for (auto& t : teile) {
      const std::size_t g = zeichen(_notizen({t})) + 2;
      if (gruppen.back().size() >= 2 && groesse + g > grenze) {
        gruppen.emplace_back();
        groesse = 0;
      }
      gruppen.back().push_back(std::move(t));
      groesse += g;
    }
    std::vector<Teil> neu;
    for (std::size_t i = 0; i < gruppen.size(); ++i) {
      auto& gruppe = gruppen[i];
      if (gruppe.size() == 1) {
        neu.push_back(std::move(gruppe.front()));
        continue;
      }
      const auto auftrag = _auftrag(lauf, AUFGABE_VERDICHTEN, FORM_VERDICHTET, _notizen(gruppe), true);
      neu.push_back(_frage_geprueft<Teil>(lauf, label("verdichten", i + 1, gruppen.size()), auftrag,
                                          _pruefer_teil(lauf.dauer_s, gruppe.front().start_s, false)));
    }
    teile = std::move(neu);
  }
  return teile;
}

Zusammenfassung fasse_zusammen(const Json& saetze, std::optional<double> dauer_s,
                               const std::optional<std::string>& sprache, const Frage& frage,
                               const Optionen& optionen) {
  auto [lauf, roh] =
      _start(saetze, dauer_s, sprache, frage, optionen.stueck_zeichen, optionen.fortschritt, optionen.abbruch);
  const auto stuecke = teile_in_stuecke(roh.absaetze, optionen.stueck_zeichen, roh.mit_spuren);
  const std::size_t mindestens = roh.absaetze.size() >= 3 ? 3 : 1;
  const double dauer = roh.dauer_s;
  auto ersatz = [&saetze, dauer] { return schaetze_art_ohne_ki(saetze, dauer); };
  const auto final_pruefer = _pruefer_final(roh.dauer_s, mindestens, ersatz);

  if (stuecke.size() == 1) {
    lauf.beginne(1);
    auto z = _frage_geprueft<Zusammenfassung>(lauf, "zusammenfassung",
                                              _auftrag(lauf, AUFGABE_FINAL, FORM_FINAL, roh.text()), final_pruefer);
    lauf.schritt();
    return z;
  }

  const int n = static_cast<int>(stuecke.size());
  lauf.beginne(n + 1);
  std::vector<Teil> teile;
  for (int nr = 1; nr <= n; ++nr) {
    const auto& stueck = stuecke[static_cast<std::size_t>(nr - 1)];
    const auto auftrag = _auftrag(lauf, aufgabe_stueck(nr, n), FORM_TEIL, roh.text(stueck));
    teile.push_back(_frage_geprueft<Teil>(lauf, label("stueck", static_cast<std::size_t>(nr), stuecke.size()),
                                          auftrag, _pruefer_teil(roh.dauer_s, stueck.front().start_s, true)));
    lauf.schritt();
  }
  std::vector<Kapitel> kapitel;
  for (const auto& t : teile) kapitel.push_back({t.titel, t.start_s, t.zusammenfassung});
  const auto verdichtet = _verdichte(lauf, std::move(teile), static_cast<std::size_t>(optionen.stueck_zeichen));
  auto z = _frage_geprueft<Zusammenfassung>(
      lauf, "zusammenfassung", _auftrag(lauf, AUFGABE_FINAL, FORM_FINAL, _notizen(verdichtet), true), final_pruefer);
  lauf.schritt();
  z.kapitel = std::move(kapitel);
  return z;
}

}  // namespace quorvel::sitzung_ki
