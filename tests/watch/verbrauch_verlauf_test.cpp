#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch {
namespace {

// Runs each test in a zone one hour east of UTC (no daylight saving), so
// the grids of one hour and more show their shift to local time.
class VerlaufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* alt = std::getenv("TZ")) alte_zone_ = alt;
    setenv("TZ", "XXX-1", 1);
    tzset();
  }
  void TearDown() override {
    if (alte_zone_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", alte_zone_.c_str(), 1);
    tzset();
  }
  static Json cpu(double v) { return Json{{"cpu", v}}; }

  double t = 1'700'000'000.0;
  Zentrale z{std::nullopt, {.uhr = [this] { return t; }}};
  std::string alte_zone_;
};

TEST_F(VerlaufTest, EachPeriodHasItsGridEndingInTheCellOfTheCall) {
  t += 0.5;
  const struct {
    const char* zeitraum;
    std::size_t punkte;
    std::int64_t schritt;
    const char* quelle;
  } faelle[] = {{"1m", 60, 1, "ring"},          {"10m", 60, 10, "ring"},       {"1h", 60, 60, "minuten"},
                {"tag", 144, 600, "minuten"},   {"woche", 168, 3600, "stunden"}, {"monat", 120, 21600, "stunden"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.zeitraum);
    const Json v = *z.verlauf("ram", f.zeitraum);
    EXPECT_EQ(v["punkte"].size(), f.punkte);
    EXPECT_EQ(v["schritt"], f.schritt);
    EXPECT_EQ(v["quelle"], f.quelle);
    const auto anfang = v["anfang"].get<std::int64_t>();
    const auto ende = v["ende"].get<std::int64_t>();
    EXPECT_EQ(ende - anfang, f.schritt * static_cast<std::int64_t>(f.punkte));
    EXPECT_GT(static_cast<double>(ende), t);
    EXPECT_LE(static_cast<double>(ende - f.schritt), t);
    EXPECT_FALSE(v["hatDaten"].get<bool>());
  }
  // Cells of an hour and more start on local hours: six-hour cells at 00,
  // 06, 12 and 18 o'clock.
  const Json monat = *z.verlauf("ram", "monat");
  EXPECT_EQ((monat["anfang"].get<std::int64_t>() + 3600) % 21600, 0);
  const Json fremd = *z.verlauf("RAM", "Woche");
  EXPECT_EQ(fremd["groesse"], "ram");
  EXPECT_EQ(fremd["zeitraum"], "10m");
}

TEST_F(VerlaufTest, TheWholeHistoryChoosesItsGridByItsSpan) {
  const struct {
    double alter_s;
    std::int64_t schritt;
    std::size_t punkte;
    const char* quelle;
  } faelle[] = {{-1, 60, 61, "minuten"}, {3600, 60, 61, "minuten"}, {172800, 1800, 97, "minuten"},
                {172801, 3600, 50, "stunden"}};
  // On a full hour, so the oldest bucket (an hour bucket) starts exactly
  // at the sample.
  const double stunde = std::floor(t / 3600) * 3600;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.alter_s);
    Zentrale e(std::nullopt, {.uhr = [&] { return stunde; }});
    if (f.alter_s >= 0) e.aufnehmen(cpu(1), nullptr, stunde - f.alter_s);
    const Json v = *e.verlauf("cpu", "gesamt");
    EXPECT_EQ(v["schritt"], f.schritt);
    EXPECT_EQ(v["punkte"].size(), f.punkte);
    EXPECT_EQ(v["quelle"], f.quelle);
  }
}

TEST_F(VerlaufTest, RingCellsCarryTheNewestEarlierSampleAcrossShortSilences) {
  // Every 10 s, one sample before the window: all 60 one-second cells carry
  // a value, the key figures count each real sample once.
  z.aufnehmen(cpu(100), nullptr, t - 65);
  for (int i = 0; i < 6; ++i) z.aufnehmen(cpu(10.0 * (i + 1)), nullptr, t - 55 + 10 * i);
  const Json v = *z.verlauf("cpu", "1m");
  for (const Json& p : v["punkte"]) EXPECT_FALSE(p["v"].is_null()) << p.dump();
  EXPECT_EQ(v["punkte"][0]["v"], 100.0) << "bridged by the sample before the window";
  EXPECT_EQ(v["kennzahlen"]["mittel"], 35.0);
  EXPECT_EQ(v["kennzahlen"]["spitze"], 60.0);
  EXPECT_FALSE(v["luecken"].get<bool>());

  // After the last sample, cells ending at most 16 s later carry it.
  Zentrale e(std::nullopt, {.uhr = [this] { return t; }});
  e.aufnehmen(cpu(7), nullptr, t - 30);
  const Json w = *e.verlauf("cpu", "1m");
  const auto& punkte = w["punkte"];
  EXPECT_TRUE(punkte[28]["v"].is_null());
  EXPECT_EQ(punkte[29]["v"], 7.0);
  EXPECT_EQ(punkte[44]["v"], 7.0);
  EXPECT_TRUE(punkte[45]["v"].is_null());
  EXPECT_FALSE(w["luecken"].get<bool>());

  // A cell whose own sample lacks the quantity takes no hold-over.
  Zentrale g(std::nullopt, {.uhr = [this] { return t; }});
  g.aufnehmen(Json{{"gpu", 5.0}}, nullptr, t - 3);
  g.aufnehmen(Json{{"ram", 1.0}}, nullptr, t - 2);
  const Json gpu = *g.verlauf("gpu", "1m");
  EXPECT_EQ(gpu["punkte"][56]["v"], 5.0);
  EXPECT_TRUE(gpu["punkte"][57]["v"].is_null());
}

TEST_F(VerlaufTest, GapsCountOnlyBetweenMeasuredCells) {
  const Json leer = *z.verlauf("cpu", "1h");
  const std::int64_t anfang = leer["anfang"].get<std::int64_t>();
  for (int k : {3, 4, 5}) z.aufnehmen(cpu(1), nullptr, anfang + 60.0 * k + 1);
  t += 2;  // past the reuse time
  EXPECT_FALSE(z.verlauf("cpu", "1h")->at("luecken").get<bool>());
  z.aufnehmen(cpu(1), nullptr, anfang + 60.0 * 9 + 1);
  t += 2;
  const Json v = *z.verlauf("cpu", "1h");
  EXPECT_TRUE(v["luecken"].get<bool>());
  EXPECT_TRUE(v["punkte"][6]["v"].is_null());
}

TEST_F(VerlaufTest, WaitsShowPerCellWithCountsAndLevels) {
  const Json ohne = *z.verlauf("warte", "10m");
  EXPECT_TRUE(ohne["kennzahlen"]["mittel"].is_null());
  EXPECT_EQ(ohne["kennzahlen"]["diktate"], 0);
  EXPECT_EQ(ohne["kennzahlen"]["okay"], 0);

  z.diktat_fertig(1.0, {.ts = t - 100});
  z.diktat_fertig(3.0, {.ts = t - 100});
  z.diktat_fertig(6.0, {.ts = t - 20});
  const Json v = *z.verlauf("warte", "10m");
  std::size_t mit = 0;
  for (const Json& p : v["punkte"]) {
    if (p["n"] == 0) {
      EXPECT_TRUE(p["v"].is_null());
      EXPECT_EQ(p["a"], "");
      continue;
    }
    ++mit;
    if (p["n"] == 2) {
      EXPECT_EQ(p["v"], 2.0);
      EXPECT_EQ(p["s"], 3.0);
      EXPECT_EQ(p["a"], "gelb");
    }
  }
  EXPECT_EQ(mit, 2u);
  EXPECT_FALSE(v["luecken"].get<bool>());
  EXPECT_EQ(v["kennzahlen"]["diktate"], 3);
  EXPECT_EQ(v["kennzahlen"]["schnell"], 1);
  EXPECT_EQ(v["kennzahlen"]["langsam"], 1);
  EXPECT_EQ(v["kennzahlen"]["okay"], 1);
  EXPECT_EQ(v["kennzahlen"]["spitze"], 6.0);
  EXPECT_EQ(v["ampelSpitze"], "rot");
}

TEST_F(VerlaufTest, DictatingAndIdleAveragesShowOnlyTogether) {
  z.melde_zustand("listening");
  z.aufnehmen(cpu(50), nullptr, t - 5);
  const Json nur_diktat = *z.verlauf("cpu", "10m");
  EXPECT_TRUE(nur_diktat["kennzahlen"]["beimDiktat"].is_null());
  EXPECT_TRUE(nur_diktat["kennzahlen"]["leerlauf"].is_null());
  z.melde_zustand("idle");
  z.aufnehmen(cpu(10), nullptr, t - 4);
  const Json beide = *z.verlauf("cpu", "10m");
  EXPECT_EQ(beide["kennzahlen"]["beimDiktat"], 50.0);
  EXPECT_EQ(beide["kennzahlen"]["leerlauf"], 10.0);
}

TEST_F(VerlaufTest, LongPeriodsAreReusedUntilTheirTimeOrANewDictation) {
  auto erste = z.verlauf("ram", "woche");
  t += 10;
  EXPECT_EQ(z.verlauf("ram", "woche"), erste) << "the same result";
  z.diktat_fertig(1.0);
  auto neu = z.verlauf("ram", "woche");
  EXPECT_NE(neu, erste);
  t += 31;
  EXPECT_NE(z.verlauf("ram", "woche"), neu);
  auto monat = z.verlauf("ram", "monat");
  t -= 100;
  EXPECT_NE(z.verlauf("ram", "monat"), monat) << "a clock set back computes afresh";
  EXPECT_NE(z.verlauf("ram", "10m"), z.verlauf("ram", "10m")) << "short periods are never reused";
}

}  // namespace
}  // namespace quorvel::verbrauch
