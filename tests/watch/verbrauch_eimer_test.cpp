#include "watch/verbrauch_eimer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quorvel::verbrauch {
namespace {

TEST(VerbrauchZahlen, AbsentStaysAbsentAndScalingRoundsHalfToEven) {
  const Json unlesbar[] = {Json(), Json(true), Json(false), Json("abc"), Json(std::nan("")),
                           Json(std::numeric_limits<double>::infinity()), Json::array()};
  for (const Json& j : unlesbar) EXPECT_EQ(zahl(j), std::nullopt) << j.dump();
  EXPECT_EQ(zahl(Json(0)), 0.0);
  EXPECT_EQ(zahl(Json(" 12.5 ")), 12.5);
  struct Skala {
    std::string_view groesse;
    double wert;
    std::int64_t gespeichert;
  };
  for (const Skala& f : {Skala{"cpu", 0.125, 12}, Skala{"cpu", 0.375, 38}, Skala{"ram", 2.5, 2}, Skala{"ram", 3.5, 4},
                         Skala{"vram", 1023.7, 1024}})
    EXPECT_EQ(skaliert(f.groesse, f.wert), f.gespeichert) << f.groesse << " " << f.wert;
  EXPECT_EQ(unskaliert("gpu", 1250), 12.5);
  EXPECT_EQ(unskaliert("ram", 300), 300.0);
  EXPECT_EQ(median({}), std::nullopt);
  EXPECT_EQ(median({3, 1, 2}), 2.0);
  EXPECT_EQ(median({4, 1, 3, 2}), 2.5);
}

TEST(VerbrauchZahlen, LevelsBelongToTheHigherSideAtALimit) {
  struct Fall {
    std::string_view groesse;
    std::optional<double> wert;
    std::optional<double> gesamt;
    std::string stufe;
  };
  const Fall faelle[] = {
      {"ram", 1023.9, 20480, "gruen"}, {"ram", 1024, 20480, "gelb"},     {"ram", 3072, 20480, "rot"},
      {"ram", 500, std::nullopt, ""},  {"reserviert", 500, 0, ""},       {"cpu", 9.99, std::nullopt, "gruen"},
      {"cpu", 10.0, std::nullopt, "gelb"}, {"cpu", 40.0, std::nullopt, "rot"}, {"vram", 2048, std::nullopt, "gelb"},
      {"warte", 1.99, std::nullopt, "gruen"}, {"warte", 5.0, std::nullopt, "rot"}, {"warte", std::nullopt, std::nullopt, ""},
      {"cpu", -4.0, std::nullopt, "gruen"},   {"temperatur", 1.0, std::nullopt, ""},
  };
  for (const Fall& f : faelle) EXPECT_EQ(ampel(f.groesse, f.wert, f.gesamt), f.stufe) << f.groesse;
}

TEST(VerbrauchEimer, SamplesAndDictationsFillTheirEntries) {
  Eimer e(1800.9);
  Zeile leer{};
  leer[0] = 1800;
  EXPECT_EQ(e.w, leer);
  e.probe(Json::object(), false);
  EXPECT_EQ(e.w[1], 1);
  EXPECT_EQ(e.w[3], 0);
  e.probe({{"ram", -3}, {"cpu", 12.5}, {"gpu", true}, {"vram", std::nan("")}, {"fremd", 9}}, true);
  EXPECT_EQ(e.w[1], 2);
  EXPECT_EQ((std::array{e.w[2], e.w[3], e.w[4], e.w[5], e.w[6]}), (std::array<std::int64_t, 5>{0, 1, 0, 0, 1}));
  EXPECT_EQ((std::array{e.w[12], e.w[13], e.w[14], e.w[15], e.w[16]}),
            (std::array<std::int64_t, 5>{1250, 1, 1250, 1250, 1}));
  EXPECT_EQ(e.w[18], 0) << "gpu unmeasured";
  EXPECT_EQ(e.w[23], 0) << "vram unmeasured";
  e.diktat(2.5);
  e.diktat(-1.0);
  EXPECT_EQ((std::array{e.w[27], e.w[28], e.w[29], e.w[30], e.w[31]}),
            (std::array<std::int64_t, 5>{2, 2500, 2500, 1, 0}));
  e.diktat(7.0);
  EXPECT_EQ(e.w[31], 1);
}

TEST(VerbrauchEimer, OnlyARowOfThirtyTwoWholeNumbersIsRead) {
  Json gut = Json::array();
  for (int i = 0; i < 32; ++i) gut.push_back(0);
  auto e = Eimer::aus_liste(gut);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->start(), 0);
  gut[5] = 9;
  EXPECT_EQ(e->w[5], 0) << "a copy";
  auto mit = [&](const Json& wert) {
    Json r = gut;
    r[3] = wert;
    return r;
  };
  Json kurz = gut;
  kurz.erase(kurz.begin());
  Json lang = gut;
  lang.push_back(0);
  for (const Json& roh : {kurz, lang, mit(5.0), mit(true), mit(-1), mit("3"), mit(Json()), Json::object(), Json(3)})
    EXPECT_FALSE(Eimer::aus_liste(roh)) << roh.dump();
}

TEST(VerbrauchSumme, OnlyMeasuredSamplesCountAndTheChosenQuantitiesAreAdded) {
  Eimer e(60);
  e.probe({{"ram", 300}, {"cpu", 20}}, true);
  e.probe({{"ram", 500}, {"cpu", 10}}, false);
  e.diktat(1.5);
  Summe nur_cpu;
  nur_cpu.eimer(e, {2});
  EXPECT_EQ(nur_cpu.n, 2);
  EXPECT_EQ(nur_cpu.a[0], 0);
  EXPECT_EQ(nur_cpu.mittel(0), std::nullopt);
  EXPECT_EQ(nur_cpu.mittel(2), 15.0);
  EXPECT_EQ(nur_cpu.dn, 1);
  EXPECT_EQ(nur_cpu.dw, 1.5);
  Summe alle;
  alle.eimer(e);
  EXPECT_EQ(alle.m[0], 500.0);
  EXPECT_EQ(alle.m[4], std::nullopt);
  EXPECT_EQ(alle.mittel(4), std::nullopt);
  EXPECT_EQ(alle.mittel_diktat(0), 300.0);
  EXPECT_EQ(alle.mittel_leerlauf(0), 500.0);
  Summe roh;
  roh.probe({-2.0, std::nullopt, 5.0, std::nullopt, std::nullopt}, true);
  roh.diktat(6.0);
  EXPECT_EQ(roh.mittel(0), -2.0) << "raw values unchanged";
  EXPECT_EQ(roh.mittel_leerlauf(0), std::nullopt) << "every measured sample during a dictation";
  EXPECT_EQ(roh.mittel_diktat(1), std::nullopt);
  EXPECT_EQ(roh.dl, 1);
  EXPECT_EQ(roh.dm, 6.0);
}

}  // namespace
}  // namespace quorvel::verbrauch
