#include "notes/sprachnotizen/titelgeber.h"

#include "core/json_text.h"
#include "notes/sprachnotizen/titel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::titelgeber {
namespace {

using typen::Prioritaet;
using P = std::optional<Prioritaet>;

std::optional<Auswertung> titel(const std::string& t, P p = std::nullopt) { return Auswertung{titel::kuerzen(t), p}; }

struct Fall {
  const char* was;
  std::string antwort;
  std::optional<Auswertung> erwartet;
};

TEST(InhaltAuswerten, AnswerTable) {
  const std::string lang80(80, 'a');
  const std::vector<Fall> faelle = {
      {"leer", "", std::nullopt},
      {"nur Leerraum", " \n\t\u3000 ", std::nullopt},
      {"nur offenes Denken", "<think>Ich überlege {\"titel\": \"X\"}", std::nullopt},
      {"Denken davor", "<think>hm</think>{\"titel\": \"Steuer Ordner\", \"prioritaet\": 1}",
       titel("Steuer Ordner", Prioritaet::EINS)},
      {"zwei Denkblöcke", "<think>a</think> <think>b</think>{\"titel\": \"Zwei Blöcke\"}", titel("Zwei Blöcke")},
      {"Codezaun", "```json\n{\"titel\": \"Im Zaun\", \"prioritaet\": 3}\n```", titel("Im Zaun", Prioritaet::DREI)},
      {"Satz davor und danach", "Hier: {\"titel\": \"Mitten drin\"} fertig.", titel("Mitten drin")},
      {"leeres Objekt entscheidet", "{\"titel\": \"\"}\nTitel: Steuer Ordner", std::nullopt},
      {"leeres Objekt", "{}", std::nullopt},
      {"Titel als Zahl", "{\"titel\": 5}", std::nullopt},
      {"erstes Titelfeld leer", "{\"titel\": \" \", \"title\": \"Voll\"}", std::nullopt},
      {"title vor titel", "{\"title\": \"Erster\", \"titel\": \"Zweiter\"}", titel("Erster")},
      {"Grossschreibung", "{\"TITLE\": \"Gross\", \"Priorität\": 2}", titel("Gross", Prioritaet::ZWEI)},
      {"doppelter Schlüssel", "{\"prio\": 1, \"titel\": \"A\", \"prio\": 3}", titel("A", Prioritaet::DREI)},
      {"Klammer im Text", "{\"titel\": \"Mit } Klammer\"}", titel("Mit } Klammer")},
      {"verschachtelt", "{\"x\": {\"titel\": \"innen\"}, \"titel\": \"Aussen\"}", titel("Aussen")},
      {"NaN als Wert", "{\"titel\": \"Nan\", \"prio\": NaN}", titel("Nan")},
      {"Streuklammer davor", "Das {Wort} ist {\"titel\": \"Weg\"}", std::nullopt},
      {"abgeschnitten", "{\"titel\": \"Abgeschn", std::nullopt},
      {"abgeschnitten mit Titelzeile", "{\"titel\": \"Abg\nTitel: Gerettet", titel("Gerettet")},
      {"erste Klammer im Feld", "[1, {\"titel\": \"X\"}]", titel("X")},
      {"Zeilen", "Titel: Steuer Ordner\nPriorität: hoch", titel("Steuer Ordner", Prioritaet::EINS)},
      {"Zeilen umgekehrt", "Priorität: hoch\r\nTitel: Steuer Ordner", titel("Steuer Ordner", Prioritaet::EINS)},
      {"TITEL mit Leerzeichen", "  TITEL : Gross Geschrieben\nmehr", titel("Gross Geschrieben")},
      {"Titelvorschlag", "Titelvorschlag: Vorschlag hier\nnoch was", titel("Vorschlag hier")},
      {"Title ist keine Titelzeile", "Title: Englisch", titel("Title: Englisch")},
      {"leere Titelzeile", "Titel:\nzweite", titel("")},
      {"spätere leere Titelzeile", "Titel: Voll\nTitel:", titel("")},
      {"Prio danach unlesbar", "Titel: A\nPrio: 2\nPrio: bald", titel("A")},
      {"nur Prio", "Prio: 1", titel("Prio: 1")},
      {"Trennzeichen FS", "Titel: A\x1cPrio: 3", titel("A", Prioritaet::DREI)},
      {"80 Zeichen", "\n" + lang80 + "\n\n", titel(lang80)},
      {"81 Zeichen", lang80 + "b", std::nullopt},
      {"80 Zeichen mehrbytig", std::string(40, 'a') + [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "ä";
         return s;
       }(), titel(std::string(40, 'a') + [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "ä";
         return s;
       }())},
      {"zwei Zeilen", "eins\nzwei", std::nullopt},
      {"eine Zeile mit Klammer", "Notiz }", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(inhalt_auswerten(f.antwort), f.erwartet) << f.was;
}

TEST(InhaltAuswerten, ObjectPriorityValues) {
  const std::vector<std::pair<std::string, P>> faelle = {
      {"true", std::nullopt},  {"false", std::nullopt}, {"1", Prioritaet::EINS}, {"2", Prioritaet::ZWEI},
      {"2.0", Prioritaet::ZWEI}, {"2e0", Prioritaet::ZWEI}, {"\"2\"", Prioritaet::ZWEI}, {"2.5", std::nullopt},
      {"0", std::nullopt},     {"4", std::nullopt},     {"-1", std::nullopt},     {"NaN", std::nullopt},
      {"-Infinity", std::nullopt}, {"1e400", std::nullopt}, {"18446744073709551617", std::nullopt},
      {"\"dringend\"", std::nullopt}, {"null", std::nullopt}, {"[1]", std::nullopt}, {"{\"a\": 1}", std::nullopt},
  };
  for (const auto& [wert, prio] : faelle) {
    const auto a = inhalt_auswerten("{\"titel\": \"Steuer\", \"prioritaet\": " + wert + "}");
    ASSERT_TRUE(a.has_value()) << wert;
    EXPECT_EQ(a->prioritaet, prio) << wert;
  }
}

TEST(InhaltAuswerten, DeepNestingIsNoTitleNotACrash) {
  const std::string tief = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(inhalt_auswerten("{\"x\": " + tief + ", \"titel\": \"Tief\"}"), std::nullopt);
}

TEST(DenkenEntfernen, Table) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"<think>a</think>Rest", "Rest"},
      {"vor<think>a</think> mitte <think>b</think> nach ", "vor mitte  nach"},
      {"ohne </think> Anfang", "ohne </think> Anfang"},
      {"<THINK>gross</THINK>", "<THINK>gross</THINK>"},
      {"Text <think>offen", "Text"},
      {"<think><think>x</think>y", "y"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(denken_entfernen(ein), aus) << ein;
}

TEST(PrioAusText, Table) {
  const std::vector<std::pair<std::string, P>> faelle = {
      {"3 oder 1", Prioritaet::EINS}, {"keins", Prioritaet::EINS}, {" HOCH ", Prioritaet::EINS},
      {"normal", Prioritaet::ZWEI},   {"Mittel", Prioritaet::ZWEI}, {"niedrig", Prioritaet::DREI},
      {"drei", Prioritaet::DREI},     {"", std::nullopt},           {"dringend", std::nullopt},
  };
  for (const auto& [t, p] : faelle) EXPECT_EQ(prio_aus_text(t), p) << t;
}

TEST(NotfallVorschlag, RuleTitleAndSpokenPriority) {
  EXPECT_EQ(notfall_vorschlag(""), (TitelVorschlag{titel::notfall(""), Prioritaet::ZWEI}));
  const std::string gesagt = "Steuererklärung abgeben Priorität eins";
  EXPECT_EQ(notfall_vorschlag(gesagt), (TitelVorschlag{titel::notfall(gesagt), Prioritaet::EINS}));
  OhneKi ohne;
  EXPECT_EQ(ohne.name(), "ohne-ki");
  EXPECT_EQ(ohne.vorschlagen(gesagt), notfall_vorschlag(gesagt));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::titelgeber
