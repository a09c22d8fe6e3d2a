#include "notes/sprachnotizen/befehle.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::befehle {
namespace {

using typen::Quelle;
using typen::Status;
constexpr auto EINS = Prioritaet::EINS;
constexpr auto ZWEI = Prioritaet::ZWEI;
constexpr auto DREI = Prioritaet::DREI;

Notiz notiz(const std::string& id, const std::string& titel, const std::string& text = "",
            Status status = Status::OFFEN) {
  return Notiz{id, titel, ZWEI, status, Quelle::SPRACHE, "2026-11-12T21:30:00+01:00", text};
}

TEST(NotizBefehle, Normalising) {
  EXPECT_EQ(norm("Müller-Lüdenscheidt,"), "muellerluedenscheidt");
  EXPECT_EQ(norm("STRAẞE"), "strasse");
  EXPECT_EQ(norm("Café"), "café");
  EXPECT_EQ(norm("u\u0308ber"), "uber");  // a combining diaeresis is dropped, not resolved
  EXPECT_EQ(norm("–"), "");
  EXPECT_EQ(woerter("Prio\u00a0eins – jetzt"), (std::vector<std::string>{"prio", "eins", "jetzt"}));
}

TEST(NotizBefehle, Recognition) {
  struct Fall {
    std::string text;
    bool drei_hoechste;
    std::optional<Sprachbefehl> erwartet;
  };
  const auto prio = [](Prioritaet p, std::vector<std::string> z) { return Sprachbefehl{Handlung::Prio(p), z}; };
  const Fall faelle[] = {
      {"Steuerberater auf Priorität eins", false, prio(EINS, {"steuerberater"})},
      {"Steuerberater auf Priorität eins", true, prio(DREI, {"steuerberater"})},
      {"Steuerberater auf Priorität drei", true, prio(EINS, {"steuerberater"})},
      {"Priorität hoch für Steuer", true, prio(EINS, {"steuer"})},
      {"mittlere Priorität für Steuer", false, prio(ZWEI, {"steuer"})},
      {"Stufe zwei für Müller-Lüdenscheidt", false, prio(ZWEI, {"muellerluedenscheidt"})},
      {"lösche Winterreifen", false, Sprachbefehl{LOESCHEN, {"winterreifen"}}},
      {"Winterreifen entfernen", false, Sprachbefehl{LOESCHEN, {"winterreifen"}}},
      {"Angebot Müller ist erledigt", false, Sprachbefehl{ERLEDIGT, {"angebot", "mueller"}}},
      {"Hake die Steuer ab", false, Sprachbefehl{ERLEDIGT, {"steuer"}}},
      {"Steuer ist fertig.", false, Sprachbefehl{ERLEDIGT, {"steuer"}}},
      {"Zahnarzt von Priorität drei auf Priorität eins", false, std::nullopt},
      {"Setze eine Notiz Zahnarzt auf Priorität eins", false, prio(EINS, {"zahnarzt"})},
      {"Zahnarzt auf Prio ein", false, prio(EINS, {"zahnarzt"})},
      {"Prio Steuer Prio ein", false, std::nullopt},
      {"Einkauf 2 Prio eins", false, std::nullopt},
      {"Lösche die Priorität von Steuer", false, std::nullopt},
      {"Lösche Steuer auf Priorität eins", false, prio(EINS, {"loesche", "steuer"})},
      {"Lösche Steuer erledigt", false, Sprachbefehl{LOESCHEN, {"steuer", "erledigt"}}},
      {"bitte lösche das", false, std::nullopt},
      {"Erledigen Steuer", false, std::nullopt},
      {"Steuer done", false, std::nullopt},
      {"lösche", false, std::nullopt},
      {"", false, std::nullopt},
      {"?! …", false, std::nullopt},
      {"Die Steuererklärung für das Jahr 2025 bitte jetzt auf Priorität eins setzen", false,
       prio(EINS, {"steuererklaerung", "jahr", "2025"})},
      {"Die Steuererklärung für das Jahr 2025 bitte jetzt auf Priorität eins setzen ok", false, std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(erkennen_mit(f.text, f.drei_hoechste), f.erwartet) << f.text;
  EXPECT_EQ(erkennen("Prio 1 Steuer"), prio(EINS, {"steuer"}));
}

TEST(NotizBefehle, WordFit) {
  const std::tuple<const char*, const char*, bool> faelle[] = {
      {"stufe", "stufen", true}, {"bank", "banken", true}, {"aut", "auto", false},  {"mueller", "muller", true},
      {"meier", "maier", true},  {"haus", "maus", false},  {"reifen", "riefen", false},
  };
  for (auto [a, b, ja] : faelle) EXPECT_EQ(passt(a, b), ja) << a << " " << b;
}

TEST(NotizBefehle, MatchScore) {
  EXPECT_EQ(treffer({"angebot", "mueller"}, notiz("a.md", "Angebot Müller GmbH")), 1.0);
  EXPECT_DOUBLE_EQ(treffer({"angebot", "mueller"}, notiz("a.md", "Angebot", "Für Herrn Müller.")), 0.8);
  EXPECT_EQ(treffer({"zahnarzt", "termin"}, notiz("a.md", "Zahnarzt")), 0.5);
  EXPECT_DOUBLE_EQ(treffer({"steuerberater"}, notiz("a.md", "Anrufe", "den Steuerberater anrufen")), 0.6);
  std::string lang;
  for (int i = 0; i < 40; ++i) lang += "wort ";
  EXPECT_EQ(treffer({"steuerberater"}, notiz("a.md", "Anrufe", lang + "Steuerberater")), 0.0);
}

TEST(NotizBefehle, UniqueTarget) {
  const Sprachbefehl steuer_prio{Handlung::Prio(EINS), {"steuer"}};
  EXPECT_EQ(ziel_finden({notiz("a.md", "Steuer"), notiz("b.md", "Steuer 2024")}, steuer_prio), std::nullopt);
  const std::vector<Notiz> mit_erledigt{notiz("a.md", "Steuer"), notiz("b.md", "Steuer", "", Status::ERLEDIGT)};
  EXPECT_EQ(ziel_finden(mit_erledigt, steuer_prio), "a.md");
  EXPECT_EQ(ziel_finden(mit_erledigt, Sprachbefehl{ERLEDIGT, {"steuer"}}), "a.md");
  EXPECT_EQ(ziel_finden(mit_erledigt, Sprachbefehl{LOESCHEN, {"steuer"}}), std::nullopt);
  // Scores 0.8, 0.8, 1.0 and 1.0, 0.8, 0.8.
  const Sprachbefehl am{ERLEDIGT, {"angebot", "mueller"}};
  const Notiz acht1 = notiz("x.md", "Angebot", "Müller");
  const Notiz acht2 = notiz("y.md", "Angebot", "Müller");
  const Notiz voll = notiz("z.md", "Angebot Müller");
  EXPECT_EQ(ziel_finden({acht1, acht2, voll}, am), "z.md");
  EXPECT_EQ(ziel_finden({voll, acht1, acht2}, am), "z.md");
  Notiz kaputt = notiz("k.md", "Steuer");
  kaputt.lesbar = false;
  EXPECT_EQ(ziel_finden({kaputt}, Sprachbefehl{LOESCHEN, {"steuer"}}), std::nullopt);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::befehle
