#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "account/besitz_stand.h"
#include "account/dpapi_schutz.h"
#include "account/konto_stand.h"
#include "account/lesebuendel.h"
#include "account/zustand_intern.h"
#include "platform/data_protection.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "konto_fixture.h"
#include "log_fang.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using account::AccountState;
using account::Json;

std::string lies(const fs::path& p) {
  std::string s;
  (void)file_ops::read(p, s);
  return s;
}

class KontoDatei : public KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    logging::get("konto").add_handler(fang);
  }
  void TearDown() override {
    logging::get("konto").remove_handler(fang);
    KontoTest::TearDown();
  }
  void schreibe_roh(const std::string& inhalt) { ASSERT_FALSE(atomic_file::replace(datei(), inhalt)); }
  void schreibe_geschuetzt(const std::string& klartext) {
    const auto blob = account::geraete_schutz::_dpapi(klartext, true);
    ASSERT_TRUE(blob);
    schreibe_roh(*blob);
  }
  std::shared_ptr<LogFang> fang = std::make_shared<LogFang>();
};

TEST_F(KontoDatei, RoundTripKeepsEveryFieldButDevicesAndStoresNoPlainText) {
  AccountState st = angemeldet("anna");
  st.srv_words_total = 12345;
  st.srv_stats_at = 17.5;
  st.session_rejected = false;
  st.diagnostic_disabled_locally = false;
  st.microsoft_protection_record = {{"version", "3"}};
  st.korrektur_text = "Grüße";
  st.devices = Json::array({{{"name", "PC"}}});
  account::save_state(st);

  const auto gelesen = account::load_state_strict();
  ASSERT_TRUE(gelesen);
  AccountState erwartet = st;
  erwartet.devices = Json::array();
  EXPECT_EQ(*gelesen, erwartet);
  EXPECT_EQ(lies(datei()).find("anna@example.org"), std::string::npos);
  // The mirror in the program root holds the same bytes.
  EXPECT_EQ(lies(paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "account.bin"), lies(datei()));
}

TEST_F(KontoDatei, MissingFileIsTheSignedOutStateAndIsLoggedOnce) {
  account::save_state(angemeldet("anna"));
  (void)account::load_state();
  fs::remove(datei());
  fs::remove(paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "account.bin");

  const auto streng = account::load_state_strict();
  ASSERT_TRUE(streng);
  EXPECT_EQ(*streng, AccountState{});
  EXPECT_EQ(account::load_state(), AccountState{});
  EXPECT_EQ(account::rescue_owner_key(), "local");
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Zustand gelesen: LEER (Grund: fehlt)"), 1);
}

// What a file that is there but cannot be read gives: never the signed-out
// state from the strict reader, so a caller holding a good state keeps it.
TEST_F(KontoDatei, UnreadableFilesGiveNone) {
  const struct {
    const char* fall;
    std::function<void()> anlegen;
  } faelle[] = {
      {"empty", [this] { schreibe_roh(""); }},
      {"garbage", [this] { schreibe_roh("\x01\x02 not a blob"); }},
      {"cut off", [this] {
         account::save_state(angemeldet("anna"));
         const std::string ganz = lies(datei());
         schreibe_roh(ganz.substr(0, ganz.size() - 5));
       }},
      {"protected non-json", [this] { schreibe_geschuetzt("{\"status\": "); }},
      {"protected array", [this] { schreibe_geschuetzt("[1, 2]"); }},
      {"field of the wrong kind", [this] { schreibe_geschuetzt(R"({"v": 1, "refresh_token": 7})"); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    f.anlegen();
    EXPECT_FALSE(account::load_state_strict());
    EXPECT_EQ(account::load_state(), AccountState{});
    EXPECT_EQ(account::rescue_owner_key(), "");
  }
}

TEST_F(KontoDatei, FileOfAnotherUsersProtectionGivesNone) {
  account::save_state(angemeldet("anna"));
  const std::string blob = lies(datei());
  // Another user: other data folders, so another protection key.
  TearDown();
  SetUp();
  schreibe_roh(blob);
  EXPECT_FALSE(account::load_state_strict());
  EXPECT_EQ(lies(datei()), blob) << "an unreadable file stays untouched";
}

TEST_F(KontoDatei, PlainTextFileIsReadAndProtectedAgain) {
  schreibe_roh(R"( {"v": 1, "email": "a@example.org", "refresh_token": "r", "unbekannt": 5})");
  const auto st = account::load_state_strict();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->email, "a@example.org");
  EXPECT_FALSE(st->session_rejected);
  EXPECT_TRUE(st->is_logged_in());
  const auto zeilen = fang->zeilen();
  EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), "account.bin lag als 'klartext' vor - wird neu verschluesselt"),
            zeilen.end());
  EXPECT_EQ(lies(datei()).find("a@example.org"), std::string::npos);
  EXPECT_EQ(account::load_state_strict(), st);
}

TEST_F(KontoDatei, SecondReadIsServedFromTheCacheUntilAWrite) {
  account::save_state(angemeldet("anna"));
  (void)account::load_state();
  const int nach_erster = lesungen;
  EXPECT_EQ(account::load_state().email, "anna@example.org");
  EXPECT_EQ(lesungen, nach_erster);
  account::save_state(angemeldet("bert"));
  EXPECT_EQ(account::load_state().email, "bert@example.org");
  EXPECT_EQ(lesungen, nach_erster + 1);
}

TEST_F(KontoDatei, FalseGuardWritesNothing) {
  account::save_state(angemeldet("anna"));
  const std::string vorher = lies(datei());
  account::save_state(angemeldet("bert"), [] { return false; });
  int aufrufe = 0;
  // Current at the first look, overtaken once the lock is held.
  account::save_state(angemeldet("bert"), [&] { return ++aufrufe == 1; });
  EXPECT_EQ(lies(datei()), vorher);
  EXPECT_EQ(account::load_state().email, "anna@example.org");
}

TEST_F(KontoDatei, FailedWriteKeepsTheOldFileAndTheCacheCurrent) {
  account::save_state(angemeldet("anna"));
  (void)account::load_state();
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path& t) {
    return s == atomic_file::Step::Rename && t.filename() == "account.bin" ? std::make_error_code(std::errc::io_error)
                                                                           : std::error_code();
  });
  account::save_state(angemeldet("bert"));
  atomic_file::set_fault_injector({});
  EXPECT_EQ(account::load_state().email, "anna@example.org");

  // Only the main place fails: the newer mirror carries the state over.
  const auto ziel = datei();
  atomic_file::set_fault_injector([ziel](atomic_file::Step s, const fs::path& t) {
    return s == atomic_file::Step::Rename && t == ziel ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  account::save_state(angemeldet("bert"));
  atomic_file::set_fault_injector({});
  EXPECT_EQ(account::load_state().email, "bert@example.org");
}

TEST_F(KontoDatei, MirrorStandsInForAMissingMainFile) {
  account::save_state(angemeldet("anna"));
  const auto besitz = account::besitz_lesen();
  fs::remove(datei());
  EXPECT_EQ(account::load_state_strict()->email, "anna@example.org");
  EXPECT_TRUE(fs::exists(datei()));
  EXPECT_FALSE(account::besitz_unveraendert(besitz)) << "a takeover changes the file";
}

TEST_F(KontoDatei, ANewerMirrorTheReaderRefusesNeverReplacesAGoodFile) {
  account::save_state(angemeldet("anna"));
  const std::string gut = lies(datei());
  const fs::path spiegel = paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "account.bin";
  Json fremd = account::als_json(angemeldet("bert"));
  for (const auto& [feld, wert] : {std::pair<const char*, Json>{"srv_streak", "3"}, {"email", 5},
                                   {"refresh_token", Json::array()}}) {
    SCOPED_TRACE(feld);
    Json kaputt = fremd;
    kaputt[feld] = wert;
    const auto blob = account::geraete_schutz::_dpapi(kaputt.dump(), true);
    ASSERT_TRUE(blob);
    ASSERT_FALSE(atomic_file::replace(spiegel, *blob));
    fs::last_write_time(spiegel, fs::last_write_time(datei()) + std::chrono::hours(1));
    account::intern::zs_verwerfen();
    ASSERT_TRUE(account::load_state_strict());
    EXPECT_EQ(account::load_state_strict()->email, "anna@example.org");
    EXPECT_EQ(lies(datei()), gut);
  }
}

TEST_F(KontoDatei, AnAccountFolderRemovedMeanwhileIsMadeAgain) {
  account::save_state(angemeldet("anna"));
  fs::remove_all(datei().parent_path());
  EXPECT_EQ(account::load_state_strict()->email, "anna@example.org") << "the mirror carries it over";
  fs::remove_all(datei().parent_path());
  account::save_state(angemeldet("bert"));
  EXPECT_TRUE(fs::exists(datei()));
  EXPECT_EQ(account::load_state().email, "bert@example.org");
}

TEST_F(KontoDatei, RescueOwnerKeyFollowsTheSession) {
  AccountState st = angemeldet("anna");
  account::save_state(st);
  EXPECT_EQ(account::rescue_owner_key(), "account:" + account::account_key("anna@example.org"));
  st.session_rejected = true;
  account::save_state(st);
  EXPECT_EQ(account::rescue_owner_key(), "") << "a refused session still carrying its address";
}

TEST_F(KontoDatei, BesitzHoldsUntilTheNextWrite) {
  account::save_state(angemeldet("anna"));
  const auto besitz = account::besitz_lesen();
  EXPECT_EQ(besitz.owner, "account:" + account::account_key("anna@example.org"));
  EXPECT_TRUE(account::besitz_unveraendert(besitz));
  // A token renewal keeps the account but writes the file.
  account::save_state(angemeldet("anna"));
  EXPECT_FALSE(account::besitz_unveraendert(besitz));
}

TEST_F(KontoDatei, OlderProtectedFormIsReadAndProtectedAgain) {
  const std::string klartext = account::als_json(angemeldet("anna")).dump();
  const auto alt = platform::dpapi::protect(platform::dpapi::as_bytes(klartext));
  ASSERT_TRUE(alt.ok());
  schreibe_roh(std::string(alt.value.begin(), alt.value.end()));
  EXPECT_EQ(account::load_state_strict()->email, "anna@example.org");
  const auto zeilen = fang->zeilen();
  EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), "account.bin lag als 'alt' vor - wird neu verschluesselt"),
            zeilen.end());
  EXPECT_EQ(account::geraete_schutz::_entschluessele(lies(datei())).second, account::geraete_schutz::DPAPI_NEU);
}

// Data beside a missing main file that cannot be taken over, a JSON text
// behind a byte-order mark: present but unreadable, and left where they lie.
TEST_F(KontoDatei, UnreadableDataIsNeverTheSignedOutStateAndIsNeverMoved) {
  const fs::path spiegel = paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "account.bin";
  ASSERT_FALSE(atomic_file::replace(spiegel, "fremder blob"));
  EXPECT_FALSE(account::load_state_strict());
  EXPECT_FALSE(fs::exists(datei()));
  EXPECT_EQ(lies(spiegel), "fremder blob");
  fs::remove(spiegel);
  schreibe_geschuetzt("\xEF\xBB\xBF{\"v\": 1, \"refresh_token\": \"r\"}");
  EXPECT_FALSE(account::load_state_strict());
  schreibe_roh("\xEF\xBB\xBF{\"v\": 1, \"refresh_token\": \"r\"}");
  EXPECT_FALSE(account::load_state_strict());
}

TEST_F(KontoDatei, ARefusedProtectionWritesNothingAndLogsOneLine) {
  account::save_state(angemeldet("anna"));
  const std::string vorher = lies(datei());
  platform::dpapi::set_knob(platform::dpapi::Knob::Refuses);
  account::save_state(angemeldet("bert"));
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);
  EXPECT_EQ(lies(datei()), vorher);
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Zustand NICHT gespeichert: DPAPI hat abgelehnt"), 1);
  EXPECT_EQ(account::load_state().email, "anna@example.org");
}

// Unprotecting is what makes a read slow: a cache hit, and a bundle's
// second read, unprotect nothing.
TEST_F(KontoDatei, AFileIsUnprotectedOncePerChange) {
  account::save_state(angemeldet("anna"));
  auto rufe = platform::dpapi::call_count();
  (void)account::load_state();
  EXPECT_EQ(platform::dpapi::call_count(), rufe + 1);
  rufe = platform::dpapi::call_count();
  (void)account::load_state();
  {
    account::lesebuendel b;
    (void)account::load_state();
    (void)account::load_state_strict();
    (void)account::besitz_lesen();
  }
  EXPECT_EQ(platform::dpapi::call_count(), rufe);
}

TEST_F(KontoDatei, TheThreadsSessionGuardAppliesWhenTheCallerPassesNone) {
  account::save_state(angemeldet("anna"));
  std::thread([&] {
    account::intern::session_write_guard() = [] { return false; };
    account::save_state(angemeldet("bert"));
    EXPECT_EQ(account::load_state().email, "anna@example.org");
    account::save_state(angemeldet("bert"), [] { return true; });
    EXPECT_EQ(account::load_state().email, "bert@example.org") << "a guard passed in wins";
  }).join();
  account::save_state(angemeldet("carl"));
  EXPECT_EQ(account::load_state().email, "carl@example.org") << "the guard was that thread's alone";
}

TEST(StateLock, CountsHowDeepTheThreadHoldsIt) {
  EXPECT_EQ(account::intern::StateLock::tiefe(), 0);
  {
    const std::lock_guard a(account::intern::state_lock());
    const std::lock_guard b(account::intern::state_lock());
    EXPECT_EQ(account::intern::StateLock::tiefe(), 2);
    std::thread([] { EXPECT_EQ(account::intern::StateLock::tiefe(), 0); }).join();
  }
  EXPECT_EQ(account::intern::StateLock::tiefe(), 0);
}

// -- the read bundle

TEST_F(KontoDatei, BundleSharesOneReadingAlsoOfAnUnreadableFile) {
  schreibe_roh("kaputt");
  (void)account::load_state_strict();
  lesungen = 0;
  (void)account::load_state_strict();
  EXPECT_EQ(lesungen, 1) << "failures are never cached outside a bundle";
  lesungen = 0;
  {
    account::lesebuendel b;
    EXPECT_FALSE(account::load_state_strict());
    {
      account::lesebuendel innen;
      EXPECT_FALSE(account::load_state_strict());
    }
    EXPECT_EQ(account::rescue_owner_key(), "");
    EXPECT_FALSE(account::load_state_strict());
  }
  EXPECT_EQ(lesungen, 1);
  (void)account::load_state_strict();
  EXPECT_EQ(lesungen, 2) << "the bundle ends with its block";
}

TEST_F(KontoDatei, WriteOrForeignReplacementEndsSharing) {
  account::save_state(angemeldet("anna"));
  account::lesebuendel b;
  EXPECT_EQ(account::load_state().email, "anna@example.org");
  account::save_state(angemeldet("bert"));
  EXPECT_EQ(account::load_state().email, "bert@example.org");
  // Another process replaces the file: this process's write state does not see it.
  const std::string bert = lies(datei());
  account::save_state(angemeldet("carl"));
  const int vorher = lesungen;
  EXPECT_EQ(account::load_state().email, "carl@example.org");
  EXPECT_EQ(lesungen, vorher + 1);
  schreibe_roh(bert);
  EXPECT_EQ(account::load_state().email, "bert@example.org");
}

TEST_F(KontoDatei, WorkerInheritsTheReading) {
  account::save_state(angemeldet("anna"));
  EXPECT_FALSE(account::buendel_mitgeben());
  account::lesebuendel b;
  (void)account::load_state();
  const auto erbe = account::buendel_mitgeben();
  ASSERT_TRUE(erbe);
  const int vorher = lesungen;
  std::string gelesen;
  std::thread([&] {
    account::lesebuendel geerbt(erbe);
    gelesen = account::load_state().email;
  }).join();
  EXPECT_EQ(gelesen, "anna@example.org");
  EXPECT_EQ(lesungen, vorher);

  // A reading taken before a save is no longer good for the worker.
  account::save_state(angemeldet("bert"));
  std::thread([&] {
    account::lesebuendel geerbt(erbe);
    gelesen = account::load_state().email;
  }).join();
  EXPECT_EQ(gelesen, "bert@example.org");
  EXPECT_EQ(lesungen, vorher + 1);
}

// -- the record and its signed payload

TEST_F(KontoTest, LoggedInNeedsAnUnrefusedRefreshToken) {
  AccountState st;
  EXPECT_FALSE(st.is_logged_in());
  EXPECT_FALSE(st.ist_gast());
  EXPECT_FALSE(st.letzter_serverkontakt());
  EXPECT_EQ(st.anzeige_email(), "");
  st = angemeldet("anna", -86400);
  EXPECT_TRUE(st.is_logged_in()) << "an access token expired a day ago";
  st.session_rejected = true;
  EXPECT_FALSE(st.is_logged_in());
}

TEST_F(KontoTest, ExpiredSignedTokenStillGivesItsIdentity) {
  const AccountState st = angemeldet("anna", -3600);
  EXPECT_EQ(account::session_identity(st), std::make_pair(std::string("u-anna"), std::string("s-anna")));
  const Json stand = account::als_stand(st);
  EXPECT_EQ(account::session_identity(stand), account::session_identity(st));
  EXPECT_TRUE(account::is_logged_in(stand));

  Signierer fremd;
  AccountState gefaelscht = st;
  gefaelscht.access_token = fremd.token({{"sub", "u-anna"}, {"sid", "s-anna"}, {"exp", jetzt_s() + 60}});
  EXPECT_EQ(account::session_identity(gefaelscht), account::session_identity(AccountState{}));
}

// Only an access token names the session: a signed token of another kind
// is no identity, expired or not.
TEST_F(KontoTest, OnlyAnAccessTokenNamesTheSession) {
  const Json basis = {{"sub", "u-anna"}, {"sid", "s-anna"}};
  const std::pair<std::string, std::string> anna{"u-anna", "s-anna"};
  const struct {
    Json zusatz;
    bool identitaet;
  } faelle[] = {
      {{{"exp", jetzt_s() + 60}}, true},
      {{{"exp", jetzt_s() - 60}}, true},
      {{{"exp", jetzt_s() + 60}, {"typ", "access"}}, true},
      {{{"exp", jetzt_s() - 60}, {"typ", "refresh"}}, false},
      {{{"exp", jetzt_s() + 60}, {"typ", ""}}, false},
      {{{"exp", jetzt_s() + 60}, {"purpose", "2fa-pending"}}, false},
      {{{"exp", jetzt_s() - 60}, {"purpose", "legal-proof"}}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.zusatz.dump());
    Json p = basis;
    p.update(f.zusatz);
    AccountState st;
    st.access_token = server.token(p);
    EXPECT_EQ(account::session_identity(st) == anna, f.identitaet);
  }
}

TEST_F(KontoTest, GuestFromTheSignedFlagElseTheAddress) {
  const struct {
    Json gast;
    std::string email;
    bool erwartet;
  } faelle[] = {
      {true, "", true},          {1, "", true},
      {"1", "", true},           {"0", "", false},
      {0, "", false},            {false, "", false},
      {nullptr, "", false},      {nullptr, "  Gast-7@GAST.quorvel.invalid ", true},
      {0, "x@example.org", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.gast.dump() + " " + f.email);
    AccountState st;
    st.email = f.email;
    Json p = {{"exp", jetzt_s() + 60}};
    if (!f.gast.is_null()) p["gast"] = f.gast;
    st.access_token = server.token(p);
    EXPECT_EQ(st.ist_gast(), f.erwartet);
    EXPECT_EQ(st.anzeige_email(), f.erwartet ? "" : f.email);
  }
}

TEST_F(KontoTest, AHeldStateTellsAGuestByItsAddress) {
  EXPECT_TRUE(account::ist_gast(Json{{"email", "gast-7@gast.quorvel.invalid"}}));
  EXPECT_FALSE(account::ist_gast(Json{{"email", "x@example.org"}}));
  EXPECT_FALSE(account::ist_gast(Json("kein Zustand")));
}

TEST_F(KontoTest, LastServerContactPrefersTheSignedTime) {
  AccountState st;
  st.access_token = server.token({{"issued_at", 500}, {"exp", jetzt_s() + 60}});
  st.checked_at = 99;
  EXPECT_EQ(st.letzter_serverkontakt(), 0.5);
  st.access_token = server.token({{"issued_at", " 1500 "}, {"exp", jetzt_s() + 60}});
  EXPECT_EQ(st.letzter_serverkontakt(), 1.5) << "a number sent as text";
  for (const Json& kein : {Json(0), Json(""), Json("bald"), Json::array()}) {
    st.access_token = server.token({{"issued_at", kein}, {"exp", jetzt_s() + 60}});
    EXPECT_EQ(st.letzter_serverkontakt(), 99.0) << kein.dump();
  }
  st.checked_at = 0;
  EXPECT_FALSE(st.letzter_serverkontakt());
}

TEST(KontoSchluessel, Vectors) {
  EXPECT_EQ(account::account_key("test@example.org"), "36272788ea81ece1");
  EXPECT_EQ(account::account_key("  Test@Example.ORG "), "36272788ea81ece1");
  EXPECT_EQ(account::account_key("grüße@bücher.de"), "b6e1e455efc1ffd3");
  EXPECT_EQ(account::account_key("   "), "");
}

}  // namespace
}  // namespace quorvel::testing
