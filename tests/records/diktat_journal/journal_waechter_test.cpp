#include <stdexcept>

#include "dictation/audio/ereignis.h"
#include "journal_fixture.h"

namespace quorvel::diktat_journal::testing {
namespace {

TEST(Frist, IsTwoMinutesPlusFourTimesTheAudio) {
  const std::pair<std::optional<double>, double> FAELLE[] = {
      {0.0, 120.0}, {std::nullopt, 120.0}, {-5.0, 120.0}, {15.0, 180.0}, {60.0, 360.0}, {90.5, 482.0}, {600.0, 2520.0}};
  for (auto [dauer, frist] : FAELLE) EXPECT_EQ(frist_fuer(dauer), frist) << dauer.value_or(-1);
}

TEST_F(JournalTest, TheVerdictNeedsAnOpenDictationAndPrefersDeadOverLate) {
  Journal& j = neu();
  std::string k = j.beginnen();
  std::string zu = j.beginnen();
  j.ende(zu, GEMELDET, "D-401", {.protokoll = false});
  struct Fall {
    std::string kennung;
    std::optional<bool> lebt;
    double jetzt, frist_ende;
    std::optional<double> tot_seit;
    std::optional<std::string_view> urteil;
  };
  const Fall FAELLE[] = {
      {zu, false, 1000, 10, 0, std::nullopt},
      {"unbekannt", false, 1000, 10, 0, std::nullopt},
      {k, false, 12.0, 100, 10.0, TOT},
      {k, false, 11.99, 100, 10.0, std::nullopt},
      {k, false, 11.99, 11.99, 10.0, FRIST},
      {k, std::nullopt, 50, 100, 0.0, std::nullopt},
      {k, std::nullopt, 100, 100, 0.0, FRIST},
      {k, false, 100, 100, 0.0, TOT},
      {k, true, 99, 100, std::nullopt, std::nullopt},
  };
  for (const auto& f : FAELLE) {
    EXPECT_EQ(j.pruefe(f.kennung, f.lebt, f.jetzt, f.frist_ende, f.tot_seit), f.urteil)
        << f.kennung << " " << f.jetzt << " " << f.frist_ende;
  }
}

class WaechterTest : public JournalTest {
 protected:
  Journal& mit_uhr() {
    Naehte n;
    n.uhr = uhr;
    Journal& j = neu(n);
    j.aktivieren();
    return j;
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  audio::Ereignis gerufen;
  std::mutex m;
  std::vector<std::string> urteile;
  std::function<void(const std::string&, std::string_view)> rueckruf(bool werfen = false) {
    return [this, werfen](const std::string& k, std::string_view urteil) {
      {
        std::lock_guard lock(m);
        urteile.push_back(k + " " + std::string(urteil));
      }
      gerufen.setzen();
      if (werfen) throw std::runtime_error("Rueckruf kaputt");
    };
  }
};

TEST_F(WaechterTest, AWorkerThatIsGoneIsReportedDeadAfterItsGrace) {
  Journal& j = mit_uhr();
  std::string k = j.beginnen();
  const double start = uhr->seconds();
  j.waechter(k, frist_fuer(10.0), [] { return false; }, rueckruf());
  ASSERT_TRUE(gerufen.warten(60.0));
  EXPECT_TRUE(j.abschliessen());
  EXPECT_EQ(urteile, (std::vector<std::string>{k + " tot"}));
  EXPECT_GE(uhr->seconds() - start, 3.0);
  EXPECT_LT(uhr->seconds() - start, 4.5);
}

TEST_F(WaechterTest, ADictationPastItsDeadlineIsReportedLateOnce) {
  Journal& j = mit_uhr();
  std::string k = j.beginnen();
  const double start = uhr->seconds();
  j.waechter(k, 5.0, [] { return true; }, rueckruf());
  ASSERT_TRUE(gerufen.warten(60.0));
  EXPECT_TRUE(j.abschliessen());
  EXPECT_EQ(urteile, (std::vector<std::string>{k + " frist"}));
  EXPECT_GE(uhr->seconds() - start, 5.0);
  EXPECT_TRUE(j.offen(k)) << "the callback decides the end";
}

TEST_F(WaechterTest, ARaisingCallbackEndsTheDictationWithD903) {
  Journal& j = mit_uhr();
  std::string k = j.beginnen();
  j.waechter(k, 1.0, [] { return true; }, rueckruf(true));
  ASSERT_TRUE(gerufen.warten(60.0));
  EXPECT_TRUE(j.abschliessen());
  EXPECT_EQ(urteile.size(), 1u);
  EXPECT_EQ(j.eintrag(k)->code, "D-903");
  EXPECT_EQ(j.eintrag(k)->z, GEMELDET);
  auto b = berichte();
  EXPECT_EQ(std::count(b.begin(), b.end(), "diktat_waechter: " + k + ": std::runtime_error: Rueckruf kaputt"), 1);
}

TEST_F(WaechterTest, AnInactiveJournalStartsNoWatchdog) {
  Journal& j = neu();
  std::string k = j.beginnen();
  auto zeuge = std::make_shared<int>(0);
  std::weak_ptr<int> lebt = zeuge;
  j.waechter(k, 0.0, [zeuge] { return false; }, rueckruf());
  zeuge.reset();
  EXPECT_TRUE(lebt.expired());
}

// The dictation ends while the watchdog looks: the look finds it ended and
// the watchdog stops without a verdict.
TEST_F(WaechterTest, ADictationThatEndsGetsNoVerdict) {
  Journal& j = mit_uhr();
  std::string k = j.beginnen();
  audio::Ereignis schaut, beendet;
  j.waechter(k, 1e9, [&] {
    schaut.setzen();
    beendet.warten(30.0);
    return false;
  }, rueckruf());
  ASSERT_TRUE(schaut.warten(60.0));
  j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false});
  beendet.setzen();
  EXPECT_TRUE(j.abschliessen());
  EXPECT_TRUE(urteile.empty());
}

}  // namespace
}  // namespace quorvel::diktat_journal::testing
