#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <nlohmann/json.hpp>

#include <array>

namespace quorvel::sprachnotizen::titelgeber {

const std::string_view SYSTEM =
    "Du bist der Titel-Geber für gesprochene Notizen. Antworte ausschließlich mit einem JSON-Objekt der Form "
    "{\"titel\": \"...\", \"prioritaet\": 2}.\n"
    "Regeln für titel: 2 bis 5 deutsche Wörter, keine Sätze, keine Satzzeichen außer Bindestrich.\n"
    "- Der Titel nennt das Konkrete, worum es geht: zuerst das Projekt oder den Namen (zum Beispiel Quorvel, "
    "K-Wabe, Steuerberater), dann die eigentliche Sache mit ihrem treffendsten Wort (zum Beispiel \"Quorvel "
    "Konverter Maschine\" statt \"Quorvel neues Feature\").\n"
    "- Besondere Begriffe genau so übernehmen, wie sie gesagt wurden (englische Begriffe, Fachwörter, "
    "zusammengesetzte Wörter), nie durch allgemeinere Wörter ersetzen.\n"
    "- Allgemeine Wörter wie Feature, Idee, Erinnerung, Notiz, Sache, entwickeln, machen nur verwenden, wenn es "
    "nichts Konkreteres gibt.\n"
    "- Anweisungen an dich gehören nie in den Titel: \"erstelle einen Titel\", \"ich möchte\", \"speichere\", "
    "\"Priorität eins\", Füllwörter wie ähm.\n"
    "- Sagt der Sprecher ausdrücklich, wie der Titel lauten soll, übernimm genau das.\n"
    "- Der Name der App wird immer \"Quorvel\" geschrieben (nie Kworvel oder Quorfel).\n"
    "Regeln für prioritaet: 1 = dringend, wichtig oder knappe Frist; 2 = normal (im Zweifel diese); 3 = hat "
    "Zeit, nur eine Idee, nebensächlich. Nennt der Sprecher eine Priorität ausdrücklich, übernimm sie.";

namespace {

struct Beispiel {
  std::string_view gesagt, titel;
  int prioritaet;
};

constexpr std::array<Beispiel, 7> BEISPIELE = {{
    {"Ähm, ich müsste mal beim Zahnarzt anrufen und einen Termin für die Kontrolle ausmachen, irgendwann im "
     "Dezember wäre gut.",
     "Zahnarzttermin vereinbaren", 2},
    {"Wir könnten irgendwann den Newsletter auch auf Englisch anbieten, aber das hat echt keine Eile, nur so ein "
     "Gedanke.",
     "Newsletter auf Englisch", 3},
    {"Die Rechnung vom Steuerberater muss morgen früh raus, sonst gibt es Mahngebühren, bitte nicht vergessen, "
     "das ist dringend.",
     "Steuerberater Rechnung bezahlen", 1},
    {"Ähm, ich möchte für Kalmira, also mein Fotoprojekt, auch ein neues Feature, so einen Filter, der alte "
     "Schwarzweißfotos automatisch einfärbt, mit so einer coolen Animation, ähm, ja.",
     "Kalmira Fotos einfärben", 2},
    {"Erstell mir mal eine Erinnerung, ähm, Priorität eins, und zwar, also mach einfach einen Titel, äh, dass ich "
     "bei der Werkstatt die Winterreifen noch abholen muss.",
     "Winterreifen Werkstatt abholen", 1},
    {"Ich möchte Priorität zwei haben, und zwar geht es um die Gartenplanung, um die Beete, um die Hecke.",
     "Gartenplanung Beete Hecke", 2},
    {"Ähm, also für meine App Trabolo, ja, da will ich so, ähm, Weekly Challenges, wo man mit Freunden um die "
     "Wette läuft, und, äh, das soll motivieren, weil man sonst faul wird, so kleine Aufgaben halt.",
     "Trabolo Weekly Challenges", 2},
}};

nlohmann::ordered_json nachricht(std::string_view rolle, std::string_view inhalt) {
  nlohmann::ordered_json n;
  n["role"] = rolle;
  n["content"] = inhalt;
  return n;
}

}  // namespace

std::string fuer_prompt(std::string_view wortlaut, std::size_t max_zeichen) {
  const std::u32string alles = text::from_utf8(wortlaut);
  const std::u32string_view t = text::strip(alles);
  if (t.size() <= max_zeichen) return text::to_utf8(t);
  const std::size_t kopf = max_zeichen * 7 / 10;
  const std::size_t fuss = max_zeichen - kopf;
  std::u32string aus(t.substr(0, kopf));
  aus += U" [\u2026] ";
  aus += t.substr(t.size() - fuss);
  return text::to_utf8(aus);
}

nlohmann::ordered_json anfrage_json(std::string_view modell, std::string_view wortlaut, const AnfrageArt& art) {
  nlohmann::ordered_json nachrichten = nlohmann::ordered_json::array();
  nachrichten.push_back(nachricht("system", SYSTEM));
  for (const auto& b : BEISPIELE) {
    nachrichten.push_back(nachricht("user", b.gesagt));
    nachrichten.push_back(nachricht("assistant", "{\"titel\": \"" + std::string(b.titel) +
                                                     "\", \"prioritaet\": " + std::to_string(b.prioritaet) + "}"));
  }
  nachrichten.push_back(nachricht("user", fuer_prompt(wortlaut, art.max_zeichen)));
  nlohmann::ordered_json k;
  k["model"] = modell;
  k["messages"] = std::move(nachrichten);
  k["temperature"] = 0;
  k["max_tokens"] = art.knapp ? 1 : 60;
  k["stream"] = false;
  if (art.json_modus) k["response_format"] = {{"type", "json_object"}};
  const std::u32string klein = text::lower(text::from_utf8(modell));
  if (klein.find(U"qwen3") != std::u32string::npos && klein.find(U"instruct") == std::u32string::npos) {
    k["reasoning_effort"] = "none";
  }
  return k;
}

}  // namespace quorvel::sprachnotizen::titelgeber
