#include "account/frische.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/fassung.h"
#include "account/kontoablage.h"
#include "account/zustand_intern.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

// Nothing listens there: every request fails at once, as offline.
constexpr const char* OFFLINE = "http://127.0.0.1:1";

class FrischeTest : public testing::SitzungTest {
 protected:
  void SetUp() override {
    SitzungTest::SetUp();
    setze_basis(OFFLINE);
  }
  // A refresh was tried: the successor was stored before the request.
  bool versucht() const { return !load_state().refresh_next.empty(); }
};

struct Frist {
  const char* name;
  double exp_ab_jetzt;  // 0: no expiry known
  double margin;
  bool erneuert;
};

class FristTest : public FrischeTest, public ::testing::WithParamInterface<Frist> {};

TEST_P(FristTest, ErneuertNurWennDieRestzeitNichtGroesserAlsDerRandIst) {
  AccountState st = sitzung("anna", GetParam().exp_ab_jetzt);
  if (GetParam().exp_ab_jetzt == 0) st.access_exp = 0.0;
  save_state(st);
  const auto aus = ensure_fresh(st, GetParam().margin);
  ASSERT_TRUE(aus);
  EXPECT_EQ(versucht(), GetParam().erneuert);
  // Offline never ends the session.
  EXPECT_TRUE(aus->is_logged_in());
  EXPECT_EQ(aus->access_token, st.access_token);
}

INSTANTIATE_TEST_SUITE_P(Faelle, FristTest,
                         ::testing::Values(Frist{"EinSekundeUeberDemRand", 121, 120, false},
                                           Frist{"GenauAmRand", 120, 120, true},
                                           Frist{"OhneAblauf", 0, 120, true},
                                           Frist{"RandNull", 5, 0, false},
                                           Frist{"LangerRand", 3600, 4000, true}),
                         testing::NachName());

TEST_F(FrischeTest, UnlesbareDateiLaesstDenZustandInDerHand) {
  const AccountState st = sitzung("anna", 10);
  kontoablage::schreibe_atomar(datei(), "kein zustand");
  const auto stand = intern::schreibstand();
  EXPECT_EQ(ensure_fresh(st), st);
  EXPECT_EQ(intern::schreibstand(), stand);
  EXPECT_EQ(ensure_fresh(std::nullopt), std::nullopt);
  EXPECT_EQ(force_refresh(), std::nullopt);
}

TEST_F(FrischeTest, DiePlatteSchlaegtDieKopieDesAufrufers) {
  const AccountState alt = sitzung("anna", 10);
  // Signed out meanwhile.
  EXPECT_FALSE(ensure_fresh(alt)->is_logged_in());
  EXPECT_FALSE(force_refresh()->is_logged_in());
  // Another process rotated and holds a fresh token: taken without a request.
  AccountState rotiert = sitzung("anna");
  rotiert.refresh_token = "r-anna-2";
  save_state(rotiert);
  EXPECT_EQ(ensure_fresh(alt), rotiert);
  EXPECT_FALSE(versucht());
}

TEST_F(FrischeTest, OfflineBleibtAngemeldetUndDerRueckhaltSpartDieNaechsteAnfrage) {
  const AccountState st = sitzung("anna", 10);
  save_state(st);
  const auto erst = ensure_fresh(st);
  ASSERT_TRUE(erst && erst->is_logged_in());
  EXPECT_GT(_rueckhalt_frist(session_identity(st)), mono->seconds());
  const auto stand = intern::schreibstand();
  const auto zweit = ensure_fresh(*erst);
  EXPECT_TRUE(zweit->is_logged_in());
  EXPECT_EQ(intern::schreibstand(), stand);  // nothing prepared, nothing sent
}

TEST_F(FrischeTest, WaechterNeinLiestNichtsUndGibtDenPlatzZurueck) {
  const AccountState st = sitzung("anna", 10);
  save_state(st);
  std::function<bool()> aussen = [] { return true; };
  intern::session_write_guard() = aussen;
  const int vorher = lesungen.load();
  EXPECT_EQ(ensure_fresh(st, 120.0, [] { return false; }), st);
  EXPECT_EQ(lesungen.load(), vorher);
  ASSERT_TRUE(intern::session_write_guard());
  EXPECT_EQ(intern::session_write_guard().target_type(), aussen.target_type());
  // A guard that turns false just before the refresh stops it too.
  int fragen = 0;
  EXPECT_EQ(ensure_fresh(st, 120.0, [&] { return ++fragen < 2; }), st);
  EXPECT_FALSE(versucht());
  intern::session_write_guard() = {};
}

TEST_F(FrischeTest, ZwangserneuerungOhneSitzungGibtDiePlatte) {
  EXPECT_EQ(force_refresh(60.0), AccountState{});
}

TEST_F(FrischeTest, UnterDerZustandssperreIstEinFehler) {
  const std::lock_guard lock(intern::state_lock());
  EXPECT_THROW(ensure_fresh(angemeldet("anna")), LockReihenfolge);
  EXPECT_THROW(force_refresh(), LockReihenfolge);
}

using testing::FakeKontoServer;

class FrischeNetzTest : public testing::SitzungTest {
 protected:
  AccountState anmelden(double exp_ab_jetzt) {
    const AccountState st = sitzung("anna", exp_ab_jetzt);
    save_state(st);
    fake.sitzung("r-anna", "u-anna", "s-anna", "anna@example.org");
    return st;
  }
  std::size_t erneuerungen() const { return anfragen_an("/refresh").size(); }
};

TEST_F(FrischeNetzTest, AchtGleichzeitigeAufruferDrehenEinmal) {
  const AccountState st = anmelden(-10);
  std::vector<std::optional<AccountState>> ergebnisse(8);
  std::vector<std::thread> faeden;
  for (auto& e : ergebnisse) faeden.emplace_back([&] { e = ensure_fresh(st); });
  for (auto& f : faeden) f.join();
  EXPECT_EQ(erneuerungen(), 1u);
  const AccountState gespeichert = load_state();
  EXPECT_NE(gespeichert.access_token, st.access_token);
  for (const auto& e : ergebnisse) {
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, gespeichert);
  }
}

TEST_F(FrischeNetzTest, VersionsmeldungErzwingtEineErneuerung) {
  const AccountState st = sitzung("anna", 3600);
  save_state(st);
  fake.sitzung("r-anna", "u-anna", "s-anna", "anna@example.org");
  ASSERT_TRUE(std::filesystem::remove(_fassung_pfad()) || !std::filesystem::exists(_fassung_pfad()));
  const auto neu = ensure_fresh(st);
  EXPECT_EQ(erneuerungen(), 1u);
  EXPECT_EQ(_fassung_gemeldet(), _app_version());
  // Reported now: a valid token needs nothing more.
  ensure_fresh(neu);
  EXPECT_EQ(erneuerungen(), 1u);
}

TEST_F(FrischeNetzTest, ZweimalAbgelehntEndetDieSitzung) {
  const AccountState st = anmelden(-10);
  fake.skript("/refresh", {FakeKontoServer::json(401, {{"code", "session_invalid"}}),
                           FakeKontoServer::json(401, {{"code", "session_invalid"}})});
  const auto aus = ensure_fresh(st);
  ASSERT_TRUE(aus);
  EXPECT_TRUE(aus->session_rejected);
  EXPECT_FALSE(aus->is_logged_in());
}

TEST_F(FrischeNetzTest, ZwangserneuerungMitDrossel) {
  anmelden(3600);
  // Right after a sign-in nothing throttles.
  _clear_session_backoff();
  const auto erst = force_refresh(60.0);
  EXPECT_EQ(erneuerungen(), 1u);
  ASSERT_TRUE(erst && erst->is_logged_in());
  wand.store(wand.load() + 30);
  EXPECT_EQ(force_refresh(60.0), load_state());
  EXPECT_EQ(erneuerungen(), 1u);
  // The default never throttles.
  force_refresh();
  EXPECT_EQ(erneuerungen(), 2u);
  // A forced refresh without new tokens starts no throttle.
  _last_force_at.store(0.0);
  fake.skript("/refresh", {FakeKontoServer::json(503, {{"retry_after", 5}})});
  force_refresh(60.0);
  EXPECT_EQ(erneuerungen(), 3u);
  EXPECT_DOUBLE_EQ(_last_force_at.load(), 0.0);
}

TEST_F(FrischeNetzTest, ZweiterAufrufImRueckhaltSchicktNichts) {
  const AccountState st = anmelden(-10);
  fake.skript("/refresh", {FakeKontoServer::abbruch()});
  const auto erst = ensure_fresh(st);
  ASSERT_TRUE(erst && erst->is_logged_in());
  EXPECT_EQ(erst->access_token, st.access_token);
  const auto zweit = ensure_fresh(*erst);
  EXPECT_TRUE(zweit->is_logged_in());
  EXPECT_EQ(erneuerungen(), 1u);
}

}  // namespace
}  // namespace quorvel::account
