#include <algorithm>
#include <thread>
#include <tuple>
#include <vector>

#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

Konto konto_mit(const std::string& id, const std::string& email) {
  Konto k;
  k.id = id;
  k.email = email;
  k.email_norm = email;
  k.passwort_hash = "$argon2id$x";
  k.erstellt_at = 100;
  k.einstellungen = "{}";
  return k;
}

Sitzung sitzung_mit(const std::string& id, const std::string& konto_id, int64_t at) {
  Sitzung s;
  s.id = id;
  s.konto_id = konto_id;
  s.fingerprint = "fp-" + id;
  s.device_name = "PC " + id;
  s.erstellt_at = at;
  s.zuletzt_at = at;
  return s;
}

TEST_P(SpeicherTest, AccountsAreUniqueByAddressAndGuestKeyAndSurviveAReopen) {
  Konto a = konto_mit("a", "a@x.example");
  a.totp_reserve = "[]";
  a.avatar = "fuchs";
  ASSERT_TRUE(s().konto_anlegen(a));
  EXPECT_FALSE(s().konto_anlegen(konto_mit("b", "a@x.example")));
  EXPECT_FALSE(s().konto_anlegen(konto_mit("a", "c@x.example")));

  // Guests have no address: two of them do not collide on the empty one.
  Konto g1 = konto_mit("g1", "");
  g1.gast = true;
  g1.gast_schluessel = "key-1";
  Konto g2 = g1;
  g2.id = "g2";
  g2.gast_schluessel = "key-2";
  ASSERT_TRUE(s().konto_anlegen(g1));
  ASSERT_TRUE(s().konto_anlegen(g2));
  Konto g3 = g1;
  g3.id = "g3";
  EXPECT_FALSE(s().konto_anlegen(g3));

  neu_oeffnen();
  auto gelesen = s().konto_nach_email("a@x.example");
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(gelesen->id, "a");
  EXPECT_EQ(gelesen->avatar, "fuchs");
  EXPECT_EQ(gelesen->passwort_hash, "$argon2id$x");
  EXPECT_EQ(s().konto_nach_gast("key-2")->id, "g2");
  EXPECT_FALSE(s().konto_nach_gast(""));
  EXPECT_FALSE(s().konto_nach_email("b@x.example"));
  EXPECT_GE(s().schema_version(), 1);
}

TEST_P(SpeicherTest, SavingAnAccountKeepsAddressesUnique) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  ASSERT_TRUE(s().konto_anlegen(konto_mit("b", "b@x.example")));
  Konto b = *s().konto("b");
  b.email_norm = "a@x.example";
  EXPECT_FALSE(s().konto_speichern(b));
  b.email_norm = "b2@x.example";
  b.totp_aktiv = true;
  b.loeschung_faellig_at = 500;
  EXPECT_TRUE(s().konto_speichern(b));
  EXPECT_TRUE(s().konto("b")->totp_aktiv);
  EXPECT_EQ(s().faellige_loeschungen(499).size(), 0u);
  EXPECT_EQ(s().faellige_loeschungen(500), std::vector<std::string>{"b"});
  EXPECT_FALSE(s().konto_speichern(konto_mit("gone", "g@x.example")));
}

TEST_P(SpeicherTest, AWriteFromAStaleCopyDoesNotUndoAnotherOne) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  // Two requests, here on two instances sharing the data, read one account.
  auto zweite = GetParam().oeffnen(ort_);
  Konto hier = *s().konto("a");
  Konto dort = *zweite->konto("a");
  hier.einstellungen = R"({"x":1})";
  ASSERT_TRUE(s().konto_speichern(hier));
  dort.avatar = "fuchs";
  EXPECT_FALSE(zweite->konto_speichern(dort));
  EXPECT_EQ(s().konto("a")->einstellungen, R"({"x":1})");
  EXPECT_EQ(s().konto("a")->avatar, "");
}

TEST_P(SpeicherTest, ConcurrentChangesToOneAccountAllLand) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  auto zweite = GetParam().oeffnen(ort_);
  constexpr int N = 6, SCHRITTE = 10;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < N; ++i)
      threads.emplace_back([&, i] {
        Speicher& db = i % 2 ? *zweite : s();
        for (int j = 0; j < SCHRITTE; ++j)
          EXPECT_TRUE(db.konto_aendern("a", [](Konto& k) {
            ++k.totp_letzter_schritt;
            return true;
          }));
      });
  }
  EXPECT_EQ(s().konto("a")->totp_letzter_schritt, N * SCHRITTE);
  // A change that declines, and one on an account that is gone, write nothing.
  EXPECT_FALSE(s().konto_aendern("a", [](Konto& k) {
    k.avatar = "nie";
    return false;
  }));
  EXPECT_EQ(s().konto("a")->avatar, "");
  EXPECT_FALSE(s().konto_aendern("weg", [](Konto&) { return true; }));
  // A refused write (the address is taken) ends instead of trying forever.
  ASSERT_TRUE(s().konto_anlegen(konto_mit("b", "b@x.example")));
  EXPECT_FALSE(s().konto_aendern("b", [](Konto& k) {
    k.email_norm = "a@x.example";
    return true;
  }));
}

TEST_P(SpeicherTest, TextThatLooksLikeSqlIsStoredAsText) {
  const std::string boese = "x'); DROP TABLE konten; --@x.example";
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", boese)));
  EXPECT_EQ(s().konto_nach_email(boese)->email, boese);
  EXPECT_TRUE(s().konto("a"));
}

TEST_P(SpeicherTest, RemovingAnAccountTakesItsSessionsTokensAndCodes) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  s().sitzung_anlegen(sitzung_mit("s1", "a", 10), "h1");
  s().code_setzen("a", "reset", "c", 1000);
  s().bericht_ablegen("s1", "tempo", "{}", 10);
  s().konto_entfernen("a");
  EXPECT_FALSE(s().konto("a"));
  EXPECT_FALSE(s().sitzung("s1"));
  EXPECT_FALSE(s().sitzung_des_tokens("h1"));
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  EXPECT_FALSE(s().code_einloesen("a", "reset", "c", 10));
}

TEST_P(SpeicherTest, SessionsListEndAndMove) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  ASSERT_TRUE(s().konto_anlegen(konto_mit("b", "b@x.example")));
  s().sitzung_anlegen(sitzung_mit("s1", "a", 10), "h1");
  s().sitzung_anlegen(sitzung_mit("s2", "a", 20), "h2");
  s().sitzung_anlegen(sitzung_mit("s3", "a", 30), "h3");
  ASSERT_EQ(s().aktive_sitzungen("a").size(), 3u);
  EXPECT_EQ(s().aktive_sitzungen("a")[0].fingerprint, "fp-s1");

  s().sitzung_beenden("s1", 40);
  EXPECT_EQ(s().sitzung("s1")->beendet_at, 40);
  s().sitzung_beenden("s1", 50);
  EXPECT_EQ(s().sitzung("s1")->beendet_at, 40);

  s().alle_sitzungen_beenden("a", 60, "s3");
  auto rest = s().aktive_sitzungen("a");
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].id, "s3");

  s().sitzung_umhaengen("s3", "b");
  // Read together, the session names the account it hangs on now.
  auto paar = s().sitzung_mit_konto("s3");
  ASSERT_TRUE(paar);
  EXPECT_EQ(paar->first.fingerprint, "fp-s3");
  EXPECT_EQ(paar->second.id, "b");
  EXPECT_EQ(paar->second.email, "b@x.example");
  EXPECT_EQ(paar->second.erstellt_at, 100);
  EXPECT_FALSE(s().sitzung_mit_konto("nope"));
  s().sitzung_vermerken("s3", "1.2.3", 70);
  EXPECT_TRUE(s().aktive_sitzungen("a").empty());
  EXPECT_EQ(s().aktive_sitzungen("b")[0].app_version, "1.2.3");
  EXPECT_EQ(s().aktive_sitzungen("b")[0].zuletzt_at, 70);
  s().sitzung_vermerken("s3", "", 80);
  EXPECT_EQ(s().sitzung("s3")->app_version, "1.2.3");
  s().bericht_ablegen("s3", "tempo", R"({"a":1})", 80);
  s().bericht_ablegen("s3", "tempo", R"({"a":2})", 81);
  EXPECT_EQ(s().berichte("s3", "tempo"), (std::vector<std::string>{R"({"a":1})", R"({"a":2})"}));
  EXPECT_TRUE(s().berichte("s3", "absturz").empty());

  // Without an exception every session ends.
  s().alle_sitzungen_beenden("b", 90);
  EXPECT_TRUE(s().aktive_sitzungen("b").empty());
}

TEST_P(SpeicherTest, RotationConsumesOnceAndTellsWhatALaterUseGot) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  s().sitzung_anlegen(sitzung_mit("s1", "a", 10), "h1");

  auto e = s().erneuern("h1", "h2", "sealed-2", "2.0.1", 20);
  EXPECT_EQ(e.art, Erneuerung::Art::Gedreht);
  EXPECT_EQ(e.sitzung_id, "s1");
  EXPECT_EQ(e.konto_id, "a");
  EXPECT_EQ(e.fingerprint, "fp-s1");
  // The same step notes the session as used, by the version reported.
  EXPECT_EQ(s().sitzung("s1")->zuletzt_at, 20);
  EXPECT_EQ(s().sitzung("s1")->app_version, "2.0.1");

  e = s().erneuern("h1", "h3", "sealed-3", "", 25);
  EXPECT_EQ(e.art, Erneuerung::Art::Verbraucht);
  EXPECT_EQ(e.verbraucht_at, 20);
  EXPECT_EQ(e.nachfolger_hash, "h2");
  EXPECT_EQ(e.nachfolger_geheim, "sealed-2");
  EXPECT_FALSE(e.nachfolger_verbraucht);
  EXPECT_FALSE(s().sitzung_des_tokens("h3"));

  ASSERT_EQ(s().erneuern("h2", "h4", "sealed-4", "", 30).art, Erneuerung::Art::Gedreht);
  EXPECT_EQ(s().sitzung("s1")->app_version, "2.0.1");
  EXPECT_TRUE(s().erneuern("h1", "h5", "", "", 35).nachfolger_verbraucht);

  // A proposed successor that already exists is refused, nothing consumed.
  EXPECT_EQ(s().erneuern("h4", "h2", "", "", 40).art, Erneuerung::Art::Unbekannt);
  EXPECT_EQ(s().erneuern("h4", "h6", "", "", 41).art, Erneuerung::Art::Gedreht);

  EXPECT_EQ(s().erneuern("nope", "h7", "", "", 42).art, Erneuerung::Art::Unbekannt);
  s().sitzung_beenden("s1", 50);
  EXPECT_EQ(s().erneuern("h6", "h8", "", "", 51).art, Erneuerung::Art::Beendet);
  EXPECT_EQ(s().sitzung_des_tokens("h1"), "s1");
}

TEST_P(SpeicherTest, ConsumedTokensAreForgottenAfterTheirTime) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  s().sitzung_anlegen(sitzung_mit("s1", "a", 10), "h1");
  ASSERT_EQ(s().erneuern("h1", "h2", "", "", 20).art, Erneuerung::Art::Gedreht);
  ASSERT_EQ(s().erneuern("h2", "h3", "", "", 30).art, Erneuerung::Art::Gedreht);
  ASSERT_EQ(s().erneuern("h3", "h4", "", "", 20 + VERBRAUCHT_AUFBEWAHREN_S + 1).art, Erneuerung::Art::Gedreht);
  EXPECT_FALSE(s().sitzung_des_tokens("h1"));
  EXPECT_EQ(s().erneuern("h2", "h9", "", "", 40 + VERBRAUCHT_AUFBEWAHREN_S).art, Erneuerung::Art::Verbraucht);
  EXPECT_EQ(s().sitzung_des_tokens("h4"), "s1");
}

TEST_P(SpeicherTest, ConcurrentRotationsOfOneTokenLetExactlyOneWin) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  s().sitzung_anlegen(sitzung_mit("s1", "a", 10), "h1");
  constexpr int N = 8;
  std::vector<Erneuerung::Art> arten(N);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < N; ++i)
      threads.emplace_back([&, i] { arten[i] = s().erneuern("h1", "n" + std::to_string(i), "", "", 20).art; });
  }
  EXPECT_EQ(std::count(arten.begin(), arten.end(), Erneuerung::Art::Gedreht), 1);
  EXPECT_EQ(std::count(arten.begin(), arten.end(), Erneuerung::Art::Verbraucht), N - 1);
}

TEST_P(SpeicherTest, CodesAreOneTimeAndExpire) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  s().code_setzen("a", "reset", "c1", 100);
  s().code_setzen("a", "reset", "c2", 100);
  EXPECT_FALSE(s().code_einloesen("a", "reset", "c1", 50));
  EXPECT_FALSE(s().code_einloesen("a", "confirm", "c2", 50));
  EXPECT_TRUE(s().code_einloesen("a", "reset", "c2", 50));
  EXPECT_FALSE(s().code_einloesen("a", "reset", "c2", 50));
  s().code_setzen("a", "reset", "c3", 100);
  EXPECT_FALSE(s().code_einloesen("a", "reset", "c3", 100));
}

TEST_P(SpeicherTest, CountersRestartWithEachWindowAndSurviveAReopen) {
  EXPECT_EQ(s().zaehlen("login:a", 100, 60).anzahl, 1);
  EXPECT_EQ(s().zaehlen("login:a", 120, 60).anzahl, 2);
  EXPECT_EQ(s().zaehlen("login:b", 120, 60).anzahl, 1);
  neu_oeffnen();
  auto z = s().zaehlen("login:a", 159, 60);
  EXPECT_EQ(z.anzahl, 3);
  EXPECT_EQ(z.fenster_start, 100);
  z = s().zaehlen("login:a", 160, 60);
  EXPECT_EQ(z.anzahl, 1);
  EXPECT_EQ(z.fenster_start, 160);
  s().zaehler_loeschen("login:a");
  EXPECT_EQ(s().zaehlen("login:a", 161, 60).anzahl, 1);
}

// Every new address leaves a counter; a steady stream of them must not
// grow the table without end.
TEST_P(SpeicherTest, CountersOfEndedWindowsAreForgottenOnTheWay) {
  const int64_t t0 = 1'000'000;
  for (int i = 0; i < 50; ++i) s().zaehlen("login-ip:10.0.0." + std::to_string(i), t0 + i, 900);
  ASSERT_EQ(GetParam().zeilen(ort_, "zaehler"), 50);
  const int64_t t1 = t0 + ZAEHLER_FENSTER_MAX_S + 100;
  EXPECT_EQ(s().zaehlen("login-ip:neu", t1, 900).anzahl, 1);
  EXPECT_EQ(GetParam().zeilen(ort_, "zaehler"), 1);
  // A window still open keeps counting.
  EXPECT_EQ(s().zaehlen("login-ip:neu", t1 + 1, 900).anzahl, 2);
  // One new address every ten minutes for four days: at most a day of them
  // is kept.
  constexpr int64_t ABSTAND = 600;
  for (int i = 0; i < 4 * 144; ++i) s().zaehlen("gast:" + std::to_string(i), t1 + ABSTAND * i, 3600);
  EXPECT_LE(GetParam().zeilen(ort_, "zaehler"), ZAEHLER_FENSTER_MAX_S / ABSTAND + 2);
}

// A session written against a stale read of its account is refused, so a
// count of the account's sessions read beside it still holds.
TEST_P(SpeicherTest, ASessionForAnAccountVersionIsStoredOnlyWhileTheAccountIsAtIt) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  const int64_t v = s().konto("a")->version;
  EXPECT_TRUE(s().sitzung_anlegen(sitzung_mit("s1", "a", 10), "h1", v));
  EXPECT_EQ(s().konto("a")->version, v + 1);
  EXPECT_FALSE(s().sitzung_anlegen(sitzung_mit("s2", "a", 20), "h2", v));
  EXPECT_FALSE(s().sitzung("s2"));
  EXPECT_FALSE(s().sitzung_des_tokens("h2"));
  EXPECT_TRUE(s().sitzung_anlegen(sitzung_mit("s2", "a", 20), "h2", v + 1));
  EXPECT_EQ(s().aktive_sitzungen("a").size(), 2u);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing

namespace quorvel::konto::speicher::testing {
namespace {

// The sync consent and data sets are written only onto the state they were
// read from, live on across a reopen and go with their account.
TEST_P(SpeicherTest, SyncConsentAndDataSetsAreComparedAndSet) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  EXPECT_EQ(s().sync_zustimmung("a").stand, 0);
  EXPECT_FALSE(s().sync_zustimmung("a").granted);
  const SyncZustimmung an{true, 500, 1, 1, 1, 0};
  ASSERT_TRUE(s().sync_zustimmung_setzen("a", an, 0, std::nullopt));
  EXPECT_FALSE(s().sync_zustimmung_setzen("a", an, 0, std::nullopt)) << "a second first write";
  EXPECT_FALSE(s().sync_zustimmung_setzen("fehlt", an, 0, std::nullopt)) << "no such account";
  const SyncZustimmung aus{false, 600, 2, 2, 2, 0};
  EXPECT_FALSE(s().sync_zustimmung_setzen("a", aus, 7, std::nullopt)) << "a stale stand";
  ASSERT_TRUE(s().sync_zustimmung_setzen("a", aus, 1, std::nullopt));

  EXPECT_FALSE(s().sync_blob("a", 2, "dict"));
  ASSERT_TRUE(s().sync_blob_setzen("a", 2, "dict", "{\"ä\":\"' OR 1=1 --\"}", 10, 0));
  EXPECT_FALSE(s().sync_blob_setzen("a", 2, "dict", "{}", 11, 0)) << "base 0 while a copy is stored";
  EXPECT_FALSE(s().sync_blob_setzen("a", 2, "dict", "{}", 11, 9)) << "another base";
  ASSERT_TRUE(s().sync_blob_setzen("a", 2, "history", "[]", 3, 0));
  ASSERT_TRUE(s().sync_blob_setzen("a", 2, "dict", "{\"b\":1}", 12, 10));

  neu_oeffnen();
  const auto z = s().sync_zustimmung("a");
  EXPECT_FALSE(z.granted);
  EXPECT_EQ(z.recorded_at, 600);
  EXPECT_EQ(z.generation, 2);
  EXPECT_EQ(z.choice_generation, 2);
  EXPECT_EQ(z.choice_revision, 2);
  EXPECT_EQ(z.stand, 2);
  ASSERT_TRUE(s().sync_blob("a", 2, "dict"));
  EXPECT_EQ(s().sync_blob("a", 2, "dict")->blob, "{\"b\":1}");
  EXPECT_EQ(s().sync_blob("a", 2, "dict")->updated_at, 12);
  EXPECT_EQ(s().sync_blob("a", 2, "history")->blob, "[]");

  s().konto_entfernen("a");
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  EXPECT_EQ(s().sync_zustimmung("a").stand, 0);
  EXPECT_FALSE(s().sync_blob("a", 2, "dict"));
}

// Each consent generation keeps data sets of its own; a consent write can
// take an older generation's sets over in the same step, and only when the
// write itself goes through.
TEST_P(SpeicherTest, DataSetsOfEachGenerationStayApartAndAreTakenOverWithTheConsent) {
  ASSERT_TRUE(s().konto_anlegen(konto_mit("a", "a@x.example")));
  EXPECT_FALSE(s().sync_daten_generation("a", 9));
  ASSERT_TRUE(s().sync_zustimmung_setzen("a", {true, 500, 1, 1, 1, 0}, 0, std::nullopt));
  ASSERT_TRUE(s().sync_blob_setzen("a", 1, "dict", "eins", 10, 0));
  ASSERT_TRUE(s().sync_blob_setzen("a", 1, "history", "[1]", 11, 0));
  ASSERT_TRUE(s().sync_blob_setzen("a", 2, "dict", "zwei", 20, 0)) << "the same name in another generation";
  EXPECT_EQ(s().sync_blob("a", 1, "dict")->blob, "eins");
  EXPECT_EQ(s().sync_blob("a", 2, "dict")->blob, "zwei");
  EXPECT_FALSE(s().sync_blob("a", 2, "history"));
  EXPECT_EQ(s().sync_daten_generation("a", 9), 2);
  EXPECT_EQ(s().sync_daten_generation("a", 1), 1);
  EXPECT_FALSE(s().sync_daten_generation("a", 0));

  // A write on a stale stand takes nothing over.
  EXPECT_FALSE(s().sync_zustimmung_setzen("a", {true, 600, 3, 3, 2, 0}, 7, 1));
  EXPECT_FALSE(s().sync_blob("a", 3, "dict"));
  ASSERT_TRUE(s().sync_zustimmung_setzen("a", {true, 600, 3, 3, 2, 0}, 1, 1));
  EXPECT_EQ(s().sync_zustimmung("a").generation, 3);
  EXPECT_EQ(s().sync_blob("a", 3, "dict")->blob, "eins");
  EXPECT_EQ(s().sync_blob("a", 3, "dict")->updated_at, 10);
  EXPECT_EQ(s().sync_blob("a", 3, "history")->blob, "[1]");
  EXPECT_EQ(s().sync_blob("a", 1, "dict")->blob, "eins") << "the older generation keeps its copy";
  ASSERT_TRUE(s().sync_blob_setzen("a", 3, "dict", "drei", 12, 10));
  EXPECT_EQ(s().sync_blob("a", 1, "dict")->blob, "eins");

  // All of them at once, by generation and then by name in byte order.
  ASSERT_TRUE(s().konto_anlegen(konto_mit("b", "b@x.example")));
  ASSERT_TRUE(s().sync_blob_setzen("b", 1, "dict", "fremd", 5, 0));
  ASSERT_TRUE(s().sync_blob_setzen("a", 1, "Zahlen", "Z", 13, 0));
  std::vector<std::tuple<int64_t, std::string, std::string, int64_t>> alle;
  for (const auto& d : s().sync_daten_alle("a")) alle.emplace_back(d.generation, d.name, d.blob, d.updated_at);
  EXPECT_EQ(alle, (decltype(alle){{1, "Zahlen", "Z", 13},
                                  {1, "dict", "eins", 10},
                                  {1, "history", "[1]", 11},
                                  {2, "dict", "zwei", 20},
                                  {3, "dict", "drei", 12},
                                  {3, "history", "[1]", 11}}));
  EXPECT_TRUE(s().sync_daten_alle("c").empty());
  // They go with the account, every generation of them.
  s().konto_entfernen("a");
  EXPECT_TRUE(s().sync_daten_alle("a").empty());
  EXPECT_EQ(s().sync_daten_alle("b").size(), 1U);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
