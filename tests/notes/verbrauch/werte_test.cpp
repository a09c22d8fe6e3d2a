#include "notes/verbrauch/werte.h"

#include <gtest/gtest.h>

#include "notes/verbrauch/texte.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

TEST(VerbrauchWerte, DefaultsLeaveGraphicsAbsent) {
  Werte w;
  EXPECT_EQ(w.wert(CPU), 0.0);
  EXPECT_FALSE(w.wert(GPU));
  EXPECT_FALSE(w.wert(VRAM));
  EXPECT_EQ(w.plus(Werte{}), (Werte{0.0, 0.0, 0.0, std::nullopt, std::nullopt}));
  EXPECT_THROW(w.wert(5), std::out_of_range);
}

TEST(VerbrauchWerte, SumCountsAnAbsentSideAsZeroOnlyBesideAValue) {
  const struct {
    std::optional<double> a, b, summe;
  } faelle[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, 0.0, 0.0},
      {1.5, std::nullopt, 1.5},
      {2.5, 1.0, 3.5},
  };
  for (const auto& f : faelle) {
    Werte a{1, 2, 3, f.a, f.b};
    Werte b{10, 20, 30, f.b, f.a};
    Werte s = a.plus(b);
    EXPECT_EQ(s.ram, 11);
    EXPECT_EQ(s.reserviert, 22);
    EXPECT_EQ(s.cpu, 33);
    EXPECT_EQ(s.gpu, f.summe);
    EXPECT_EQ(s.vram, f.summe);
    EXPECT_EQ(a, (Werte{1, 2, 3, f.a, f.b})) << "operands stay unchanged";
  }
}

TEST(VerbrauchWerte, SelectsEachQuantity) {
  Werte w{1, 2, 3, 4, 5};
  for (int g : GROESSEN) EXPECT_EQ(w.wert(g), g + 1.0);
  for (int g : GROESSEN) EXPECT_EQ(ist_speicher(g), g == RAM || g == RESERVIERT || g == VRAM) << g;
}

TEST(VerbrauchProbe, EverySampleOwnsItsPartSequences) {
  Probe a{1.0, 2.0, Werte{}};
  Probe b{1.0, 2.0, Werte{}};
  a.teile[GROSSES].ram = 5;
  a.aktiv[TITEL] = true;
  EXPECT_EQ(b.teile[GROSSES].ram, 0.0);
  EXPECT_FALSE(b.aktiv[TITEL]);
  EXPECT_EQ(b.teile.size(), 4u);
  EXPECT_FALSE(b.teile[APP].gpu);
  EXPECT_FALSE(b.ram_gesamt);
  EXPECT_FALSE(b.pc_cpu);
}

TEST(VerbrauchTexte, Table) {
  const struct {
    std::string text;
    std::string erwartet;
  } faelle[] = {
      {speicher(0), "0,00 GB"},
      {speicher(-5), "0,00 GB"},
      {speicher(536870912), "0,50 GB"},
      {speicher(1234567890), "1,15 GB"},
      {speicher(5368709), "0,00 GB"},
      {speicher(5368710), "0,01 GB"},
      {speicher(1500 * GB), "1500,00 GB"},
      {prozent(-3), "0 %"},
      {prozent(0.0499), "0 %"},
      {prozent(0.05), "0,1 %"},
      {prozent(0.35), "0,3 %"},
      {prozent(3.14159), "3,1 %"},
      {prozent(9.949), "9,9 %"},
      {prozent(9.95), "10 %"},
      {prozent(10.5), "10 %"},
      {prozent(11.5), "12 %"},
      {prozent(150), "100 %"},
      {prozent_ganz(0.04), "0 %"},
      {prozent_ganz(0.5), "0 %"},
      {prozent_ganz(1.5), "2 %"},
      {prozent_ganz(2.5), "2 %"},
      {prozent_ganz(3.5), "4 %"},
      {prozent_ganz(9.94), "10 %"},
      {prozent_ganz(99.5), "100 %"},
      {prozent_ganz(-1), "0 %"},
      {komma(0.125, 2), "0,12"},
      {komma(2.675, 2), "2,67"},
      {komma(1234.5, 1), "1234,5"},
      {komma(3.5, 0), "4"},
      {komma(2.5, 0), "2"},
      {komma(5, 0), "5"},
      {komma(-1.25, 1), "-1,2"},
      {komma(1e15, 1), "1000000000000000,0"},
  };
  for (const auto& f : faelle) EXPECT_EQ(f.text, f.erwartet);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
