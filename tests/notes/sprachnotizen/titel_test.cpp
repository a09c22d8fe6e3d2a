#include "notes/sprachnotizen/titel.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::titel {
namespace {

TEST(NotizTitel, Kuerzen) {
  const std::pair<std::string, std::string> faelle[] = {
      {"", "Notiz"},
      {" \t\u00a0", "Notiz"},
      {"---", "Notiz"},
      {"Titel:", "Notiz"},
      {"\n\n**Steuer**\nMehr", "Steuer"},
      {"## Titel: Einkauf am Samstag", "Einkauf am Samstag"},
      {"Notiz: Milch kaufen", "Milch kaufen"},
      {"TITEL : Milch", "Milch"},
      {"\u201ETitel: Steuer\u201C", "Titel Steuer"},
      {"Einkaufsliste für das Wochenende mit den Kindern", "Einkaufsliste für das Wochenende"},
      {"und oder und oder und oder", "und"},
      {"Anruf bei Oma wegen dem", "Anruf bei Oma wegen dem"},
      {"«Steuer-Ordner» 3.5 (neu)\r\nzweite Zeile", "Steuer-Ordner 3.5 neu"},
      {"Straße\u00a0\u00a0sperren", "Straße sperren"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(kuerzen(ein), aus) << ein;
}

TEST(NotizTitel, RuleTitle) {
  const std::pair<std::string, std::string> faelle[] = {
      {"Ich muss morgen unbedingt die Steuer machen.", "Steuer machen"},
      {"Äh, Prio eins: Zahnarzt anrufen", "Zahnarzt anrufen"},
      {"Hey Quorvel einkaufen gehen und dann den Müll rausbringen", "Einkaufen gehen und dann"},
      {"Steuer ist wichtig", "Steuer ist"},
      {"Steuer. Machen wir morgen", "Steuer Machen wir morgen"},
      {"Prio", "Notiz"},
      {"Prio \u2013 hoch Steuer", "Hoch Steuer"},
      {"Prioritaet hoch", "Notiz"},
      {"", "Notiz"},
      {"äh hmm also", "Notiz"},
      {"ßpiel machen", "SSpiel machen"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(notfall(ein), aus) << ein;
}

TEST(NotizTitel, SaidOutright) {
  const std::pair<std::string, std::optional<std::string>> faelle[] = {
      {"Titel soll Steuer Ordner sortieren heißen", "Steuer Ordner sortieren"},
      {"Titel: Steuer Ordner", "Steuer Ordner"},
      {"mit dem Titel Steuer Ordner", "Steuer Ordner"},
      {"Den Titel Steuer Ordner", "Steuer Ordner"},
      {"Der Titel lautet Einkauf. Dann noch Milch.", "Einkauf"},
      {"Titel wäre Garten, und dann", "Garten"},
      {"Titel soll jetzt Steuer sein", "Steuer"},
      {"Titel soll Einkaufsliste für das Wochenende mit den Kindern heißen", "Einkaufsliste für das Wochenende"},
      {"Titel bitte Steuer", std::nullopt},
      {"Titel : Steuer", std::nullopt},
      {"mit dem Titel", std::nullopt},
      {"Titel Steuer und später Titel: Garten", "Garten"},
      {"\u201ETitel\u201C soll Straße heißen", "Straße"},
      {"Titels soll Garten heißen", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(ausdruecklich(ein), aus) << ein;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::titel
