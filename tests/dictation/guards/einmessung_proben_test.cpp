#include "dictation/guards/einmessung_proben.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "einstellungen_im_speicher.h"

namespace quorvel::einmessung {
namespace {

using testing::EinstellungenImSpeicher;

std::vector<float> fenster(std::size_t n, double spitze) {
  std::vector<float> s(n * 512, 0.0f);
  for (std::size_t i = 0; i < n; ++i) s[i * 512 + 3] = static_cast<float>(spitze);
  return s;
}

TEST(Sprechprobe, VerdictsInTheOrderOfTheirCauses) {
  const Sprechprobe ohne = bewerte_sprechprobe(fenster(94, 0.3), 16000, {.geraet_da = false, .geraet = "Mic"});
  EXPECT_EQ(ohne, probe_ohne_geraet("Mic"));
  EXPECT_EQ(bewerte_sprechprobe({}).urteil, U_STUMM);
  EXPECT_EQ(bewerte_sprechprobe({}).fenster, 0);
  std::vector<float> knapp = fenster(46, 0.3);
  EXPECT_EQ(bewerte_sprechprobe(knapp).urteil, U_PASST);
  knapp.pop_back();
  EXPECT_EQ(bewerte_sprechprobe(knapp).urteil, U_STUMM);
  SprechOptionen null_s;
  null_s.dauer_s = 0.0;
  EXPECT_EQ(bewerte_sprechprobe(fenster(1, 0.3), 16000, null_s).urteil, U_PASST);
  std::vector<float> nan = fenster(94, 0.3);
  nan[700] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(bewerte_sprechprobe(nan).urteil, U_STUMM);

  struct Fall {
    double spitze;
    const char* urteil;
  };
  for (const Fall& f : {Fall{0.0039, U_STUMM}, Fall{0.004, U_ZU_LEISE}, Fall{0.1, U_PASST}, Fall{0.7, U_PASST},
                        Fall{0.7001, U_ZU_LAUT}, Fall{0.96, U_ZU_LAUT}}) {
    const Sprechprobe p = bewerte_sprechprobe(fenster(94, f.spitze));
    EXPECT_EQ(p.urteil, f.urteil) << f.spitze;
    EXPECT_NEAR(p.spitze, f.spitze, 1e-7);
    EXPECT_EQ(p.schwelle == 0.0, p.urteil == std::string(U_STUMM)) << f.spitze;
  }
}

TEST(Sprechprobe, ThresholdKeysAndEntries) {
  struct Fall {
    double ruhe, spitze, schwelle;
  };
  for (const Fall& f : {Fall{0.01, 0.3, 0.0547723}, Fall{0.03, 0.2, 0.09}, Fall{0.05, 0.12, 0.06}, Fall{0.0, 0.2, 0.004},
                        Fall{0.0, 0.0, 0.004}, Fall{0.2, 0.9, 0.35}, Fall{-1.0, 0.2, 0.004}})
    EXPECT_NEAR(schwelle_aus_probe(f.ruhe, f.spitze), f.schwelle, 1e-6) << f.ruhe << " " << f.spitze;
  Sprechprobe p{U_PASST, 1.2, 0.0, 0.03, 90, ""};
  EXPECT_EQ(p.anteil(), 1.0);
  p.spitze = 0.42;
  EXPECT_EQ(p.anteil(), 0.42);
  EXPECT_EQ(p.rat(), "");
  EXPECT_EQ(p.schluessel(), "mikro.urteil.passt");
  p.urteil = "unbekannt";
  EXPECT_EQ(p.schluessel(), "");
  EXPECT_EQ(p.rat(), "");
  p.urteil = U_ZU_LEISE;
  EXPECT_EQ(p.rat(), "mikro.rat.naeher");

  const Json hand = probe_eintrag(p, "Mic", {.automatisch = false, .hand = 0.02, .jetzt = 5.0});
  EXPECT_EQ(hand["schwelle"], 0.02);
  EXPECT_EQ(hand["vorschlag"], 0.03);
  EXPECT_EQ(hand["abstand"], 0.0);
  EXPECT_EQ(hand["stufe"], 0);
  const Json autom = probe_eintrag(p, "Mic", {.automatisch = true, .hand = 0.02, .jetzt = 5.0});
  EXPECT_EQ(autom["schwelle"], 0.03);
  EXPECT_EQ(autom["hand"], 0.02);
  std::vector<std::string> felder;
  for (const auto& [k, _] : autom.items()) felder.push_back(k);
  EXPECT_EQ(felder, (std::vector<std::string>{"schwelle", "raum", "stimme", "abstand", "geraet", "stand", "fassung",
                                              "stufe", "vorschlag", "auto", "hand", "geprueft"}));

  EinstellungenImSpeicher cfg;
  Sprechprobe stumm;
  stumm.urteil = U_STUMM;
  EXPECT_FALSE(speichere_probe(cfg, "", &p));
  EXPECT_FALSE(speichere_probe(cfg, "Mic", &stumm));
  EXPECT_FALSE(speichere_probe(cfg, "Mic", nullptr));
  EXPECT_EQ(cfg.sets, 0);
  ASSERT_TRUE(speichere_probe(cfg, "Mic", &p, {.jetzt = 7.0}));
  EXPECT_EQ(schwelle_fuer(cfg, "mic"), 0.03);
  EXPECT_EQ(geprueft_fuer(cfg, "mic"), 7.0);
}

TEST(FuenfSchritte, TheNormalStepDecidesTheRoomAndQuietVoiceTheThreshold) {
  using V = std::vector<double>;
  const auto r = [](const V& ruhe, const V& normal, const V& leise) { return bewerte_fuenf_schritte(ruhe, normal, leise); };
  FuenfSchritteProbe leer;
  leer.urteil = U_STUMM;
  EXPECT_EQ(r({0.01}, {}, {0.05}), leer);
  const FuenfSchritteProbe nan = r({}, {0.3, std::numeric_limits<double>::quiet_NaN()}, {});
  EXPECT_EQ(nan.urteil, U_STUMM);
  EXPECT_EQ(nan.fenster, 2);
  const FuenfSchritteProbe leise = r({0.001}, V(10, 0.003), {0.002});
  EXPECT_EQ(leise.urteil, U_STUMM);
  EXPECT_EQ(leise.schwelle, 0.0);
  EXPECT_NEAR(leise.spitze, 0.003, 1e-12);
  EXPECT_EQ(leise.raum, 0.001);
  EXPECT_EQ(leise.leise, 0.002);

  struct Fall {
    V ruhe, normal, leise;
    double schwelle;
  };
  const V normal(20, 0.3);
  V mit_pausen(20, 0.3);
  for (int i = 0; i < 5; ++i) mit_pausen[i] = 0.01;
  const Fall faelle[] = {
      {{0.005}, normal, {0.08}, 0.02},   {{0.02}, normal, {0.05}, 0.025}, {{}, mit_pausen, {0.08}, 0.03},
      {{0.005}, normal, {}, 0.015},      {{0.2}, normal, {}, 0.35},       {{0.001}, normal, {0.002}, 0.004},
  };
  for (const Fall& f : faelle) {
    const FuenfSchritteProbe p = r(f.ruhe, f.normal, f.leise);
    EXPECT_EQ(p.urteil, U_PASST);
    EXPECT_NEAR(p.schwelle, f.schwelle, 1e-9) << (f.ruhe.empty() ? -1 : f.ruhe[0]);
  }
  // A quiet step louder than the normal one changes only the threshold.
  EXPECT_EQ(r({0.005}, normal, {0.9}).urteil, U_PASST);

  const FuenfSchritteProbe p = r({0.005}, normal, {0.08});
  const Json e = fuenf_schritte_eintrag(p, "Mic", {.jetzt = 1.0});
  EXPECT_EQ(std::prev(e.end()).key(), "leise_spitze");
  EXPECT_EQ(e["raum_probe"], 0.005);
  EinstellungenImSpeicher cfg;
  EXPECT_FALSE(speichere_fuenf_schritte(cfg, "Mic", &leise));
  EXPECT_FALSE(speichere_fuenf_schritte(cfg, " ", &p));
  EXPECT_EQ(cfg.sets, 0);
  ASSERT_TRUE(speichere_fuenf_schritte(cfg, "Mic", &p, {.jetzt = 1.0}));
  EXPECT_EQ(raum_probe_fuer(cfg, "Mic"), 0.005);
  EXPECT_EQ(leise_spitze_fuer(cfg, "Mic"), 0.08);
}

}  // namespace
}  // namespace quorvel::einmessung
