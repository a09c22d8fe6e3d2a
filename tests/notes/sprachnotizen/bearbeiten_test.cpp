#include "notes/sprachnotizen/bearbeiten.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::bearbeiten {
namespace {

using typen::Prioritaet;
using typen::Quelle;
using typen::Status;

Notiz notiz(const std::string& titel, const std::string& erstellt = "2026-11-12T21:30:00+01:00",
            Status status = Status::OFFEN) {
  return Notiz{titel + ".md", titel, Prioritaet::ZWEI, status, Quelle::SPRACHE, erstellt, ""};
}

const std::vector<Notiz> VIER{notiz("Einkaufsliste"), notiz("Kundenzeiten"), notiz("Kanalreinigung"),
                              notiz("Daily Quests")};

std::optional<Ergebnis> dazu(const std::string& titel, const std::string& text) {
  return Treffer{titel + ".md", titel, Ergaenzen{text}};
}
std::optional<Ergebnis> neuer_titel(const std::string& titel, const std::string& neu) {
  return Treffer{titel + ".md", titel, Umbenennen{neu}};
}
std::optional<Ergebnis> kein(const std::string& gesagt) { return KeinZiel{gesagt}; }

TEST(NotizBearbeiten, Splitting) {
  EXPECT_EQ(zerlegen("Einkauf, Milch"), (std::vector<Wort>{{0, 8, "einkauf", true}, {9, 14, "milch", false}}));
  EXPECT_EQ(zerlegen("Einkauf – Milch"), (std::vector<Wort>{{0, 7, "einkauf", true}, {10, 15, "milch", false}}));
  EXPECT_EQ(zerlegen("– Milch"), (std::vector<Wort>{{2, 7, "milch", false}}));
  EXPECT_EQ(zerlegen("Straße"), (std::vector<Wort>{{0, 6, "strasse", false}}));
}

TEST(NotizBearbeiten, Append) {
  const std::pair<std::string, std::optional<Ergebnis>> faelle[] = {
      {"ergänze Einkaufsliste: Milch und Brot", dazu("Einkaufsliste", "Milch und Brot")},
      {"ergänze Kundenzeiten: auch Fahrzeit aufschreiben.", dazu("Kundenzeiten", "Auch Fahrzeit aufschreiben.")},
      {"ok also bitte ergänze Einkaufsliste: Milch", dazu("Einkaufsliste", "Milch")},
      {"ok also bitte ich ergänze Einkaufsliste: Milch", std::nullopt},
      {"Ich möchte die Einkaufsliste ergänzen", std::nullopt},
      {"zur Notiz Kundenzeiten: auch Fahrzeit aufschreiben", dazu("Kundenzeiten", "Auch Fahrzeit aufschreiben")},
      {"bei der Notiz Kundenzeiten: Pausen", dazu("Kundenzeiten", "Pausen")},
      {"zu der alten Notiz Kundenzeiten: Pausen", std::nullopt},
      {"ergänze Einkaufsliste Milch dazu", dazu("Einkaufsliste", "Milch")},
      {"bearbeite Einkaufsliste Milch dazu", std::nullopt},
      {"bearbeite Einkaufsliste und zwar Milch dazu", dazu("Einkaufsliste", "Milch")},
      {"bearbeite Einkaufsliste noch Milch", dazu("Einkaufsliste", "Milch")},
      {"füge zu Daily Quests noch Rechenrätsel hinzu", dazu("Daily Quests", "Rechenrätsel")},
      {"ergänze Wunschliste: Milch", kein("Wunschliste")},
      {"bearbeite Wunschliste: Milch", std::nullopt},
      {"ergänze Einkaufsliste", kein("Einkaufsliste")},
      {"ergänze Einkaufsliste: und", dazu("Einkaufsliste", "Und")},
      {"ergänze Einkaufsliste: Eintrag", std::nullopt},
      {"ergänze (Wunschliste): Milch", kein("(Wunschliste")},
      {"füge Milch zur Einkaufsliste hinzu", dazu("Einkaufsliste", "Milch")},
      {"füge Milch und Eier zur Einkaufsliste hinzu", dazu("Einkaufsliste", "Milch und Eier")},
      {"füge Milch und Eier zum Wochenmarkt hinzu", kein("Wochenmarkt")},
      {"füge Milch hinzu", std::nullopt},
      {"füge Milch zur", kein("")},
      {"füge noch Milch zur Einkaufsliste hinzu", kein("Milch zur Einkaufsliste hinzu")},
      {"hänge an Einkaufsliste: Milch", dazu("Einkaufsliste", "Milch")},
      {"ergänze Einkaufsliste um Milch Eier Butter Käse Brot und Titel", dazu("Einkaufsliste", "Milch Eier Butter Käse Brot und Titel")},
      {"", std::nullopt},
      {"bitte", std::nullopt},
      {"Einkaufsliste Milch Eier", std::nullopt},
  };
  for (const auto& [text, erwartet] : faelle) EXPECT_EQ(erkennen(text, VIER), erwartet) << text;
}

TEST(NotizBearbeiten, Rename) {
  const std::pair<std::string, std::optional<Ergebnis>> faelle[] = {
      {"benenne Kanalreinigung um in Kanal aufräumen", neuer_titel("Kanalreinigung", "Kanal aufräumen")},
      {"Titel von Kanalreinigung soll Kanal aufräumen heißen", neuer_titel("Kanalreinigung", "Kanal aufräumen")},
      {"ändere den Titel von Kanalreinigung in Kanal aufräumen", neuer_titel("Kanalreinigung", "Kanal aufräumen")},
      {"benenne Kanalreinigung in Kanal aufräumen um", neuer_titel("Kanalreinigung", "Kanal aufräumen")},
      // A rename without a separator after the target names the words it heard.
      {"ergänze den Titel der Einkaufsliste: Wocheneinkauf", kein("Einkaufsliste: Wocheneinkauf")},
      {"ergänze den Titel der Einkaufsliste in Wocheneinkauf", neuer_titel("Einkaufsliste", "Wocheneinkauf")},
      {"benenne Kanalreinigung um", kein("Kanalreinigung")},
      {"benenne Kanalreinigung", kein("Kanalreinigung")},
      {"benenne Gartenhaus um in Geräteschuppen", kein("Gartenhaus um in Geräteschuppen")},
      {"benenne", kein("")},
      {"benenne Kanalreinigung um in »Kanal aufräumen!«", neuer_titel("Kanalreinigung", "Kanal aufräumen")},
      {"Titel von Gartenhaus soll Schuppen heißen", std::nullopt},
      {"ändere Einkauf", std::nullopt},
  };
  for (const auto& [text, erwartet] : faelle) EXPECT_EQ(erkennen(text, VIER), erwartet) << text;
}

TEST(NotizBearbeiten, TargetSearch) {
  std::vector<Notiz> n{notiz("Einkauf Montag", "2026-11-12T10:00:00+01:00"),
                       notiz("Einkauf Dienstag", "2026-11-13T10:00:00+01:00")};
  EXPECT_EQ(erkennen("ergänze Einkauf: Milch", n), kein("Einkauf"));
  n[1].status = Status::ERLEDIGT;
  EXPECT_EQ(erkennen("ergänze Einkauf: Milch", n), dazu("Einkauf Montag", "Milch"));
  // "die letzte Notiz" is the youngest open note; equal stamps take the later one.
  std::vector<Notiz> l{notiz("Alt", "2026-11-12T10:00:00+01:00"), notiz("Neu", "2026-11-13T10:00:00+01:00"),
                       notiz("Auch neu", "2026-11-13T10:00:00+01:00"),
                       notiz("Erledigt", "2026-11-14T10:00:00+01:00", Status::ERLEDIGT)};
  EXPECT_EQ(erkennen("ergänze die letzte Notiz: Milch", l), dazu("Auch neu", "Milch"));
  // "die Notiz" are fillers only: no target is left, the content is named.
  EXPECT_EQ(erkennen("ergänze die Notiz: Milch", l), kein("Milch"));
  // Written together: "Discord Bot" and "F Scan" find their hyphenated titles.
  const std::vector<Notiz> g{notiz("Discord-Bot Ideen"), notiz("F-Scan Ablauf"), notiz("Einkaufsliste"),
                             notiz("Packliste")};
  EXPECT_EQ(erkennen("ergänze Discord Bot: Befehle", g), dazu("Discord-Bot Ideen", "Befehle"));
  EXPECT_EQ(erkennen("ergänze F Scan: Kalibrieren", g), dazu("F-Scan Ablauf", "Kalibrieren"));
  EXPECT_EQ(erkennen("ergänze Liste: Milch", g), kein("Liste"));
  Notiz kaputt = notiz("Kaputt");
  kaputt.lesbar = false;
  EXPECT_EQ(erkennen("ergänze Kaputt: x", {kaputt}), kein("Kaputt"));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::bearbeiten
