#include "dictation/guards/einmessung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "einstellungen_im_speicher.h"

namespace quorvel::einmessung {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Windows of 512 samples, each peaking at the given level.
std::vector<float> fenster(const std::vector<double>& spitzen) {
  std::vector<float> s(spitzen.size() * 512, 0.0f);
  for (std::size_t i = 0; i < spitzen.size(); ++i) s[i * 512 + 7] = static_cast<float>(spitzen[i]);
  return s;
}
std::vector<float> gleich(std::size_t windows, double spitze) { return fenster(std::vector<double>(windows, spitze)); }

TEST(Einmessung, WindowPeaksAndChannelZero) {
  EXPECT_TRUE(fensterspitzen(std::vector<float>(511, 0.1f), 16000).empty());
  EXPECT_EQ(fensterspitzen(std::vector<float>(1023, 0.1f), 16000).size(), 1u);
  EXPECT_EQ(fensterspitzen(std::vector<float>(1411, 0.1f), 44100).size(), 1u);
  EXPECT_EQ(fensterspitzen(std::vector<float>(1536 * 2, 0.1f), 48000).size(), 2u);
  const std::vector<float> stereo = {0.1f, 0.9f, -0.2f, 0.9f};
  EXPECT_EQ(mono(stereo, 2), (std::vector<float>{0.1f, -0.2f}));
  EXPECT_DOUBLE_EQ(schwelle_aus_pegeln(-1.0, 0.5), SCHWELLE_MIN);
  EXPECT_NEAR(schwelle_aus_pegeln(0.0005, 0.016), SCHWELLE_MIN, 1e-15);
  EXPECT_DOUBLE_EQ(schwelle_aus_pegeln(0.2, 0.9), SCHWELLE_MAX);
  EXPECT_NEAR(schwelle_aus_pegeln(0.001, 0.016), 0.004, 1e-12);
}

TEST(Einmessung, RejectionsComeInTheOrderOfTheirCauses) {
  struct Fall {
    const char* was;
    std::vector<float> raum, sprech;
    std::string grund;
  };
  std::vector<float> raum_kurz(79871, 0.001f), raum_genug(79872, 0.001f);
  std::vector<float> nan_raum = gleich(312, 0.001);
  nan_raum[3000] = NaN;
  std::vector<float> satz = gleich(313, 0.08);
  satz.resize(160000);
  std::vector<float> clip_viel = satz, clip_genau = satz;
  for (int i = 0; i < 960; ++i) clip_viel[i * 160 + 1] = 0.99f;
  for (int i = 0; i < 800; ++i) clip_genau[i * 160 + 1] = 0.99f;
  std::vector<double> unruhig(312, 0.005), ruhig(312, 0.001);
  for (int i = 0; i < 40; ++i) unruhig[i] = 0.05, ruhig[i] = 0.015;
  std::vector<double> vierzehn(312, 0.001), fuenfzehn(312, 0.001);
  for (int i = 0; i < 14; ++i) vierzehn[i] = 0.1;
  for (int i = 0; i < 15; ++i) fuenfzehn[i] = 0.1;
  const std::vector<Fall> faelle = {
      {"absent room", {}, satz, ZU_KURZ},
      {"155 room windows", raum_kurz, satz, ZU_KURZ},
      {"156 room windows", raum_genug, satz, OK},
      {"NaN in the room", nan_raum, satz, ZU_KURZ},
      {"silent", gleich(312, 0.0039), gleich(312, 0.0039), STUMM},
      {"0.6 % clipped", gleich(312, 0.001), clip_viel, UEBERSTEUERT},
      {"0.5 % clipped", gleich(312, 0.001), clip_genau, OK},
      {"clipping in the room is no overload", gleich(312, 0.99), satz, KEIN_ABSTAND},
      {"restless room", fenster(unruhig), satz, RAUM_UNRUHIG},
      {"busy but quiet room", fenster(ruhig), gleich(312, 0.5), OK},
      {"14 active windows", gleich(312, 0.001), fenster(vierzehn), KEIN_ABSTAND},
      {"15 active windows", gleich(312, 0.001), fenster(fuenfzehn), OK},
  };
  for (const Fall& f : faelle) {
    const Ergebnis e = bewerte(f.raum, f.sprech);
    EXPECT_EQ(e.grund, f.grund) << f.was;
    EXPECT_EQ(e.ok, f.grund.empty()) << f.was;
    EXPECT_EQ(e.schwelle.has_value(), e.ok) << f.was;
  }
  const Ergebnis unruh = bewerte(fenster(unruhig), satz);
  EXPECT_NEAR(unruh.raum, 0.05, 1e-7);
  const Ergebnis wenig = bewerte(gleich(312, 0.001), fenster(vierzehn));
  EXPECT_NEAR(wenig.stimme, 0.001, 1e-9);  // the median of all sentence windows
  EXPECT_NEAR(wenig.abstand, 1.0, 1e-6);
}

TEST(Einmessung, TheThresholdIsTheGeometricMiddle) {
  const Ergebnis vier = bewerte(gleich(312, 0.015625), gleich(312, 0.0625));
  ASSERT_TRUE(vier.ok);
  EXPECT_DOUBLE_EQ(*vier.schwelle, 0.03125);
  EXPECT_EQ(bewerte(gleich(312, 0.015625), gleich(312, 0.0615)).grund, KEIN_ABSTAND);

  const Ergebnis e = bewerte(gleich(312, 0.005), gleich(312, 0.08));
  ASSERT_TRUE(e.ok);
  EXPECT_NEAR(*e.schwelle, 0.02, 1e-9);
  EXPECT_NEAR(e.abstand, 16.0, 1e-5);
  EXPECT_NEAR(e.faktor_ueber_raum(), 4.0, 1e-5);
  EXPECT_NEAR(e.anteil_der_stimme(), 0.25, 1e-6);
  EXPECT_EQ(e.vorschlag, *e.schwelle);

  const Ergebnis still = bewerte(std::vector<float>(160000, 0.0f), gleich(312, 0.1));
  ASSERT_TRUE(still.ok);
  EXPECT_EQ(still.raum, 0.0);
  EXPECT_EQ(still.abstand, INF);
  EXPECT_EQ(*still.schwelle, SCHWELLE_MIN);
  EXPECT_EQ(still.faktor_ueber_raum(), 0.0);
  EXPECT_NE(still.beschreibung().find("(infx lauter)"), std::string::npos) << still.beschreibung();
}

TEST(Einmessung, TheLogLine) {
  Ergebnis e;
  e.ok = true;
  e.schwelle = 0.02;
  e.raum = 0.005;
  e.stimme = 0.08;
  e.abstand = 16.0;
  e.vorschlag = 0.02;
  e.probe = std::make_shared<const Probe>(Probe{0.05, 0.004, 2, 125});
  EXPECT_EQ(e.beschreibung(),
            "Schwelle 0.0200 - Raum 0.0050, Stimme 0.0800 (16.0x lauter), 4.0x ueber dem Raum, 25% der Stimme"
            " - Probe sitzt: leisester Satzteil 0.0500, lauteste Ruhe 0.0040");
  e.stufe = -1;
  EXPECT_NE(e.beschreibung().find("25% der Stimme, -1 Rasten von Hand - Probe"), std::string::npos);
  EXPECT_EQ(fehler(KEIN_ABSTAND, 0.01, 0.03).beschreibung(), "Einmessung untauglich (kein_abstand): Raum 0.0100, Stimme 0.0300");
  // Derived figures without a check or a line.
  Ergebnis ohne = fehler(ZU_KURZ);
  EXPECT_EQ(ohne.wie_gemessen(), 0.0);
  Ergebnis nur_schwelle;
  nur_schwelle.ok = true;
  nur_schwelle.schwelle = 0.03;
  EXPECT_EQ(nur_schwelle.wie_gemessen(), 0.03);
  nur_schwelle.probe = std::make_shared<const Probe>(Probe{0.05, 0.0, 0, 100});
  EXPECT_EQ(nur_schwelle.luft_zum_raum(), INF);
  EXPECT_EQ(nur_schwelle.luft_zur_stimme(), 0.0);
}

TEST(Einmessung, TheRunSortsSamplesIntoPhasesByCount) {
  Einmessung lauf;
  EXPECT_EQ(lauf.phase(), "raum");
  EXPECT_DOUBLE_EQ(lauf.rest_s(), 26.0);
  EXPECT_DOUBLE_EQ(lauf.fortschritt(), 0.0);
  const std::vector<float> block(1024, 0.001f);
  for (int i = 0; i < 156; ++i) lauf.block(block);  // up to sample 159744
  lauf.block(block);
  EXPECT_EQ(lauf.raum_audio().size(), 160000u);
  EXPECT_EQ(lauf.sprech_audio().size(), 768u);
  EXPECT_EQ(lauf.zwischenergebnis(), nullptr);
  EXPECT_EQ(lauf.vorschlag(), std::nullopt);

  Einmessung gross;
  gross.block(std::vector<float>(500000, 0.001f));
  EXPECT_TRUE(gross.fertig());
  EXPECT_EQ(gross.probe_audio().size(), 64000u);
  EXPECT_DOUBLE_EQ(gross.rest_s(), 0.0);
  EXPECT_DOUBLE_EQ(gross.fortschritt(), 1.0);
  const auto z = gross.zwischenergebnis();
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(gross.zwischenergebnis(), z);  // the very same line
  EXPECT_FALSE(z->ok);
  EXPECT_EQ(gross.vorschlag(), std::nullopt);

  Einmessung leer(16000, 0, 0, 0, 0);
  EXPECT_TRUE(leer.fertig());
  EXPECT_DOUBLE_EQ(leer.fortschritt(), 1.0);
  Einmessung ohne_pause(16000, 1, 1, 0, 1);
  ohne_pause.block(std::vector<float>(32000, 0.0f));
  EXPECT_EQ(ohne_pause.phase(), "probe");
  Einmessung null_rate(0);
  EXPECT_TRUE(null_rate.fertig());
  EXPECT_DOUBLE_EQ(null_rate.rest_s(), 0.0);

  Einmessung kurz;
  kurz.block(std::vector<float>(80000, 0.01f));
  EXPECT_EQ(kurz.auswerten().grund, ZU_KURZ);
}

TEST(Einmessung, AFullRunChecksItsOwnLine) {
  Einmessung lauf;
  lauf.block(gleich(313, 0.01));   // room
  lauf.block(gleich(313, 0.16));   // sentence
  lauf.block(gleich(63, 0.0));     // pause
  std::vector<double> probe(125, 0.01);
  for (int i = 20; i < 40; ++i) probe[i] = 0.1;
  lauf.block(fenster(probe));
  ASSERT_TRUE(lauf.fertig());
  const Ergebnis e = lauf.auswerten();
  ASSERT_TRUE(e.ok);
  ASSERT_NE(e.probe, nullptr);
  EXPECT_EQ(e.probe->teile, 1);
  EXPECT_NEAR(e.probe->leiseste_stimme, 0.1, 1e-7);
  EXPECT_EQ(e.urteil(), SITZT);
  EXPECT_EQ(lauf.auswerten(), e);

  // Too little check audio: no check at all.
  Einmessung knapp;
  knapp.block(gleich(313, 0.01));
  knapp.block(gleich(313, 0.16));
  knapp.block(gleich(63, 0.0));
  knapp.block(gleich(60, 0.1));
  const Ergebnis ohne = knapp.auswerten();
  EXPECT_TRUE(ohne.ok);
  EXPECT_EQ(ohne.probe, nullptr);
  EXPECT_EQ(ohne.urteil(), OHNE_PROBE);
}

TEST(Einmessung, VoicePartsAndVerdicts) {
  // Room 0.01, voice 0.16: on 0.048, off about 0.0219.
  const auto pruefe = [](std::vector<double> spitzen) {
    spitzen.resize(100, 0.0);
    return bewerte_probe(fenster(spitzen), 0.01, 0.16);
  };
  const ProbePtr vier = pruefe({0, 0.03, 0.048, 0.03, 0.03});
  EXPECT_EQ(vier->teile, 1);
  EXPECT_NEAR(vier->leiseste_stimme, 0.048, 1e-7);
  const ProbePtr drei = pruefe({0, 0.03, 0.048, 0.03, 0, 0.015});
  EXPECT_EQ(drei->teile, 0);
  EXPECT_NEAR(drei->lauteste_ruhe, 0.0, 0.015);  // the click counts as neither
  const ProbePtr zehn = pruefe({0, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04});
  EXPECT_EQ(zehn->teile, 0);
  EXPECT_GT(zehn->lauteste_ruhe, 0.03);  // stays rest
  EXPECT_EQ(bewerte_probe(gleich(61, 0.1), 0.01, 0.16), PROBE_LEER);
  EXPECT_EQ(bewerte_probe(gleich(100, 0.1), 0.01, 0.0), PROBE_LEER);
  const ProbePtr stumm = bewerte_probe(gleich(100, 0.0), 0.01, 0.16);
  EXPECT_NE(stumm, PROBE_LEER);
  EXPECT_EQ(*stumm, (Probe{0.0, 0.0, 0, 100}));

  using L = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(laeufe({true, true, false, true}), (L{{0, 2}, {3, 4}}));
  EXPECT_EQ(laeufe({false, false}), L{});
  EXPECT_EQ(laeufe({true}), (L{{0, 1}}));

  struct Fall {
    double leiseste, lauteste;
    const char* urteil;
  };
  const Fall faelle[] = {{0.05, 0.02, SITZT},
                         {0.035, 0.02, ZU_STRENG},
                         {0.05, 0.04, ZU_EMPFINDLICH},
                         {0.03, 0.045, ZU_STRENG},
                         {0.04, 0.02, SITZT}};
  for (const Fall& f : faelle) {
    Ergebnis e;
    e.ok = true;
    e.schwelle = 0.04;
    e.probe = std::make_shared<const Probe>(Probe{f.leiseste, f.lauteste, 1, 100});
    EXPECT_EQ(e.urteil(), f.urteil) << f.leiseste << " " << f.lauteste;
    e.ok = false;
    EXPECT_EQ(e.urteil(), OHNE_PROBE);
  }
}

Ergebnis gemessen(double raum, double stimme, ProbePtr probe = nullptr) {
  Ergebnis e;
  e.ok = true;
  e.raum = raum;
  e.stimme = stimme;
  e.schwelle = schwelle_aus_pegeln(raum, stimme);
  e.vorschlag = *e.schwelle;
  e.probe = std::move(probe);
  return e;
}

TEST(Einmessung, StepsMoveTheLineFromTheProposal) {
  const Ergebnis e = gemessen(0.01, 0.16);
  EXPECT_NEAR(e.rastweite(), std::pow(16.0, 1.0 / 8), 1e-12);
  const double erwartet[] = {0.02, 0.028284, 0.04, 0.056569, 0.08};
  for (int s = -2; s <= 2; ++s) EXPECT_NEAR(*mit_stufe(e, s).schwelle, erwartet[s + 2], 1e-6) << s;

  struct Breite {
    double raum, stimme, weite;
  };
  for (const Breite& b : {Breite{0.01, 0.04, 1.1892}, Breite{0.01, 0.02, 1.1}, Breite{0.001, 0.2, 1.8},
                          Breite{0.0, 0.2, 1.1}, Breite{0.01, 0.0, 1.1}})
    EXPECT_NEAR(gemessen(b.raum, b.stimme).rastweite(), b.weite, 1e-4) << b.raum << " " << b.stimme;

  const Ergebnis zu_empf = gemessen(0.01, 0.16, std::make_shared<const Probe>(Probe{0.10, 0.05, 2, 100}));
  EXPECT_NEAR(zu_empf.rastweite(), std::sqrt(1.325), 1e-9);
  EXPECT_NEAR(*mit_stufe(zu_empf, 2).schwelle, 0.053, 1e-9);
  const Ergebnis zu_streng = gemessen(0.01, 0.16, std::make_shared<const Probe>(Probe{0.03, 0.005, 1, 100}));
  EXPECT_NEAR(zu_streng.rastweite(), std::sqrt(0.04 * 1.06 / 0.03), 1e-9);
  EXPECT_NEAR(*mit_stufe(zu_streng, -2).schwelle, 0.03 / 1.06, 1e-6);
  const Ergebnis ohne_teile = gemessen(0.01, 0.16, std::make_shared<const Probe>(Probe{0.0, 0.05, 0, 100}));
  EXPECT_EQ(ohne_teile.korridor(), std::make_pair(0.01, 0.16));

  EXPECT_EQ(mit_stufe(e, 5).stufe, 2);
  EXPECT_EQ(mit_stufe(e, -3).stufe, -2);
  EXPECT_EQ(mit_stufe(e, 1.7).stufe, 1);

  Ergebnis lauf = e;
  std::vector<double> schwellen;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lauf.kann_justieren(+1), i < 2);
    lauf = justiere(lauf, +1);
    schwellen.push_back(*lauf.schwelle);
  }
  EXPECT_EQ(lauf.stufe, 2);
  EXPECT_EQ(schwellen[1], schwellen[2]);
  EXPECT_FALSE(mit_stufe(e, -2).kann_justieren(-1));
  EXPECT_EQ(*zurueck_zum_vorschlag(justiere(justiere(e, -1), -1)).schwelle, *e.schwelle);

  const Ergebnis hoch = gemessen(0.09, 0.9);
  EXPECT_NEAR(*hoch.schwelle, 0.28460, 1e-5);
  EXPECT_NEAR(hoch.rastweite(), 1.33352, 1e-5);
  EXPECT_EQ(*mit_stufe(hoch, 1).schwelle, SCHWELLE_MAX);
  EXPECT_EQ(*mit_stufe(hoch, 2).schwelle, SCHWELLE_MAX);

  const Ergebnis kaputt = fehler(ZU_KURZ);
  EXPECT_EQ(justiere(kaputt, +1), kaputt);
  EXPECT_FALSE(kaputt.kann_justieren(+1));
  EXPECT_FALSE(kaputt.kann_justieren(-1));
}

}  // namespace
}  // namespace quorvel::einmessung
