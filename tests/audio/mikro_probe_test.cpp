#include "audio/mikro_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "audio/mikro_mass.h"

namespace quorvel::mikro_probe {
namespace {

std::vector<float> konstant(std::size_t n, double pegel) { return std::vector<float>(n, static_cast<float>(pegel)); }

// Feeds 320-sample blocks of `laut(t)` until the step changes; the seconds fed.
double bis_zum_schritt(Probe& p, const std::function<bool(double)>& laut) {
  const int schritt = p.schritt();
  EXPECT_TRUE(p.start());
  double t = 0.0;
  while (p.schritt() == schritt) {
    p.block(konstant(320, laut(t) ? 0.3 : 0.0));
    t += 0.02;
  }
  return t;
}

TEST(MikroProbe, AFreshTestAndTheRestStep) {
  Probe p;
  EXPECT_EQ(p.schritt(), RUHE);
  EXPECT_EQ(p.phase(), ANGABE);
  EXPECT_FALSE(p.fertig());
  EXPECT_FALSE(p.misst());
  EXPECT_EQ(p.lauf(), 0.0);
  EXPECT_EQ(p.fortschritt(), 0.0);
  p.block(konstant(1000, 0.1));
  EXPECT_EQ(p.gehoert_s(), 0.0);  // not listening before the click
  EXPECT_TRUE(p.start());
  EXPECT_FALSE(p.start());
  for (int i = 0; i < 95; ++i) p.block(konstant(500, 0.001));
  EXPECT_DOUBLE_EQ(p.gehoert_s(), 47500.0 / 16000);
  p.block(konstant(1000, 0.001));
  EXPECT_EQ(p.schritt(), NORMAL);
  EXPECT_EQ(p.phase(), ANGABE);
  EXPECT_EQ(p.ton(RUHE).size(), 48000u - 4800u);
  EXPECT_DOUBLE_EQ(p.fortschritt(), 0.25);
}

TEST(MikroProbe, ASpeakingStepEndsOnceTheSentenceWasSaid) {
  struct Fall {
    const char* was;
    std::function<bool(double)> laut;
    double ende_s;
  };
  const std::vector<Fall> faelle = {
      {"voice for 1 s", [](double t) { return t < 1.0; }, 2.5},
      {"voice for 2 s", [](double t) { return t < 2.0; }, 3.2},
      {"silence", [](double) { return false; }, 7.0},
      {"voice again at 1.8 s", [](double t) { return t < 1.0 || (t >= 1.8 && t < 2.0); }, 3.2},
  };
  for (const Fall& f : faelle) {
    Probe p;
    bis_zum_schritt(p, [](double) { return false; });
    EXPECT_NEAR(bis_zum_schritt(p, f.laut), f.ende_s, 1e-9) << f.was;
  }
}

TEST(MikroProbe, VoiceThresholdHeadCutAndGain) {
  for (const auto& [ein, aus] : std::vector<std::pair<double, int>>{{45, 30}, {-3, 0}, {12.7, 12}}) {
    Probe p;
    p.setze_lautstaerke(ein);
    EXPECT_EQ(p.neu_db(), aus) << ein;
  }

  // A rest peak of 0.002 makes 0.008 the voice limit: 0.0079 never ends early.
  for (const auto& [pegel, ende] : std::vector<std::pair<double, double>>{{0.0079, 7.0}, {0.008, 2.5}}) {
    Probe p;
    p.start();
    p.block(konstant(48000, 0.002));
    double t = 0.0;
    p.start();
    while (p.schritt() == NORMAL) {
      p.block(konstant(320, t < 1.0 ? pegel : 0.0));
      t += 0.02;
    }
    EXPECT_NEAR(t, ende, 1e-9) << pegel;
  }

  Probe kurz(16000, 0, false, {{RUHE, 1.0}});
  kurz.start();
  kurz.block(konstant(12800, 0.001));
  kurz.block(konstant(3200, 0.001));
  EXPECT_EQ(kurz.ton(RUHE).size(), 16000u - 4800u);
  Probe null(16000, 0, false, {{RUHE, 0.0}});
  null.start();
  null.block(konstant(5, 0.001));
  EXPECT_EQ(null.schritt(), NORMAL);
  EXPECT_EQ(null.ton(RUHE).size(), 1u);
}

TEST(MikroProbe, AWholeRunAndItsResult) {
  Probe p(16000, 0);
  bis_zum_schritt(p, [](double) { return false; });
  // The normal voice at 0.05 (-26 dB).
  p.start();
  for (int i = 0; i < 160; ++i) p.block(konstant(320, i < 100 ? 0.05 : 0.0));
  EXPECT_EQ(p.schritt(), LEISE);
  EXPECT_NEAR(*p.stimme_db(), -26.02, 0.01);
  bis_zum_schritt(p, [](double t) { return t < 1.0; });
  const std::optional<int> neu = p.empfehlung();
  ASSERT_TRUE(neu);
  EXPECT_EQ(*neu, 12);
  p.setze_lautstaerke(*neu);
  EXPECT_EQ(p.empfehlung(), neu);
  EXPECT_EQ(p.ergebnis(), nullptr);
  bis_zum_schritt(p, [](double) { return false; });  // a silent check
  ASSERT_TRUE(p.fertig());
  EXPECT_EQ(p.fortschritt(), 1.0);
  const auto e = p.ergebnis();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(p.ergebnis(), e);
  EXPECT_EQ(e->urteil, PERFEKT);
  EXPECT_TRUE(e->geaendert());
  EXPECT_NEAR(e->stimme_db, -14.02, 0.01);
  EXPECT_FALSE(p.start());

  Probe leer;
  bis_zum_schritt(leer, [](double) { return false; });
  EXPECT_EQ(leer.stimme_db(), std::nullopt);
  EXPECT_EQ(leer.empfehlung(), std::nullopt);
  leer.beenden();
  ASSERT_NE(leer.ergebnis(), nullptr);
  EXPECT_EQ(leer.ergebnis()->urteil, STUMM);
  Probe weg;
  weg.abbrechen();
  EXPECT_TRUE(weg.fertig());
  EXPECT_EQ(weg.ergebnis(), nullptr);
}

TEST(MikroProbe, RecommendedGainAndSpeechPeak) {
  struct Fall {
    std::optional<double> stimme;
    int jetzt, neu;
  };
  const Fall faelle[] = {{-14.0, 10, 10}, {-16.0, 10, 10}, {-16.5, 10, 12}, {-17.5, 10, 14},
                         {-11.5, 10, 8},  {-30.0, 20, 30}, {-5.0, 3, 0},    {std::nullopt, 7, 7},
                         {std::numeric_limits<double>::quiet_NaN(), 7, 7}};
  for (const Fall& f : faelle) EXPECT_EQ(einstell_lautstaerke(f.stimme, f.jetzt), f.neu) << f.stimme.value_or(-999);
  EXPECT_EQ(ZIEL_DB, -14.0);
  EXPECT_EQ(sprachspitze(konstant(511, 0.5), 16000, 0.0), 0.0);
  EXPECT_EQ(sprachspitze(konstant(5120, 0.003), 16000, 0.0), 0.0);
  EXPECT_EQ(sprachspitze(konstant(5120, 0.05), 16000, 0.03), 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(sprachspitze(konstant(5120, 0.05), 16000, 0.02)), 0.05f);
}

TEST(MikroProbe, TheVerdictRows) {
  const std::vector<float> ruhe = konstant(16000, 0.0001);
  const auto stimme = [](double db) { return konstant(32000, mikro_mass::amplitude(db)); };
  struct Fall {
    const char* was;
    double jetzt_db;
    int neu;
    bool fluestern;
    std::vector<float> leise;
    const char* urteil;
    std::string handlung;
    int wert;
  };
  const std::vector<Fall> faelle = {
      {"+1 dB at gain 6", 1.0, 6, false, {}, ZU_LAUT, "lautstaerke", 0},
      {"+1 dB at gain 0", 1.0, 0, false, {}, ZU_LAUT, "windows_ton", 0},
      {"-35 dB at gain 30", -35.0, 30, false, {}, ZU_LEISE, "fluestermodus", 0},
      {"-35 dB at gain 12", -35.0, 12, false, {}, ZU_LEISE, "lautstaerke", 30},
      {"whispering not heard", -35.0, 12, true, {}, FLUESTERN_UNHOERBAR, "", 0},
      {"whispering heard", -35.0, 12, true, konstant(16000, 0.05), GUT, "", 0},
      {"-8 dB", -8.0, 3, false, {}, GUT, "", 0},
      {"-20 dB", -20.0, 3, false, {}, PERFEKT, "", 0},
  };
  for (const Fall& f : faelle) {
    std::vector<float> leise = f.leise;
    if (!leise.empty()) leise.insert(leise.end(), 16000, 0.0f);
    const Ergebnis e = bewerte(ruhe, stimme(-20.0), leise, stimme(f.jetzt_db), 16000, 3, f.neu, f.fluestern);
    EXPECT_EQ(e.urteil, f.urteil) << f.was;
    EXPECT_EQ(e.handlung, f.handlung) << f.was;
    EXPECT_EQ(e.wert, f.wert) << f.was;
    EXPECT_EQ(e.gut(), e.urteil == std::string(PERFEKT) || e.urteil == std::string(GUT));
  }
  const Ergebnis leer = bewerte(ruhe, {}, {}, {});
  EXPECT_EQ(leer.urteil, STUMM);
  EXPECT_EQ(leer.handlung, "windows_ton");
  EXPECT_EQ(leer.vorher_db, -70.0);
  EXPECT_EQ(leer.abstand_db, 0.0);
  EXPECT_FALSE(leer.geaendert());
  // No room noise measured: the normal step's quiet windows stand in.
  std::vector<float> mit_pausen = stimme(-20.0);
  for (std::size_t i = 0; i < 8000; ++i) mit_pausen[i] = 0.002f;
  EXPECT_NEAR(bewerte({}, mit_pausen, {}).rauschen_db, mikro_mass::db(0.002), 1e-4);
}

}  // namespace
}  // namespace quorvel::mikro_probe
