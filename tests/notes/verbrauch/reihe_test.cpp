#include "notes/verbrauch/verlauf.h"

#include <gtest/gtest.h>

#include "probe_bau.h"

#include <string>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using testbau::mit_wert;

constexpr double JETZT = 1'700'000'000.0;  // a multiple of 3600 and of 600

std::string eimer(std::int64_t k, int n, double s, double m, int dn = 0, double dsum = 0.0) {
  const std::string f = std::to_string(s), p = std::to_string(m), d = std::to_string(dsum);
  return "[" + std::to_string(k) + "," + std::to_string(n) + ",[" + f + "," + f + "," + f + "," + f + "," + f + "],[" +
         p + "," + p + "," + p + "," + p + "," + p + "]," + std::to_string(dn) + ",[" + d + "," + d + "," + d + "," + d +
         "," + d + "]]";
}

Verlauf geladen(const std::string& minuten, const std::string& stunden) {
  Verlauf v;
  v.laden("{\"version\":1,\"minuten\":[" + minuten + "],\"stunden\":[" + stunden + "]}");
  return v;
}

std::size_t vorhandene(const Reihe& r) {
  std::size_t n = 0;
  for (const auto& w : r.werte) n += w.has_value();
  return n;
}

TEST(VerbrauchReihe, EmptyRingGivesThePreparedSeries) {
  const Reihe r = Verlauf().reihe(CPU, MINUTE, JETZT);
  ASSERT_EQ(r.werte.size(), 60u);
  EXPECT_EQ(vorhandene(r), 0u);
  EXPECT_EQ(r.spitzen.size(), 60u);
  EXPECT_EQ(r.zeiten, std::vector<double>(60, 0.0));
  EXPECT_FALSE(r.lang);
  EXPECT_FALSE(r.luecke);
  EXPECT_FALSE(r.mittel || r.spitze || r.leerlauf || r.diktat);
  EXPECT_EQ(r.beginn, 0.0);
  EXPECT_EQ(r.ende, 0.0);
}

TEST(VerbrauchReihe, EmptyBucketsGiveAWholeRecordingOfTwoHours) {
  const Reihe r = Verlauf().reihe(RAM, GESAMT, JETZT);
  ASSERT_EQ(r.werte.size(), 120u);
  EXPECT_EQ(vorhandene(r), 0u);
  EXPECT_TRUE(r.lang);
  EXPECT_FALSE(r.luecke);
  EXPECT_FALSE(r.mittel);
  EXPECT_EQ(r.beginn, JETZT - 7200.0);
  EXPECT_EQ(r.ende, JETZT);
  EXPECT_EQ(r.zeiten[1] - r.zeiten[0], 60.0);
}

TEST(VerbrauchReihe, ALoneSampleFillsTheLastPointWithFullWeight) {
  Verlauf v;
  v.probe(mit_wert(JETZT, 500.0, CPU, 7.5));
  const Reihe r = v.reihe(CPU, ZEHN_MINUTEN, JETZT);
  EXPECT_EQ(vorhandene(r), 1u);
  EXPECT_EQ(r.werte.back(), 7.5);
  EXPECT_EQ(r.mittel, 7.5);
  EXPECT_EQ(r.spitze, 7.5);
  EXPECT_EQ(r.zeiten.back(), JETZT);
  EXPECT_EQ(r.beginn, JETZT - 600.0);
  EXPECT_EQ(r.ende, JETZT);
}

TEST(VerbrauchReihe, ShortPeriodsHoldTheLastValueAndShowThePeakOfAPoint) {
  Verlauf v;
  // Every 10 s over a minute and a bit; the oldest lies before the window.
  for (int i = 0; i <= 7; ++i) v.probe(mit_wert(JETZT - 70 + i * 10, 100.0 + i * 10, CPU, i));
  const Reihe minute = v.reihe(CPU, MINUTE, JETZT);
  EXPECT_EQ(minute.werte[0], 1.0) << "before its first sample a point shows the value before the window";
  EXPECT_EQ(minute.werte[9], 2.0);
  EXPECT_EQ(minute.werte[10], 2.0);
  EXPECT_EQ(minute.werte[59], 7.0);
  EXPECT_EQ(minute.spitzen, minute.werte);

  const Reihe stunde = v.reihe(CPU, STUNDE, JETZT);
  EXPECT_EQ(stunde.werte[119], 7.0) << "the 30 s point holds the higher of its samples";
  EXPECT_EQ(stunde.werte[118], 4.0);
}

TEST(VerbrauchReihe, PointsOpenAfterTheirStartAndCloseOnTheirEnd) {
  Verlauf v;
  const double neueste = 1000.0;
  const double beginn = neueste - 600.0;
  v.probe(mit_wert(0.0, beginn, CPU, 9.0));
  v.probe(mit_wert(0.0, beginn + 5.0, CPU, 1.0));
  v.probe(mit_wert(0.0, beginn + 5.001, CPU, 2.0));
  v.probe(mit_wert(JETZT, neueste, CPU, 3.0));
  const Reihe r = v.reihe(CPU, ZEHN_MINUTEN, JETZT);
  EXPECT_EQ(r.werte[0], 1.0);
  EXPECT_EQ(r.werte[1], 2.0);
  EXPECT_EQ(r.spitze, 3.0) << "the sample on the window start only sets the held value";
}

TEST(VerbrauchReihe, APauseWeighsAtMostThirtySecondsAndNoTimeWeighsNothing) {
  Verlauf v;
  v.probe(mit_wert(JETZT - 300, 0.0, CPU, 10.0));
  v.probe(mit_wert(JETZT, 300.0, CPU, 40.0, true));
  v.probe(mit_wert(JETZT, 300.0, CPU, 100.0, true));
  const Reihe r = v.reihe(CPU, STUNDE, JETZT);
  EXPECT_DOUBLE_EQ(*r.mittel, (10.0 * 1.0 + 40.0 * 30.0) / 31.0);
  EXPECT_EQ(r.leerlauf, 10.0);
  EXPECT_EQ(r.diktat, 40.0);
  EXPECT_EQ(r.spitze, 100.0);
}

TEST(VerbrauchReihe, StoppedSamplingKeepsItsHourWhileTheDayEndsNow) {
  Verlauf v;
  const double stopp = JETZT - 7200.0;
  for (int i = 0; i < 120; ++i) v.probe(mit_wert(stopp - 3600 + i * 30, i * 30.0, CPU, 5.0));
  const Reihe stunde = v.reihe(CPU, STUNDE, JETZT);
  EXPECT_EQ(stunde.ende, stopp - 30.0);
  EXPECT_EQ(vorhandene(stunde), 120u);
  const Reihe tag = v.reihe(CPU, TAG, JETZT);
  EXPECT_EQ(tag.ende, JETZT);
  EXPECT_FALSE(tag.werte.back());
  EXPECT_FALSE(tag.luecke) << "empty points after the last value are no gap";
}

TEST(VerbrauchReihe, AnHourWithoutBucketsBetweenOthersIsAGap) {
  const std::int64_t j = static_cast<std::int64_t>(JETZT);
  Verlauf mit = geladen(eimer(j - 7200, 2, 4.0, 3.0) + "," + eimer(j - 600, 2, 8.0, 5.0), "");
  const Reihe r = mit.reihe(CPU, TAG, JETZT);
  EXPECT_TRUE(r.luecke);
  EXPECT_EQ(r.werte[132], 2.0);
  EXPECT_EQ(r.werte[143], 4.0);
  EXPECT_EQ(r.spitzen[143], 5.0);
  EXPECT_DOUBLE_EQ(*r.mittel, 12.0 / 4.0);
  EXPECT_EQ(r.zeiten[0], JETZT - 86400.0);

  Verlauf ohne = geladen(eimer(j - 1200, 2, 4.0, 3.0) + "," + eimer(j - 600, 2, 8.0, 5.0), "");
  EXPECT_FALSE(ohne.reihe(CPU, TAG, JETZT).luecke);
}

TEST(VerbrauchReihe, BucketsWithoutSamplesAreIgnoredWhollyAndDictationsSplit) {
  const std::int64_t j = static_cast<std::int64_t>(JETZT);
  Verlauf v = geladen("", eimer(j - 7200, 0, 50.0, 90.0, 5, 50.0) + "," + eimer(j - 3600, 4, 20.0, 9.0, 1, 8.0));
  const Reihe r = v.reihe(CPU, WOCHE, JETZT);
  EXPECT_EQ(vorhandene(r), 1u);
  EXPECT_EQ(r.spitze, 9.0);
  EXPECT_EQ(r.mittel, 5.0);
  EXPECT_EQ(r.diktat, 8.0);
  EXPECT_EQ(r.leerlauf, 4.0);
}

TEST(VerbrauchReihe, AQuantityNeverMeasuredAveragesZeroOnLongPeriodsAndIsAbsentOnShortOnes) {
  Verlauf v;
  for (int i = 0; i < 5; ++i) v.probe(mit_wert(JETZT - 100 + i, i, GPU, std::nullopt));
  const Reihe lang = v.reihe(GPU, MONAT, JETZT);
  EXPECT_EQ(lang.werte.back(), 0.0);
  EXPECT_FALSE(lang.spitzen.back());
  EXPECT_EQ(lang.mittel, 0.0);
  EXPECT_FALSE(lang.spitze);
  const Reihe kurz = v.reihe(GPU, MINUTE, JETZT);
  EXPECT_EQ(vorhandene(kurz), 0u);
  EXPECT_FALSE(kurz.mittel);
}

TEST(VerbrauchReihe, WholeRecordingWidthFollowsTheSpan) {
  const std::int64_t j = static_cast<std::int64_t>(JETZT);
  const struct {
    std::int64_t erster;
    bool stunden;
    double breite;
  } faelle[] = {
      {j - 10 * 86400, true, 7201.0},
      {j - 10 * 3600, false, 301.0},
      {j - 1800, false, 60.0},
      // Between two and five days a computed width below an hour would leave
      // points between the hour buckets empty: the points are an hour wide.
      {j - 3 * 86400, true, 3600.0},
  };
  for (const auto& f : faelle) {
    const std::string e = eimer(f.erster, 1, 1.0, 1.0);
    Verlauf v = f.stunden ? geladen("", e) : geladen(e, "");
    const Reihe r = v.reihe(CPU, GESAMT, JETZT);
    EXPECT_EQ(r.zeiten[1] - r.zeiten[0], f.breite) << f.erster;
    EXPECT_EQ(vorhandene(r), 1u) << "the bucket lies in the chosen map " << f.erster;
    EXPECT_GE(f.erster, r.beginn);
  }
}

TEST(VerbrauchReihe, ThreeDaysOfHourBucketsShowNoFalseGaps) {
  const std::int64_t j = static_cast<std::int64_t>(JETZT);
  std::string stunden;
  for (std::int64_t k = j - 3 * 86400; k < j; k += 3600) stunden += (stunden.empty() ? "" : ",") + eimer(k, 60, 60.0, 2.0);
  Verlauf v = geladen("", stunden);
  const Reihe r = v.reihe(CPU, GESAMT, JETZT);
  EXPECT_FALSE(r.luecke);
  EXPECT_EQ(vorhandene(r), 72u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
