#include "notes/verbrauch/graph.h"

#include <gtest/gtest.h>

#include "berlin_zeit.h"

#include <string>
#include <vector>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using testbau::MONTAG_14_05_09;
using Optional = std::optional<double>;

Reihe ring(std::vector<Optional> werte, double ende = MONTAG_14_05_09, double dauer = 60.0) {
  Reihe r;
  const double breite = dauer / static_cast<double>(werte.size());
  for (std::size_t i = 0; i < werte.size(); ++i) r.zeiten.push_back(ende - dauer + (i + 1) * breite);
  r.spitzen = werte;
  r.werte = std::move(werte);
  r.beginn = ende - dauer;
  r.ende = ende;
  return r;
}

TEST(VerbrauchGraph, RoundSteps) {
  const struct {
    double x, schritt;
  } faelle[] = {{0.0, 1.0},   {-3.0, 1.0}, {0.3, 0.5},   {1.0000000001, 1.0}, {3.055, 5.0},
                {7.0, 10.0},  {12.0, 20.0}, {25.0, 25.0}, {0.0004, 0.0005},   {99.0, 100.0}};
  for (const auto& f : faelle) EXPECT_DOUBLE_EQ(intern::schritt_rund(f.x), f.schritt) << f.x;
}

TEST(VerbrauchGraph, AxisRangesLieOnRoundSteps) {
  const struct {
    int g;
    std::vector<double> werte;
    double unten, oben;
  } faelle[] = {
      {CPU, {}, 0.0, 1.0},
      {GPU, {}, 0.0, 2.0},
      {RAM, {}, 0.0, 0.2 * GB},
      {CPU, {0.0, 0.0}, 0.0, 1.0},
      {CPU, {50.0}, 45.0, 55.0},
      {CPU, {3.2, 7.9}, 0.0, 10.0},
      {CPU, {0.4}, 0.0, 1.0},
      {GPU, {97.0, 99.5}, 96.0, 100.0},
      {CPU, {120.0, 130.0}, 100.0, 140.0},
      {RAM, {1.3 * GB, 1.5 * GB}, 1.2 * GB, 1.6 * GB},
      {RAM, {1.2 * GB}, 1.0 * GB, 1.4 * GB},
      {VRAM, {300.0 * MIB}, 0.2 * GB, 0.4 * GB},
      {CPU, {5.0, 6.0, 7.0}, 4.0, 8.0},
  };
  for (const auto& f : faelle) {
    const auto [unten, oben] = intern::achse_bereich(f.g, f.werte);
    EXPECT_NEAR(unten, f.unten, 1e-9 * GB) << f.g << " " << (f.werte.empty() ? -1 : f.werte[0]);
    EXPECT_NEAR(oben, f.oben, 1e-9 * GB) << f.g << " " << (f.werte.empty() ? -1 : f.werte[0]);
  }
}

TEST(VerbrauchGraph, AxisLabels) {
  const struct {
    int g;
    std::vector<Optional> werte;
    const char* oben;
    const char* mitte;
    const char* unten;
  } faelle[] = {
      {CPU, {std::nullopt}, "1 %", "0,5 %", "0 %"},
      {GPU, {std::nullopt}, "2 %", "1 %", "0 %"},
      {RAM, {std::nullopt}, "0,20 GB", "0,10 GB", "0,00 GB"},
      {CPU, {50.0}, "55 %", "50 %", "45 %"},
      {RAM, {1.3 * GB, 1.5 * GB}, "1,60 GB", "1,40 GB", "1,20 GB"},
      // The middle of a 0..1 graphics axis is not whole: whole percent, ties to even.
      {GPU, {0.0, 0.5}, "1 %", "0 %", "0 %"},
  };
  for (const auto& f : faelle) {
    const Graph a = graph(ring(f.werte), f.g, MINUTE);
    EXPECT_EQ(a.achse_oben, f.oben);
    EXPECT_EQ(a.achse_mitte, f.mitte);
    EXPECT_EQ(a.achse_unten, f.unten);
  }
}

TEST(VerbrauchGraph, ASeriesWithoutValuesIsEmpty) {
  const Graph a = graph(Verlauf().reihe(CPU, MINUTE, MONTAG_14_05_09), CPU, MINUTE);
  EXPECT_TRUE(a.leer);
  EXPECT_EQ(a.punkte, std::vector<double>(60, -1.0));
  EXPECT_EQ(a.texte, std::vector<std::string>(60));
  EXPECT_EQ(a.pfad, "");
  EXPECT_EQ(a.zeit_links + a.zeit_mitte + a.zeit_rechts + a.leerlauf + a.diktat + a.hinweis, "");
  EXPECT_EQ(a.mittel, "-");
  EXPECT_EQ(a.spitze, "-");
  EXPECT_EQ(a.titel, "Prozessor, letzte Minute");

  Reihe luecke = ring({std::nullopt, std::nullopt});
  luecke.luecke = true;
  EXPECT_EQ(graph(luecke, CPU, MINUTE).hinweis, "Lücken: die Sprachnotizen waren aus.");
  EXPECT_TRUE(graph(Reihe{}, CPU, MINUTE).leer);
}

TEST(VerbrauchGraph, ZerosRunAlongTheBottom) {
  const Graph a = graph(ring({0.0, 0.0}), CPU, MINUTE);
  EXPECT_FALSE(a.leer);
  EXPECT_EQ(a.pfad, "M 0.0 100.0 L 1000.0 100.0");
  EXPECT_EQ(a.punkte, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(a.achse_oben, "1 %");
}

TEST(VerbrauchGraph, GapsEndARunAndLonePointsBecomeDashes) {
  const struct {
    std::vector<Optional> werte;
    const char* pfad;
  } faelle[] = {
      {{std::nullopt, 5.0, 6.0, std::nullopt, 7.0}, "M 250.0 75.0 L 500.0 50.0 M 1000.0 25.0 L 1002.0 25.0"},
      {{5.0}, "M 0.0 50.0 L 2.0 50.0"},
      {{5.0, 6.0, 7.0}, "M 0.0 75.0 L 500.0 50.0 L 1000.0 25.0"},
      {{5.0, std::nullopt, 6.0, 7.0}, "M 0.0 75.0 L 2.0 75.0 M 666.7 50.0 L 1000.0 25.0"},
  };
  for (const auto& f : faelle) EXPECT_EQ(graph(ring(f.werte), CPU, MINUTE).pfad, f.pfad);
  const Graph a = graph(ring(faelle[0].werte), CPU, MINUTE);
  EXPECT_EQ(a.punkte, (std::vector<double>{-1.0, 0.25, 0.5, -1.0, 0.75}));
  EXPECT_EQ(a.achse_oben, "8 %");
  EXPECT_EQ(a.achse_mitte, "6 %");
  EXPECT_EQ(a.achse_unten, "4 %");
  EXPECT_EQ(a.texte[0], "");
}

class VerbrauchGraphZeit : public testbau::BerlinZeit {};

TEST_F(VerbrauchGraphZeit, RingHoverTextsShowSecondsOnlyForTheLastMinute) {
  std::vector<Optional> werte(60, std::nullopt);
  werte.back() = 3.1;
  EXPECT_EQ(graph(ring(werte), CPU, MINUTE).texte.back(), "14:05:09 · 3,1 %");
  EXPECT_EQ(graph(ring(werte, MONTAG_14_05_09, 600.0), CPU, ZEHN_MINUTEN).texte.back(), "14:05 · 3,1 %");
  EXPECT_EQ(graph(ring(werte), GPU, MINUTE).texte.back(), "14:05:09 · 3 %");
  const struct {
    int z;
    const char* links;
  } zeiten[] = {{MINUTE, "vor 1 Minute"}, {ZEHN_MINUTEN, "vor 10 Minuten"}, {STUNDE, "vor 1 Stunde"}};
  for (const auto& f : zeiten) {
    const Graph a = graph(ring(werte), CPU, f.z);
    EXPECT_EQ(a.zeit_links, f.links);
    EXPECT_EQ(a.zeit_mitte, "");
    EXPECT_EQ(a.zeit_rechts, "jetzt");
    EXPECT_EQ(a.hinweis, "");
  }
}

TEST_F(VerbrauchGraphZeit, BucketHoverTextsShowMeanAndPeakOfTheSection) {
  const double montag_14 = MONTAG_14_05_09 - 309.0;
  Reihe r;
  r.lang = true;
  r.luecke = true;
  r.beginn = montag_14 - 166 * 3600.0;
  r.ende = r.beginn + 168 * 3600.0;
  for (int i = 0; i < 168; ++i) r.zeiten.push_back(r.beginn + i * 3600.0);
  r.werte.assign(168, std::nullopt);
  r.spitzen.assign(168, std::nullopt);
  r.werte[166] = 3.1;
  r.spitzen[166] = 12.0;
  r.werte[164] = 2.0;
  r.mittel = 3.1;
  r.spitze = 12.0;
  r.leerlauf = 2.5;
  const Graph a = graph(r, GPU, WOCHE);
  EXPECT_EQ(a.texte[166], "Mo 03.11. 14:00 · Ø 3 % · Spitze 12 %");
  EXPECT_EQ(a.texte[164], "Mo 03.11. 12:00 · Ø 2 % · Spitze 2 %") << "without a peak the mean stands twice";
  EXPECT_EQ(graph(r, CPU, WOCHE).texte[166], "Mo 03.11. 14:00 · Ø 3,1 % · Spitze 12 %");
  EXPECT_EQ(a.mittel, "3,1 %") << "key figures keep a decimal below ten percent, graphics too";
  EXPECT_EQ(a.leerlauf, "") << "only both figures together are shown";
  EXPECT_EQ(a.diktat, "");
  EXPECT_EQ(a.zeit_links, "Mo 27.10.");
  EXPECT_EQ(a.zeit_mitte, "Fr 31.10.");
  EXPECT_EQ(a.zeit_rechts, "jetzt");
  EXPECT_EQ(a.hinweis,
            "Die Linie zeigt den Durchschnitt je Abschnitt, die Spitze steht beim Drüberfahren. Lücken: die "
            "Sprachnotizen waren aus.");
  r.diktat = 40.0;
  const Graph beide = graph(r, CPU, WOCHE);
  EXPECT_EQ(beide.leerlauf, "2,5 %");
  EXPECT_EQ(beide.diktat, "40 %");
  EXPECT_EQ(graph(r, VRAM, GESAMT).titel, "Grafikspeicher, seit Beginn der Aufzeichnung");
}

TEST(VerbrauchGraph, KeyFiguresOfMemoryAndAbsentValues) {
  EXPECT_EQ(intern::kennzahl(RAM, 1.5 * GB), "1,50 GB");
  EXPECT_EQ(intern::kennzahl(GPU, 3.1), "3,1 %");
  EXPECT_EQ(intern::kennzahl(VRAM, std::nullopt), "-");
  EXPECT_EQ(intern::kennzahl(CPU, std::nullopt), "-");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
