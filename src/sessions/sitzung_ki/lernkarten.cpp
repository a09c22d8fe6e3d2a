#include <algorithm>
#include <cmath>
#include <set>

#include "sessions/sitzung_ki/pruefer.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::sitzung_ki {

const std::string_view FORM_KARTEN = "{\"cards\": [{\"question\": \"a question\", \"answer\": \"its short answer\"}]}";

namespace {

int karten_je_stueck(int n) {
  if (n <= 1) return 12;
  const int bis = static_cast<int>(std::ceil(static_cast<double>(MAX_KARTEN) / n));
  return std::clamp(bis, 4, 12);
}

}  // namespace

std::function<std::vector<Lernkarte>(const Json&)> _pruefer_karten(double) {
  return [](const Json& wert) {
    const auto f = _wurzel(wert, "cards");
    const auto& liste = _liste(f, {"cards", "karten", "flashcards"});
    std::vector<Lernkarte> karten;
    for (const auto& e : liste) {
      if (!e.is_object()) continue;
      const auto ef = _felder(e);
      const Json* q = _hole(ef, {"question", "frage", "front"});
      const Json* a = _hole(ef, {"answer", "antwort", "back"});
      Lernkarte k{q ? _sauber(*q, MAX_FRAGE) : std::string(), a ? _sauber(*a, MAX_ANTWORT) : std::string()};
      if (!k.frage.empty() && !k.antwort.empty()) karten.push_back(std::move(k));
    }
    if (!liste.empty() && karten.empty()) throw Unbrauchbar("no_valid_card");
    return karten;
  };
}

std::vector<Lernkarte> erstelle_lernkarten(const Json& saetze, std::optional<double> dauer_s,
                                           const std::optional<std::string>& sprache, const Frage& frage,
                                           const Optionen& optionen) {
  auto [lauf, roh] =
      _start(saetze, dauer_s, sprache, frage, optionen.stueck_zeichen, optionen.fortschritt, optionen.abbruch);
  const auto listen = _je_stueck<std::vector<Lernkarte>>(
      lauf, roh, optionen.stueck_zeichen, "lernkarten",
      [&lauf](const std::string& text, int nr, int n) {
        const auto aufgabe = teil_satz(nr, n) + "Write up to " + std::to_string(karten_je_stueck(n)) +
                             " study flashcards about the facts, definitions and ideas worth remembering. Each card "
                             "has one clear question and a short, correct answer that the text supports. If there is "
                             "nothing to learn, reply with {\"cards\": []}.";
        return _auftrag(lauf, aufgabe, FORM_KARTEN, text);
      },
      _pruefer_karten(roh.dauer_s));
  std::set<std::string> gesehen;
  std::vector<Lernkarte> karten;
  for (const auto& liste : listen)
    for (const auto& k : liste) {
      const auto s = _schluessel(k.frage);
      if (!s.empty() && gesehen.insert(s).second) karten.push_back(k);
    }
  return _gleichmaessig(karten, MAX_KARTEN);
}

}  // namespace quorvel::sitzung_ki
