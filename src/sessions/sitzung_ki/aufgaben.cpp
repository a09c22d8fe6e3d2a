#include <set>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "sessions/sitzung_ki/pruefer.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::sitzung_ki {

const std::string_view FORM_AUFGABEN =
    "{\"tasks\": [{\"text\": \"what has to be done\", \"who\": \"name or empty\", \"start\": \"hh:mm:ss\"}]}";

namespace {

constexpr std::string_view AUFGABE =
    "List the tasks, to-dos and agreements that someone has to act on, as they are mentioned. Each task is one "
    "clear sentence. 'who' is the name of the person responsible exactly as said, or \"You\" if it is the person "
    "who recorded, or an empty string if nobody is named. 'start' is the time where it was mentioned. If there "
    "are none, reply with {\"tasks\": []}.";

bool ist_ich(const std::string& wer) {
  const auto f = text::to_utf8(text::fold(text::from_utf8(wer)));
  return f == "you" || f == "me" || f == "i" || f == "du" || f == "ich";
}

}  // namespace

std::string teil_satz(int nr, int n) {
  if (n == 1) return {};
  return "This is part " + std::to_string(nr) + " of " + std::to_string(n) + " of a long session. ";
}

std::function<std::vector<Aufgabe>(const Json&)> _pruefer_aufgaben(double dauer_s) {
  return [=](const Json& wert) {
    const auto f = _wurzel(wert, "tasks");
    const auto& liste = _liste(f, {"tasks", "aufgaben", "actions"});
    std::vector<Aufgabe> aufgaben;
    for (const auto& e : liste) {
      Aufgabe a;
      std::string wer;
      if (e.is_string()) {
        a.text = _sauber(e, MAX_PUNKT);
      } else if (e.is_object()) {
        const auto ef = _felder(e);
        const Json* t = _hole(ef, {"text", "task"});
        const Json* w = _hole(ef, {"who", "wer", "owner"});
        a.text = t ? _sauber(*t, MAX_PUNKT) : std::string();
        wer = w ? _sauber(*w, MAX_WER) : std::string();
        a.start_s = _zeit_von(ef, dauer_s);
      } else {
        continue;
      }
      if (a.text.empty()) continue;
      if (ist_ich(wer)) {
        a.fuer_mich = true;
      } else {
        a.wer = wer;
      }
      aufgaben.push_back(std::move(a));
    }
    if (!liste.empty() && aufgaben.empty()) throw Unbrauchbar("no_valid_task");
    return aufgaben;
  };
}

std::vector<Aufgabe> finde_aufgaben(const Json& saetze, std::optional<double> dauer_s,
                                    const std::optional<std::string>& sprache, const Frage& frage,
                                    const Optionen& optionen) {
  auto [lauf, roh] =
      _start(saetze, dauer_s, sprache, frage, optionen.stueck_zeichen, optionen.fortschritt, optionen.abbruch);
  const auto listen = _je_stueck<std::vector<Aufgabe>>(
      lauf, roh, optionen.stueck_zeichen, "aufgaben",
      [&lauf](const std::string& text, int nr, int n) {
        return _auftrag(lauf, teil_satz(nr, n) + std::string(AUFGABE), FORM_AUFGABEN, text);
      },
      _pruefer_aufgaben(roh.dauer_s));
  std::set<std::string> gesehen;
  std::vector<Aufgabe> aufgaben;
  for (const auto& liste : listen)
    for (const auto& a : liste) {
      const auto k = _schluessel(a.text);
      if (k.empty() || !gesehen.insert(k).second) continue;
      if (aufgaben.size() < MAX_AUFGABEN) aufgaben.push_back(a);
    }
  return aufgaben;
}

}  // namespace quorvel::sitzung_ki
