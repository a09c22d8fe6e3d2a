// The account client against the real account service, started in-process
// on a free loopback port with its data in the test's own folder: the paths
// a user goes through, from sign-up to sign-out, with nothing faked between.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "account/abmeldung.h"
#include "account/account.h"
#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/erneuerung.h"
#include "account/fassung.h"
#include "account/gast.h"
#include "account/gast_aufbewahrung.h"
#include "account/geraete_liste.h"
#include "account/konstanten.h"
#include "account/kontoablage.h"
#include "account/profil.h"
#include "account/signatur_ring.h"
#include "account/token_pruefung.h"
#include "account/zwei_faktor.h"
#include "core/paths.h"
#include "data_folders.h"
#include "konto/dienst.h"
#include "laufender_dienst.h"
#include "konto/totp.h"

namespace quorvel::testing {
namespace {

using account::AccountState;
using account::Json;

constexpr const char* PASSWORT = "lange-genug-1";

class DienstVerbund : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    account::setze_uhren(nullptr, [this] { return static_cast<double>(jetzt()); });
    konto::Einstellungen e;
    e.datenordner = dienst_ordner();
    e.sofort_bestaetigen = sofort_bestaetigen;
    e.uhr = [this] { return jetzt(); };
    dienst_ = std::make_unique<LaufenderDienst>(std::move(e));
  }
  void TearDown() override {
    dienst_.reset();
    account::gast_aufbewahrung::vergessen();
    account::setze_app_version_quelle({});
    account::setze_uhren(nullptr, {});
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }

  // The machine's time plus what the test moved on; the service and the
  // client read the same.
  int64_t jetzt() const {
    const auto echt = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(echt).count() + versatz.load();
  }

  // A new account of `name`, signed in with e-mail and password.
  AccountState registriert_und_angemeldet(const std::string& name) {
    const auto antwort = account::signup(adresse(name), PASSWORT);
    EXPECT_TRUE(antwort.ok) << antwort.message;
    AccountState st = account::login(adresse(name), PASSWORT);
    EXPECT_EQ(st.status, "active") << st.message;
    return st;
  }
  static std::string adresse(const std::string& name) { return name + "@example.org"; }

  // The token answer of a sign-in to the account of `name` from another PC.
  static Json auf_anderem_pc_angemeldet(const std::string& name, const std::string& pc = "anderer-pc") {
    return account::_req("POST", "/login",
                         Json{{"email", adresse(name)},
                              {"password", PASSWORT},
                              {"fingerprint", pc},
                              {"device_name", "Laptop"},
                              {"app_version", "1.0.0"}})
        .body;
  }

  // What the service says to the refresh token `refresh` as the client sends it.
  static int refresh_status(const std::string& refresh) {
    return account::_req("POST", "/refresh", Json{{"refresh", refresh}}).status.value_or(0);
  }

  std::filesystem::path dienst_ordner() const { return work() / "konto-dienst"; }

  // The last line of the newest mail in the service's outbox (its names
  // sort by the moment of writing).
  std::string letzte_zeile_der_post() const {
    std::vector<std::filesystem::path> mails;
    for (const auto& eintrag : std::filesystem::directory_iterator(dienst_ordner() / "outbox")) mails.push_back(eintrag.path());
    EXPECT_FALSE(mails.empty());
    if (mails.empty()) return {};
    std::ifstream f(*std::max_element(mails.begin(), mails.end()), std::ios::binary);
    std::string zeile, letzte;
    while (std::getline(f, zeile)) {
      if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
      if (!zeile.empty()) letzte = zeile;
    }
    return letzte;
  }

  static std::filesystem::path zustand_datei() { return kontoablage::ordner() / "account.bin"; }

  std::atomic<int64_t> versatz{0};
  bool sofort_bestaetigen = true;

 private:
  std::unique_ptr<LaufenderDienst> dienst_;
};

TEST_F(DienstVerbund, SignUpAndSignInStoreTheSessionTheServiceSigned) {
  const AccountState st = registriert_und_angemeldet("ada");
  ASSERT_TRUE(st.is_logged_in());
  EXPECT_EQ(st.email, adresse("ada"));
  EXPECT_FALSE(st.ist_gast());
  const Json payload = account::verify_access(st.access_token);
  ASSERT_TRUE(payload.is_object()) << "the access token fails the key ring";
  EXPECT_TRUE(payload.contains("sub"));
  EXPECT_TRUE(payload.contains("sid"));

  const AccountState gespeichert = account::load_state();
  EXPECT_TRUE(gespeichert.is_logged_in());
  EXPECT_EQ(gespeichert.access_token, st.access_token);
  EXPECT_EQ(gespeichert.refresh_token, st.refresh_token);

  // The same address once more is refused, a wrong password too.
  EXPECT_FALSE(account::signup(adresse("ada"), PASSWORT).ok);
  EXPECT_EQ(account::login(adresse("ada"), "falsch-aber-lang").status, "error");
  EXPECT_EQ(account::load_state().refresh_token, st.refresh_token);
}

TEST_F(DienstVerbund, RepeatedWrongPasswordsHoldTheAddressBackForAWhile) {
  ASSERT_TRUE(account::signup(adresse("paul"), PASSWORT).ok);
  AccountState st;
  for (int versuch = 0; versuch < 20 && st.message != "Zu viele Versuche. Bitte später erneut."; ++versuch) {
    st = account::login(adresse("paul"), "falsch-aber-lang");
    ASSERT_EQ(st.status, "error");
    if (versuch == 0) {
      EXPECT_EQ(st.message, "E-Mail oder Passwort falsch.");
    }
  }
  ASSERT_EQ(st.message, "Zu viele Versuche. Bitte später erneut.");
  EXPECT_EQ(account::login(adresse("paul"), PASSWORT).status, "error");

  versatz += 15 * 60;
  EXPECT_TRUE(account::login(adresse("paul"), PASSWORT).is_logged_in());
}

TEST_F(DienstVerbund, APasswordResetWithTheMailedCodeTakesTheNewPasswordOnly) {
  ASSERT_TRUE(account::signup(adresse("hanna"), PASSWORT).ok);
  const auto start = account::reset_start(adresse("hanna"));
  ASSERT_TRUE(start.first) << start.second;
  const std::string code = letzte_zeile_der_post();
  ASSERT_FALSE(code.empty());

  EXPECT_FALSE(account::reset_finish(adresse("hanna"), "falscher-code", "ganz-neu-2").first);
  const auto ende = account::reset_finish(adresse("hanna"), code, "ganz-neu-2");
  ASSERT_TRUE(ende.first) << ende.second;
  EXPECT_FALSE(account::load_state().is_logged_in());
  EXPECT_EQ(account::login(adresse("hanna"), PASSWORT).status, "error");
  EXPECT_TRUE(account::login(adresse("hanna"), "ganz-neu-2").is_logged_in());
}

TEST_F(DienstVerbund, RefreshRotatesAndTheStoredSessionGoesOn) {
  const AccountState st = registriert_und_angemeldet("ben");
  const std::string sub = account::verify_access(st.access_token).value("sub", "");

  versatz += 60;  // a later token differs from the first
  const AccountState erst = account::refresh(account::load_state());
  ASSERT_TRUE(erst.is_logged_in()) << erst.message;
  EXPECT_NE(erst.refresh_token, st.refresh_token);
  EXPECT_NE(erst.access_token, st.access_token);
  EXPECT_EQ(account::verify_access(erst.access_token).value("sub", ""), sub);
  EXPECT_EQ(account::load_state().refresh_token, erst.refresh_token);

  versatz += 60;
  const AccountState zweit = account::refresh(account::load_state());
  ASSERT_TRUE(zweit.is_logged_in()) << zweit.message;
  EXPECT_NE(zweit.refresh_token, erst.refresh_token);
  EXPECT_EQ(account::verify_access(zweit.access_token).value("sub", ""), sub);
  const AccountState gespeichert = account::load_state();
  EXPECT_EQ(gespeichert.refresh_token, zweit.refresh_token);
  EXPECT_EQ(gespeichert.email, adresse("ben"));
}

TEST_F(DienstVerbund, AnAccountRequestNearTheTokensEndRenewsItFirst) {
  const AccountState st = registriert_und_angemeldet("nora");
  const double exp = account::verify_access(st.access_token).value("exp", 0.0);
  versatz += static_cast<int64_t>(exp) - jetzt() - 60;  // a minute left

  ASSERT_EQ(account::server_me().value("ok", false), true);
  const AccountState jetzt_gespeichert = account::load_state();
  EXPECT_NE(jetzt_gespeichert.refresh_token, st.refresh_token);
  EXPECT_GT(account::verify_access(jetzt_gespeichert.access_token).value("exp", 0.0), exp);
}

TEST_F(DienstVerbund, ACopiedRefreshTokenUsedLaterEndsTheSessionHereToo) {
  const AccountState st = registriert_und_angemeldet("mia");
  ASSERT_TRUE(account::refresh(account::load_state()).is_logged_in());

  versatz += 120;  // past the grace in which a repeat counts as the same device's
  EXPECT_EQ(refresh_status(st.refresh_token), 401);
  const AccountState danach = account::refresh(account::load_state());
  EXPECT_FALSE(danach.is_logged_in());
  EXPECT_TRUE(account::load_state().session_rejected);
}

TEST_F(DienstVerbund, ANewReleaseReachesTheServiceWithTheNextRefresh) {
  registriert_und_angemeldet("karl");
  account::setze_app_version_quelle([] { return std::string("9.8.7"); });
  const AccountState st = account::refresh(account::load_state());
  ASSERT_TRUE(st.is_logged_in()) << st.message;
  EXPECT_EQ(account::_fassung_gemeldet(), "9.8.7");
  const Json geraete = account::list_devices(std::nullopt);
  ASSERT_EQ(geraete.size(), 1u) << geraete.dump();
  EXPECT_EQ(geraete[0].value("app_version", ""), "9.8.7");
}

TEST_F(DienstVerbund, SignOutLeavesNothingOnDiskAndEndsTheServerSession) {
  const AccountState st = registriert_und_angemeldet("cleo");
  ASSERT_TRUE(std::filesystem::exists(zustand_datei()));

  ASSERT_TRUE(account::logout(account::load_state()));
  EXPECT_FALSE(std::filesystem::exists(zustand_datei()));
  EXPECT_FALSE(account::load_state().is_logged_in());
  EXPECT_EQ(refresh_status(st.refresh_token), 401);
}

TEST_F(DienstVerbund, AGuestIsTakenOverByTheAccountSignedInAfter) {
  const AccountState gast = account::gast_start();
  ASSERT_TRUE(gast.is_logged_in()) << gast.message;
  EXPECT_TRUE(gast.ist_gast());
  EXPECT_TRUE(account::load_state().ist_gast());
  // The account page tells a guest when an unused guest account goes.
  ASSERT_EQ(account::server_me().value("ok", false), true);
  EXPECT_GT(account::gast_aufbewahrung::stand().value("inaktivTage", 0), 0);
  EXPECT_GT(account::gast_aufbewahrung::stand().value("fristTage", 0), 0);

  const AccountState konto = registriert_und_angemeldet("dora");
  ASSERT_FALSE(konto.ist_gast());
  const Json ergebnis = account::gast_uebernehmen(gast);
  EXPECT_EQ(ergebnis.value("ok", false), true) << ergebnis.dump();
  EXPECT_EQ(account::load_state().email, adresse("dora"));
  EXPECT_EQ(refresh_status(gast.refresh_token), 401);
  // A repeat, say after a lost answer, counts as done.
  EXPECT_EQ(account::gast_uebernehmen(gast).value("ok", false), true);
}

TEST_F(DienstVerbund, TheProfileKeepsWhatThisPcSent) {
  const AccountState st = registriert_und_angemeldet("ida");
  // What the legal mask does once the user said yes to both texts: changes
  // to the account wait for that.
  const Json recht = account::_req("GET", "/legal/status", nullptr, st.access_token).body;
  const auto ja = account::_req("POST", "/legal/accept",
                                Json{{"terms_version", recht.value("terms_version", "")},
                                     {"privacy_version", recht.value("privacy_version", "")},
                                     {"language", "de"},
                                     {"accept_terms", true},
                                     {"acknowledge_privacy", true}},
                                st.access_token);
  ASSERT_EQ(ja.status, 200) << ja.body.dump();

  const Json vorher = account::server_me();
  ASSERT_EQ(vorher.value("ok", false), true) << vorher.dump();
  EXPECT_EQ(vorher.value("onboarded", true), false);

  EXPECT_TRUE(account::mark_onboarded());
  EXPECT_TRUE(account::push_settings(Json{{"sprache", "de"}}, 1700000000));
  EXPECT_TRUE(account::push_avatar_wahl(Json{{"figur", "fuchs"}, {"abzeichen", Json::array({"a", "b", "c"})}}));
  const Json nachher = account::server_me();
  ASSERT_EQ(nachher.value("ok", false), true) << nachher.dump();
  EXPECT_EQ(nachher.value("onboarded", false), true);
  EXPECT_EQ(nachher.value("settings", Json()), (Json{{"sprache", "de"}}));
  EXPECT_EQ(nachher.value("settings_updated_at", 0), 1700000000);
}

TEST_F(DienstVerbund, TwoFactorSignInAsksForTheCodeOfTheAuthenticator) {
  registriert_und_angemeldet("emil");
  const account::TwofaEnroll anmeldung = account::twofa_enroll();
  ASSERT_TRUE(anmeldung.ok) << anmeldung.fehler;
  const auto geheim = konto::totp::base32_aus(anmeldung.secret);
  ASSERT_TRUE(geheim);
  const auto code = [&] { return konto::totp::code(*geheim, jetzt() / konto::totp::SCHRITT_S); };
  const account::TwofaVerify bestaetigt = account::twofa_verify(code());
  ASSERT_TRUE(bestaetigt.ok) << bestaetigt.fehler;
  EXPECT_FALSE(bestaetigt.backup_codes.empty());
  EXPECT_TRUE(account::twofa_enabled());
  ASSERT_TRUE(account::logout(account::load_state()));

  const AccountState offen = account::login(adresse("emil"), PASSWORT);
  ASSERT_EQ(offen.status, "need_2fa") << offen.message;
  EXPECT_FALSE(account::load_state().is_logged_in());
  versatz += konto::totp::SCHRITT_S;  // a code already used never counts again
  const AccountState st = account::login_2fa(adresse("emil"), offen.message, code());
  ASSERT_TRUE(st.is_logged_in()) << st.message;
  EXPECT_EQ(account::load_state().refresh_token, st.refresh_token);

  versatz += konto::totp::SCHRITT_S;
  const account::TwofaDisable aus = account::twofa_disable(code());
  ASSERT_TRUE(aus.ok) << aus.fehler;
  EXPECT_FALSE(account::twofa_enabled());
  ASSERT_TRUE(account::logout(account::load_state()));
  EXPECT_TRUE(account::login(adresse("emil"), PASSWORT).is_logged_in());
}

TEST_F(DienstVerbund, TheDeviceListShowsThisSessionAndRevokingAnotherEndsIt) {
  registriert_und_angemeldet("fritz");
  const Json anderer_pc = auf_anderem_pc_angemeldet("fritz");
  ASSERT_TRUE(anderer_pc.contains("access")) << anderer_pc.dump();
  const std::string anderer_refresh = anderer_pc.value("refresh", "");
  const std::string anderer_sid = account::verify_access(anderer_pc.value("access", "")).value("sid", "");
  ASSERT_FALSE(anderer_sid.empty());

  const Json geraete = account::list_devices(std::nullopt);
  ASSERT_EQ(geraete.size(), 2u) << geraete.dump();
  const std::string hier_sid = account::verify_access(account::load_state().access_token).value("sid", "");
  for (const Json& g : geraete) EXPECT_EQ(g.value("current", false), g.value("id", "") == hier_sid) << g.dump();

  ASSERT_TRUE(account::revoke_device(std::nullopt, anderer_sid));
  EXPECT_EQ(refresh_status(anderer_refresh), 401);
  const Json danach = account::list_devices(std::nullopt);
  ASSERT_EQ(danach.size(), 1u) << danach.dump();
  EXPECT_EQ(danach[0].value("id", ""), hier_sid);
  EXPECT_TRUE(account::load_state().is_logged_in());
}

TEST_F(DienstVerbund, AtTheDeviceLimitTheSignInTakesThePlaceOfAChosenDevice) {
  ASSERT_TRUE(account::signup(adresse("lena"), PASSWORT).ok);
  std::vector<std::string> andere;
  for (int pc = 0; andere.size() < 5; ++pc) {
    const Json antwort = auf_anderem_pc_angemeldet("lena", "pc-" + std::to_string(pc));
    ASSERT_TRUE(antwort.contains("refresh")) << antwort.dump();
    andere.push_back(antwort.value("refresh", ""));
  }

  const AccountState voll = account::login(adresse("lena"), PASSWORT);
  ASSERT_EQ(voll.status, "device_limit") << voll.message;
  ASSERT_EQ(voll.devices.size(), 5u) << voll.devices.dump();
  EXPECT_FALSE(account::load_state().is_logged_in());

  const std::string weg = voll.devices[0].value("id", "");
  const AccountState st = account::login(adresse("lena"), PASSWORT, weg);
  ASSERT_TRUE(st.is_logged_in()) << st.message;
  int abgewiesen = 0;
  for (const std::string& refresh : andere) abgewiesen += refresh_status(refresh) == 401;
  EXPECT_EQ(abgewiesen, 1);
  EXPECT_EQ(account::list_devices(std::nullopt).size(), 5u);
}

TEST_F(DienstVerbund, ASessionSignedOutFromAnotherPcEndsHereAtTheNextRefresh) {
  registriert_und_angemeldet("gina");
  const Json anderer_pc = auf_anderem_pc_angemeldet("gina");
  ASSERT_TRUE(anderer_pc.contains("access")) << anderer_pc.dump();
  const std::string hier_sid = account::verify_access(account::load_state().access_token).value("sid", "");
  const auto widerruf = account::_req("POST", "/devices/" + hier_sid + "/revoke", Json::object(),
                                      anderer_pc.value("access", ""));
  ASSERT_EQ(widerruf.status, 200) << widerruf.body.dump();

  const AccountState st = account::refresh(account::load_state());
  EXPECT_FALSE(st.is_logged_in());
  EXPECT_FALSE(account::load_state().is_logged_in());
}

TEST_F(DienstVerbund, DeletingTheAccountSchedulesItAndEndsItsSessions) {
  const AccountState st = registriert_und_angemeldet("jana");
  const Json ergebnis = account::delete_account();
  ASSERT_EQ(ergebnis.value("ok", false), true) << ergebnis.dump();
  EXPECT_EQ(ergebnis.value("vorgemerkt", false), true);
  EXPECT_GT(ergebnis.value("faellig_at", 0LL), jetzt());
  EXPECT_EQ(ergebnis.value("mail", false), true);
  EXPECT_EQ(refresh_status(st.refresh_token), 401);
  // Signing out here is the caller's, once the user saw the confirmation.
  EXPECT_TRUE(account::load_state().is_logged_in());
  EXPECT_EQ(account::login(adresse("jana"), PASSWORT).status, "error");
}

// The service took the address as confirmed and sent nothing: the user is
// told to sign in, not to wait for a mail.
TEST_F(DienstVerbund, ASignUpConfirmedAtOnceAsksForNoMail) {
  const auto antwort = account::signup(adresse("ida"), PASSWORT);
  ASSERT_TRUE(antwort.ok) << antwort.message;
  EXPECT_FALSE(antwort.mail_gesendet);
  EXPECT_EQ(antwort.message, "Konto erstellt. Du kannst dich jetzt anmelden.");
  EXPECT_EQ(account::login(adresse("ida"), PASSWORT).status, "active");
}

// A service that confirms addresses through the mailed link.
class DienstMitBestaetigung : public DienstVerbund {
 protected:
  DienstMitBestaetigung() { sofort_bestaetigen = false; }
};

TEST_F(DienstMitBestaetigung, SignInWaitsForTheMailedLink) {
  const auto antwort = account::signup(adresse("otto"), PASSWORT);
  ASSERT_TRUE(antwort.ok) << antwort.message;
  EXPECT_TRUE(antwort.mail_gesendet);

  const AccountState vorher = account::login(adresse("otto"), PASSWORT);
  EXPECT_EQ(vorher.status, "error");
  EXPECT_EQ(vorher.message,
            "Bitte bestätige zuerst deine E-Mail-Adresse. Wir haben dir gerade einen neuen Link geschickt.");

  // The link of the newest mail, opened as the browser would.
  const std::string link = letzte_zeile_der_post();
  const auto pfad = link.find("/confirm?");
  ASSERT_NE(pfad, std::string::npos) << link;
  EXPECT_EQ(account::_req("GET", link.substr(pfad)).status, 200);
  EXPECT_TRUE(account::login(adresse("otto"), PASSWORT).is_logged_in());
}

}  // namespace
}  // namespace quorvel::testing
