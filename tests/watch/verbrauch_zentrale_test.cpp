#include "watch/verbrauch_zentrale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "watch/verbrauch.h"

namespace quorvel::verbrauch {
namespace {

class ZentraleTest : public ::testing::Test {
 protected:
  double t = 1'700'000'000.0;
  Zentrale z{std::nullopt, {.uhr = [this] { return t; }, .ram_gesamt_mb = 20480.0}};

  static Json werte(std::initializer_list<std::pair<const char*, Json>> paare) {
    Json w = Json::object();
    for (const auto& [k, v] : paare) w[k] = v;
    return w;
  }
};

TEST_F(ZentraleTest, ASampleIsCleanedAndFiledInRingAndBuckets) {
  z.aufnehmen(Json::object());
  EXPECT_TRUE(z.geaendert());
  z.aufnehmen(werte({{"ram", -5}, {"cpu", "abc"}, {"gpu", true}, {"vram", std::numeric_limits<double>::infinity()},
                     {"reserviert", 300}}));
  const Json d = z.daten();
  ASSERT_EQ(d["minuten"].size(), 1u);
  const Json& row = d["minuten"][0];
  EXPECT_EQ(row[1], 2) << "both samples counted";
  EXPECT_EQ(row[3], 1) << "ram -5 is a measured 0";
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[8], 1) << "reserviert measured once";
  EXPECT_EQ(row[13], 0) << "cpu text, gpu true, vram infinity: not measured";
  EXPECT_EQ(row[18], 0);
  EXPECT_EQ(row[23], 0);
  EXPECT_EQ(z.ring_groesse(), 2u);
}

TEST_F(ZentraleTest, BucketStartsFollowMinutesAndHoursOfUtc) {
  Zentrale e(std::nullopt, {.uhr = [] { return 0.0; }});
  for (double ts : {119.9, 120.0, 3599.9}) e.aufnehmen(Json::object(), nullptr, ts);
  const Json d = e.daten();
  ASSERT_EQ(d["minuten"].size(), 3u);
  EXPECT_EQ(d["minuten"][0][0], 60);
  EXPECT_EQ(d["minuten"][1][0], 120);
  EXPECT_EQ(d["minuten"][2][0], 3540);
  ASSERT_EQ(d["stunden"].size(), 1u);
  EXPECT_EQ(d["stunden"][0][0], 0);
}

TEST_F(ZentraleTest, TheRingKeepsTheNewest4000AndStoresArePrunedByCount) {
  for (int i = 0; i < 4001; ++i) z.aufnehmen(Json::object(), nullptr, t + i * 0.01);
  EXPECT_EQ(z.ring_groesse(), 4000u);

  Zentrale m(std::nullopt, {.uhr = [] { return 0.0; }});
  for (int i = 0; i < 2940; ++i) m.aufnehmen(Json::object(), nullptr, 60.0 * i);
  EXPECT_EQ(m.minuten_zahl(), 2940u) << "within the slack";
  m.aufnehmen(Json::object(), nullptr, 60.0 * 2940);
  EXPECT_EQ(m.minuten_zahl(), 2880u);
  EXPECT_EQ(m.daten()["minuten"][0][0], 61 * 60) << "the 61 oldest went";
  // A clock set back by a day adds older buckets and deletes none.
  m.aufnehmen(Json::object(), nullptr, 60.0 * 61 - 86400);
  EXPECT_EQ(m.minuten_zahl(), 2881u);
}

TEST_F(ZentraleTest, PeaksOfADictationGoWithItsBooking) {
  z.melde_zustand("listening");
  EXPECT_TRUE(z.diktat_aktiv());
  EXPECT_TRUE(z.wecker.gesetzt());
  z.aufnehmen(werte({{"cpu", 12.5}, {"gpu", 0}}));
  z.melde_zustand("loading");
  EXPECT_TRUE(z.diktat_aktiv()) << "loading changes nothing";
  z.melde_zustand("transcribing");
  z.aufnehmen(werte({{"cpu", nullptr}}));
  z.aufnehmen(werte({{"cpu", 40.2}, {"ram", 512.123}}));
  z.melde_zustand("");
  EXPECT_FALSE(z.diktat_aktiv()) << "no state ends the dictation";
  const Json d = z.diktat_fertig(2.555, {.ton_s = -3, .neuversuche = "2", .geraet = "gpu-und-noch-mehr",
                                         .modell = std::string(45, 'm')});
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["spitzen"], Json::parse(R"({"ram":512.12,"cpu":40.2,"gpu":0.0})"));
  EXPECT_EQ(d["ton"], 0.0);
  EXPECT_EQ(d["neu"], 2);
  EXPECT_EQ(d["geraet"], "gpu-und-noch");
  EXPECT_EQ(d["modell"].get<std::string>().size(), 40u);
  EXPECT_DOUBLE_EQ(d["warte"].get<double>(), 2.56);
  // The next booking has no peaks: they were taken.
  EXPECT_EQ(z.diktat_fertig(1.0)["spitzen"], Json::object());
}

TEST_F(ZentraleTest, OnlyOutputDictationsWithAUsableWaitAreBooked) {
  const struct {
    Json warte;
    Json code;
    bool gebucht;
  } faelle[] = {
      {1.0, "D-000", true},   {1.0, "D-107", true},    {1.0, "D-101", false},  {1.0, "d-000", false},
      {0, "D-000", false},    {3600.01, "D-000", false}, {3600, "D-000", true}, {nullptr, "D-000", false},
      {"x", "D-000", false},  {"2.5", "D-000", true},  {1.0, nullptr, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.warte.dump() + " " + f.code.dump());
    EXPECT_EQ(z.diktat_fertig(f.warte, {.code = f.code}).is_object(), f.gebucht);
  }
  EXPECT_EQ(z.diktate().size(), 4u);
  // A refused outcome drops the running dictation's peaks; an unusable wait
  // leaves them.
  z.melde_zustand("listening");
  z.aufnehmen(werte({{"cpu", 5}}));
  z.diktat_fertig(0.0);
  EXPECT_EQ(z.diktat_fertig(1.0)["spitzen"], Json::parse(R"({"cpu":5.0})"));
  z.melde_zustand("listening");
  z.aufnehmen(werte({{"cpu", 5}}));
  z.diktat_fertig(1.0, {.code = "D-101"});
  EXPECT_EQ(z.diktat_fertig(1.0)["spitzen"], Json::object());
}

TEST_F(ZentraleTest, RetriesAreCountedAsWholeNumbers) {
  const struct {
    Json neu;
    int erwartet;
  } faelle[] = {{"2", 2}, {-1, 0}, {1.7, 1}, {"x", 0}, {true, 1}, {nullptr, 0}, {"1.7", 0}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.neu.dump());
    EXPECT_EQ(z.diktat_fertig(1.0, {.neuversuche = f.neu})["neu"], f.erwartet);
  }
}

TEST_F(ZentraleTest, TheNewest300DictationsStay) {
  for (int i = 0; i < 301; ++i) z.diktat_fertig(1.0 + i / 1000.0);
  const Json alle = z.diktate();
  ASSERT_EQ(alle.size(), 300u);
  EXPECT_DOUBLE_EQ(alle.back()["warte"].get<double>(), 1.0) << "1.0005 rounds to 1.0: the oldest kept is the 2nd";
  EXPECT_DOUBLE_EQ(alle.front()["warte"].get<double>(), 1.3);
}

TEST(Verbrauch, SlowDictationsAreExplainedByTheFirstRuleThatApplies) {
  const struct {
    const char* d;
    const char* grund;
  } faelle[] = {
      {R"({"kalt":true,"neu":2})", "kalt"},
      {R"({"kalt":false,"neu":2})", "neu"},
      {R"({"kalt":false,"neu":0,"ton":60.0})", "lang"},
      {R"({"kalt":false,"neu":0,"ton":59.9,"geraet":"cpu"})", "cpu"},
      {R"({"kalt":false,"neu":null,"ton":null,"geraet":"gpu"})", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(grund_von(Json::parse(f.d)), f.grund) << f.d;
}

TEST(Verbrauch, EntryPointsDoNothingWithoutACentreAndNeverBuildOne) {
  zuruecksetzen();
  melde_zustand("listening");
  diktat_fertig(DiktatFertig{.warte_s = 1.0});
  EXPECT_EQ(zentrale(false), nullptr);
}

TEST_F(ZentraleTest, CurrentValuesAveragePercentOverFiveSecondsAndNeedAFreshSample) {
  Json leer = z.jetzt();
  for (const char* g : {"ram", "reserviert", "cpu", "gpu", "vram", "warte"}) {
    EXPECT_TRUE(leer["werte"][g].is_null()) << g;
    EXPECT_EQ(leer["ampel"][g], "") << g;
  }
  EXPECT_EQ(leer["teile"], Json::object());
  EXPECT_EQ(leer["diktatAktiv"], false);
  EXPECT_EQ(leer["diktate"], 0);

  Json teile = Json::parse(R"({"app":{"ram":100.0}})");
  z.aufnehmen(werte({{"cpu", 30}, {"ram", 900}}), teile, t - 6);
  z.aufnehmen(werte({{"cpu", 20}, {"ram", 1024}}), nullptr, t - 3);
  z.aufnehmen(werte({{"cpu", 10}, {"gpu", 12.0}}), nullptr, t);
  for (double w : {1.0, 2.0, 3.0, 10.0}) z.diktat_fertig(w);
  Json j = z.jetzt();
  EXPECT_DOUBLE_EQ(j["werte"]["cpu"].get<double>(), 15.0) << "the sample 6 s before is left out";
  EXPECT_TRUE(j["werte"]["ram"].is_null()) << "the newest sample's ram, absent";
  EXPECT_DOUBLE_EQ(j["werte"]["gpu"].get<double>(), 12.0);
  EXPECT_DOUBLE_EQ(j["werte"]["warte"].get<double>(), 2.5);
  EXPECT_EQ(j["ampel"]["cpu"], "gelb");
  EXPECT_EQ(j["teile"], teile);
  EXPECT_EQ(j["diktate"], 4);
  j["teile"]["app"]["ram"] = 1;
  EXPECT_EQ(z.jetzt()["teile"], teile) << "a copy";

  t += 30.0;
  EXPECT_FALSE(z.jetzt()["werte"]["cpu"].is_null()) << "30 s old is fresh";
  t += 0.1;
  Json alt = z.jetzt();
  EXPECT_TRUE(alt["werte"]["cpu"].is_null());
  EXPECT_EQ(alt["ampel"]["cpu"], "");
  EXPECT_DOUBLE_EQ(alt["werte"]["warte"].get<double>(), 2.5);
  EXPECT_EQ(alt["teile"], teile);
}

TEST_F(ZentraleTest, TheDictationListIsNewestFirstWithLevelsAndReasons) {
  z.diktat_fertig(1.99, {.kaltstart = true});
  z.diktat_fertig(2.0, {.kaltstart = true});
  z.melde_zustand("listening");
  z.aufnehmen(werte({{"ram", 3072}, {"cpu", 9.0}}));
  z.diktat_fertig(5.0, {.ton_s = 61.0});
  const Json liste = z.diktate();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0]["ampel"], "rot");
  EXPECT_EQ(liste[0]["grund"], "lang");
  EXPECT_EQ(liste[0]["ampelSpitzen"]["ram"], "rot") << "15 % of the machine";
  EXPECT_EQ(liste[0]["ampelSpitzen"]["cpu"], "gruen");
  EXPECT_EQ(liste[0]["ampelSpitzen"]["gpu"], "");
  EXPECT_EQ(liste[1]["ampel"], "gelb");
  EXPECT_EQ(liste[1]["grund"], "kalt");
  EXPECT_EQ(liste[2]["ampel"], "gruen");
  EXPECT_EQ(liste[2]["grund"], "") << "fast needs no reason";
  EXPECT_EQ(liste[2]["spitzen"], Json::object());
  EXPECT_EQ(z.diktate(0).size(), 0u);
  EXPECT_EQ(z.diktate(-5).size(), 0u);
  EXPECT_EQ(z.diktate(2).size(), 2u);
  EXPECT_EQ(z.diktate(7).size(), 3u);

  Zentrale ohne(std::nullopt, {.uhr = [this] { return t; }});
  ohne.melde_zustand("listening");
  ohne.aufnehmen(werte({{"ram", 3072}}));
  ohne.diktat_fertig(1.0);
  EXPECT_EQ(ohne.diktate()[0]["ampelSpitzen"]["ram"], "") << "without the machine's total";
}

}  // namespace
}  // namespace quorvel::verbrauch
