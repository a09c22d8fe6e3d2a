#include "sessions/steuerung/erk_lauf.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

using J = nlohmann::ordered_json;

TEST(SitzungErkLauf, RunStateOfACoreRecord) {
  struct Fall {
    J stand;
    const char* zustand;
  };
  const Fall faelle[] = {{{{"zustand", "laeuft"}}, "bereitet"},
                         {{{"zustand", "laeuft"}, {"abschnitte", nullptr}}, "bereitet"},
                         {{{"zustand", "laeuft"}, {"abschnitte", 3}}, "laeuft"},
                         {{{"zustand", "bereit"}}, "bereitet"},
                         {{{"zustand", "pause"}}, "pause"},
                         {{{"zustand", "fertig"}}, "fertig"},
                         {{{"zustand", "fehler"}}, "fehler"},
                         {{{"zustand", "abgebrochen"}}, ""},
                         {{{"zustand", 3}}, ""},
                         {J::object(), ""},
                         {J::array(), ""}};
  for (const auto& f : faelle) EXPECT_EQ(erk_zustand_aus(f.stand), f.zustand) << f.stand.dump();
}

TEST(SitzungErkLauf, WhatTheWindowShowsOfARecord) {
  auto a = erk_anzeige({{"anteil", 1.7}, {"rest_s", -3}, {"letzter_satz", {{"text", "  Guten\n\tTag  "}}},
                        {"wartet_auf_diktat", true}, {"fehler_stellen", 2.9}});
  EXPECT_EQ(a.anteil, 1.0);
  EXPECT_EQ(a.rest_s, 0.0);
  EXPECT_EQ(a.satz, "Guten Tag");
  EXPECT_TRUE(a.wartet);
  EXPECT_EQ(a.fehler_stellen, 2);
  a = erk_anzeige({{"anteil", "0.5"}, {"rest_s", nullptr}, {"letzter_satz", nullptr}, {"fehler_stellen", "x"}});
  EXPECT_EQ(a.anteil, 0.5);
  EXPECT_EQ(a.rest_s, -1.0);
  EXPECT_EQ(a.satz, "");
  EXPECT_FALSE(a.wartet);
  EXPECT_EQ(a.fehler_stellen, 0);
  a = erk_anzeige({{"anteil", -0.2}, {"rest_s", "abc"}});
  EXPECT_EQ(a.anteil, 0.0);
  EXPECT_EQ(a.rest_s, -1.0);
}

TEST(SitzungErkLauf, AGraphicsCardOnlyWhenTheDictationSaysSo) {
  struct Fall {
    const char* name;
    std::function<bool()> grafikkarte;
    bool soll;
  };
  const Fall faelle[] = {{"not lent", {}, false},
                         {"a card", [] { return true; }, true},
                         {"no card", [] { return false; }, false},
                         {"the question raises", []() -> bool { throw std::runtime_error("kaputt"); }, false}};
  for (const auto& f : faelle) {
    Diktatlage lage;
    lage.grafikkarte = f.grafikkarte;
    EXPECT_EQ(hat_gpu(lage), f.soll) << f.name;
  }
}

class SitzungErkFaktor : public testing::DataFolderTest {};

// The learnt factor of this kind of machine, else its start value; a tempo
// file that cannot be read is as if nothing was learnt.
TEST_F(SitzungErkFaktor, TheLearntFactorOfThisKindOfMachineElseItsStartValue) {
  const auto basis = work() / "sitzungen";
  std::filesystem::create_directories(basis);
  EXPECT_EQ(erk_faktor(basis, true), 0.06);
  EXPECT_EQ(erk_faktor(basis, false), 0.67);
  EXPECT_EQ(erk_faktor(work() / "fehlt", true), 0.06);
  testing::write_file(basis / "erkennung-tempo.json", R"({"gpu": {"faktor": 0.1}, "cpu": {"faktor": "x"}})");
  EXPECT_EQ(erk_faktor(basis, true), 0.1);
  EXPECT_EQ(erk_faktor(basis, false), 0.67);
  testing::write_file(basis / "erkennung-tempo.json", "{kein json");
  EXPECT_EQ(erk_faktor(basis, true), 0.06);
  std::filesystem::remove(basis / "erkennung-tempo.json");
  std::filesystem::create_directories(basis / "erkennung-tempo.json");
  EXPECT_EQ(erk_faktor(basis, false), 0.67);
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
