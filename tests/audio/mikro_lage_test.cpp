#include "audio/mikro_lage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "audio/mikro_mass.h"

namespace quorvel::mikro_lage {
namespace {

TEST(MikroLage, TheFirstHoldingRuleDecides) {
  struct Fall {
    const char* was;
    std::function<void(Fakten&)> setze;
    Lage lage;
  };
  const auto opt = [](const char* s) { return std::optional<std::string>(s); };
  const std::vector<Fall> faelle = {
      {"defaults", [](Fakten&) {}, {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"no device beats a blocked access",
       [](Fakten& f) {
         f.geraete = 0;
         f.zugriff = "gesperrt";
       },
       {"kein_mikrofon", "schlimm", opt("windows_ton"), 0, opt("T-100")}},
      {"negative count", [](Fakten& f) { f.geraete = -1; }, {"kein_mikrofon", "schlimm", opt("windows_ton"), 0, opt("T-100")}},
      {"blocked", [](Fakten& f) { f.zugriff = "gesperrt"; }, {"gesperrt", "schlimm", opt("windows_datenschutz"), 0, opt("T-101")}},
      {"unknown access is no fault", [](Fakten& f) { f.zugriff = "unbekannt"; }, {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"missing beats a Windows mute",
       [](Fakten& f) {
         f.gewaehlt_da = false;
         f.windows_stumm = true;
       },
       {"fehlt", "schlimm", opt("standard_nehmen"), 0, opt("T-102")}},
      {"open failed", [](Fakten& f) { f.oeffnen_fehler = "x"; }, {"oeffnen", "schlimm", opt("anderer_weg"), 0, opt("T-103")}},
      {"muted", [](Fakten& f) { f.windows_stumm = true; }, {"windows_stumm", "schlimm", opt("windows_ton"), 0, opt("T-105")}},
      {"not muted", [](Fakten& f) { f.windows_stumm = false; }, {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"level 0.005", [](Fakten& f) { f.windows_pegel = 0.005; },
       {"windows_pegel_null", "schlimm", opt("windows_ton"), 0, opt("T-106")}},
      {"level 0.0051", [](Fakten& f) { f.windows_pegel = 0.0051; }, {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"zeros on an open stream",
       [](Fakten& f) {
         f.strom_offen = true;
         f.nullen_s = 1.5;
       },
       {"nur_nullen", "schlimm", opt("windows_ton"), 0, opt("T-104")}},
      {"zeros without a stream", [](Fakten& f) { f.nullen_s = 10; }, {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"clipping at gain 10 beats a quiet voice",
       [](Fakten& f) {
         f.laut_s = 0.3;
         f.lautstaerke_db = 10;
         f.stimme_pegel = 0.02;
       },
       {"zu_laut", "acht", opt("lautstaerke"), 4, opt("T-108")}},
      {"clipping at gain 4",
       [](Fakten& f) {
         f.laut_s = 0.3;
         f.lautstaerke_db = 4;
       },
       {"zu_laut", "acht", opt("lautstaerke"), 0, opt("T-108")}},
      {"clipping raw", [](Fakten& f) { f.laut_s = 0.3; }, {"zu_laut", "acht", opt("windows_ton"), 0, opt("T-108")}},
      {"clipping 0.29 s", [](Fakten& f) { f.laut_s = 0.29; }, {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"quiet voice", [](Fakten& f) { f.stimme_pegel = 0.02; }, {"zu_leise", "acht", opt("lautstaerke"), 16, std::nullopt}},
      {"quiet voice at full gain",
       [](Fakten& f) {
         f.stimme_pegel = 0.02;
         f.lautstaerke_db = 30;
       },
       {"zu_leise", "acht", opt("fluestermodus"), 0, std::nullopt}},
      {"quiet voice in whisper mode",
       [](Fakten& f) {
         f.stimme_pegel = 0.02;
         f.fluestern = true;
         f.stimme = true;
       },
       {"hoert", "ok", std::nullopt, 0, std::nullopt}},
      {"exactly -30 dB is not too quiet", [](Fakten& f) { f.stimme_pegel = mikro_mass::amplitude(-30.0); },
       {"bereit", "ruhe", std::nullopt, 0, std::nullopt}},
      {"below the floor counts as -70 dB", [](Fakten& f) { f.stimme_pegel = 0.0001; },
       {"zu_leise", "acht", opt("lautstaerke"), 30, std::nullopt}},
      {"voice and noise",
       [](Fakten& f) {
         f.stimme = true;
         f.geraeusch = true;
       },
       {"hoert", "ok", std::nullopt, 0, std::nullopt}},
      {"noise", [](Fakten& f) { f.geraeusch = true; }, {"geraeusch", "ruhe", std::nullopt, 0, std::nullopt}},
  };
  for (const Fall& fall : faelle) {
    Fakten f;
    fall.setze(f);
    const Lage l = lage(f);
    EXPECT_EQ(l, fall.lage) << fall.was << ": " << l.zustand << " " << l.wert;
    EXPECT_EQ(l.fehler(), l.ton == std::string("schlimm")) << fall.was;
  }
}

TEST(MikroLage, FaultsAreExactlyTheFirstSevenStates) {
  for (std::size_t i = 0; i < RANGFOLGE.size(); ++i) {
    Lage l;
    l.zustand = std::string(RANGFOLGE[i]);
    l.ton = i < 7 ? TON_SCHLIMM : TON_RUHE;
    EXPECT_EQ(l.fehler(), i < 7) << RANGFOLGE[i];
  }
  EXPECT_FALSE(code_von(ZU_LEISE));
  EXPECT_FALSE(code_von(BEREIT));
  Lage a = lage(Fakten{});
  Lage b = a;
  b.wert = 1;
  EXPECT_NE(a, b);
}

TEST(MikroLage, RecommendedGainRoundsUpInTwoDecibelSteps) {
  struct Fall {
    std::optional<double> stimme_db;
    int jetzt;
    int neu;
  };
  const Fall faelle[] = {{-36, 0, 18},     {-36.4, 0, 18}, {-36.6, 0, 20}, {mikro_mass::db(0.02), 0, 16},
                         {-30.5, 0, 12},   {-19, 0, 2},    {-18.5, 0, 0},  {-48, 0, 30},
                         {-40, 12, 30},    {-10, 4, 0},    {std::nullopt, 7, 7},
                         {std::numeric_limits<double>::quiet_NaN(), 7, 7}};
  for (const Fall& f : faelle)
    EXPECT_EQ(empfohlene_lautstaerke(f.stimme_db, f.jetzt), f.neu) << f.stimme_db.value_or(-999) << " " << f.jetzt;
}

}  // namespace
}  // namespace quorvel::mikro_lage
