// The ranking's storage, on every backend.
#include <thread>
#include <vector>

#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

Konto konto_mit(const std::string& id) {
  Konto k;
  k.id = id;
  k.email = id + "@example.org";
  k.email_norm = k.email;
  k.passwort_hash = "$argon2id$x";
  k.einstellungen = "{}";
  return k;
}

TEST_P(SpeicherTest, WordReportsCountOncePerReportIdAndSumPerSpan) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(s().konto_anlegen(konto_mit(id)));
  EXPECT_TRUE(s().woerter_buchen("a", "r1", "2026-03-10", 40, 1));
  EXPECT_FALSE(s().woerter_buchen("a", "r1", "2026-03-10", 40, 2));
  EXPECT_TRUE(s().woerter_buchen("b", "r1", "2026-03-10", 7, 2));  // another account's id
  EXPECT_TRUE(s().woerter_buchen("a", "r2", "2026-03-11", 10, 3));
  EXPECT_TRUE(s().woerter_buchen("c", "r9", "2026-03-11", 99, 3));
  ASSERT_TRUE(s().profil_setzen({"a", "Anna", "", true, false}));
  ASSERT_TRUE(s().profil_setzen({"b", "Ben", "", true, true}));
  ASSERT_TRUE(s().profil_setzen({"c", "Cleo", "", false, false}));  // takes no part
  EXPECT_FALSE(s().profil_setzen({"c", "Anna", "", true, false}));
  EXPECT_EQ(s().profil("c")->handle, "Cleo");
  neu_oeffnen();
  const auto alle = s().rangliste("", "");
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_EQ(alle[0].handle, "Anna");
  EXPECT_EQ(alle[0].woerter, 50);
  EXPECT_EQ(alle[1].woerter, 7);
  const auto tag = s().rangliste("2026-03-11", "2026-03-11");
  ASSERT_EQ(tag.size(), 1u);
  EXPECT_EQ(tag[0].woerter, 10);
  EXPECT_EQ(s().woerter_von("c", "2026-03-11", "2026-03-31"), 99);
  EXPECT_EQ(s().woerter_von("a", "2026-04-01", ""), 0);
  s().tage_vermerken("a", {"2026-03-11", "2026-03-10", "2026-03-11"});
  EXPECT_EQ(s().aktive_tage("a"), (std::vector<std::string>{"2026-03-10", "2026-03-11"}));
  s().konto_entfernen("a");
  EXPECT_EQ(s().rangliste("", "").size(), 1u);
}

// The one read a token answer makes gives what the single reads give:
// each span's sum in the order asked, the days in order; an account with
// no days and no words still gets a sum for every span.
TEST_P(SpeicherTest, TheWordStandReadsEverySpanAndTheDaysAtOnce) {
  for (const char* id : {"a", "leer"}) ASSERT_TRUE(s().konto_anlegen(konto_mit(id)));
  ASSERT_TRUE(s().woerter_buchen("a", "r1", "2026-03-09", 5, 1));
  ASSERT_TRUE(s().woerter_buchen("a", "r2", "2026-03-10", 40, 1));
  ASSERT_TRUE(s().woerter_buchen("a", "r3", "2026-03-16", 100, 1));
  s().tage_vermerken("a", {"2026-03-16", "2026-03-09", "2026-03-10"});
  const std::vector<std::pair<std::string, std::string>> spannen = {
      {"", ""}, {"2026-03-10", "2026-03-10"}, {"2026-03-09", "2026-03-15"}, {"2026-03-17", ""}, {"", "2026-03-09"}};
  const Wortstand a = s().wortstand("a", spannen);
  EXPECT_EQ(a.woerter, (std::vector<int64_t>{145, 40, 45, 0, 5}));
  EXPECT_EQ(a.tage, (std::vector<std::string>{"2026-03-09", "2026-03-10", "2026-03-16"}));
  const Wortstand leer = s().wortstand("leer", spannen);
  EXPECT_EQ(leer.woerter, (std::vector<int64_t>(spannen.size(), 0)));
  EXPECT_TRUE(leer.tage.empty());
}

TEST_P(SpeicherTest, OneReportFromTwoDevicesAtOnceIsCountedOnce) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a")));
  std::atomic<int> neu{0};
  std::vector<std::thread> geraete;
  for (int i = 0; i < 4; ++i) {
    geraete.emplace_back([&] { neu += s().woerter_buchen("a", "gleich", "2026-03-10", 5, 1) ? 1 : 0; });
  }
  for (auto& t : geraete) t.join();
  EXPECT_EQ(neu.load(), 1);
  EXPECT_EQ(s().woerter_von("a", "", ""), 5);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing

namespace quorvel::konto::speicher::testing {
namespace {

TEST_P(SpeicherTest, ABattleMovesOnOnlyFromTheStateItWasIn) {
  for (const char* id : {"a", "b"}) {
    Konto k;
    k.id = id;
    k.email = k.email_norm = std::string(id) + "@example.org";
    k.passwort_hash = "$argon2id$x";
    k.einstellungen = "{}";
    ASSERT_TRUE(s().konto_anlegen(k));
  }
  ASSERT_TRUE(s().profil_setzen({"a", "Anna", "", true, true}));
  ASSERT_TRUE(s().profil_setzen({"b", "anton", "", true, false}));
  EXPECT_EQ(s().handles_suchen("AN", 5), (std::vector<std::string>{"Anna"}));
  EXPECT_EQ(s().profil_nach_handle("anton")->konto_id, "b");
  s().battle_anlegen({"x1", "a", "b", "woche", "offen", 10, 0, 0, ""});
  Battle los{"x1", "a", "b", "woche", "laeuft", 10, 20, 30, ""};
  EXPECT_TRUE(s().battle_umstellen(los, "offen"));
  EXPECT_FALSE(s().battle_umstellen(los, "offen"));
  EXPECT_EQ(s().battle("x1")->status, "laeuft");
  EXPECT_EQ(s().battles("b").size(), 1u);
  ASSERT_TRUE(s().woerter_buchen("b", "r", "2026-03-10", 9, 25));
  EXPECT_EQ(s().woerter_zwischen("b", 20, 30), 9);
  EXPECT_EQ(s().woerter_zwischen("b", 26, 30), 0);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
