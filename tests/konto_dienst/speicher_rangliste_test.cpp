// The ranking's storage, on every backend.
#include <thread>
#include <tuple>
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

// A rotation that reads its answer with it gives what the rotation, the
// account and the word stand give one after the other, for each kind of
// token; only a live or consumed token gets the account and the words.
TEST_P(SpeicherTest, ARotationWithItsAnswerReadsWhatTheSingleStepsRead) {
  Konto a = konto_mit("a");
  a.avatar = "fuchs";
  a.einstellungen = R"({"sprache":"de"})";
  for (const Konto& k : {a, konto_mit("leer")}) ASSERT_TRUE(s().konto_anlegen(k));
  ASSERT_TRUE(s().woerter_buchen("a", "r1", "2026-03-09", 5, 1));
  ASSERT_TRUE(s().woerter_buchen("a", "r2", "2026-03-10", 40, 1));
  // Days are texts to the store: one with the separator of the days'
  // encoding in it and one with characters of several bytes read back whole.
  s().tage_vermerken("a", {"2026-03-16", "2026-03-09", "4:ab:", "2026-03-1\u00e4"});
  for (const auto& [sitzung, konto, token] : {std::tuple{"s1", "a", "h1"}, {"s2", "leer", "l1"}, {"s3", "a", "e1"}}) {
    Sitzung neu;
    neu.id = sitzung;
    neu.konto_id = konto;
    neu.fingerprint = std::string("fp-") + sitzung;
    s().sitzung_anlegen(neu, token);
  }
  s().sitzung_beenden("s3", 5);
  const std::vector<std::pair<std::string, std::string>> spannen = {
      {"", ""}, {"2026-03-10", "2026-03-10"}, {"2026-03-09", "2026-03-15"}, {"2026-03-17", ""}};
  using Art = Erneuerung::Art;
  struct Fall {
    const char* alt;
    const char* neu;
    Art art;
    const char* konto;  // nullptr: no account read
  };
  const Fall faelle[] = {
      {"h1", "h2", Art::Gedreht, "a"},     {"h1", "h3", Art::Verbraucht, "a"}, {"l1", "l2", Art::Gedreht, "leer"},
      {"nope", "n2", Art::Unbekannt, nullptr}, {"e1", "e2", Art::Beendet, nullptr}, {"h2", "h4", Art::Gedreht, "a"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.alt);
    const ErneuerungMitStand r = s().erneuern_und_lesen(f.alt, f.neu, "sealed", "2.0", 20, spannen);
    EXPECT_EQ(r.erneuerung.art, f.art);
    if (!f.konto) {
      EXPECT_FALSE(r.konto);
      EXPECT_TRUE(r.stand.woerter.empty());
      EXPECT_TRUE(r.stand.tage.empty());
      continue;
    }
    EXPECT_EQ(r.erneuerung.konto_id, f.konto);
    const auto einzeln = s().konto(f.konto);
    ASSERT_TRUE(r.konto);
    EXPECT_EQ(r.konto->id, einzeln->id);
    EXPECT_EQ(r.konto->email, einzeln->email);
    EXPECT_EQ(r.konto->avatar, einzeln->avatar);
    EXPECT_EQ(r.konto->einstellungen, einzeln->einstellungen);
    EXPECT_EQ(r.konto->version, einzeln->version);
    const Wortstand w = s().wortstand(f.konto, spannen);
    EXPECT_EQ(r.stand.woerter, w.woerter);
    EXPECT_EQ(r.stand.tage, w.tage);
  }
  // The rotations stand as erneuern's would: h2 was consumed by the last.
  EXPECT_EQ(s().erneuern("h2", "h5", "", "", 30).art, Art::Verbraucht);
  EXPECT_EQ(s().erneuern("h4", "h6", "", "", 30).art, Art::Gedreht);
  EXPECT_EQ(s().wortstand("a", spannen).tage.size(), 4u);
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
