#include "account/anmeldung.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/fassung.h"
#include "account/geraete_fingerabdruck.h"
#include "account/geraete_name.h"
#include "account/konstanten.h"
#include "core/kanal_geraet.h"
#include "konto_ops_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

class Anmeldung : public KontoOpsTest {};

std::vector<std::string> schluessel(const Json& body) {
  std::vector<std::string> s;
  for (const auto& [k, v] : body.items()) s.push_back(k);
  return s;
}

TEST_F(Anmeldung, SignInBodiesCarryTheDeviceTrimTheAddressKeepThePasswordAndNameAReplacedSessionLast) {
  skript("/login", {{401, {{"code", "bad_credentials"}}}, {401, {{"code", "bad_credentials"}}}});
  skript("/login/2fa", {{401}, {401}});
  account::login("  Anna@Example.ORG \t", "  geheim  ");
  account::login("a@b.example", "pw", "sess-7");
  account::login_2fa("a@b.example", "pend", "  123 456 ");
  account::login_2fa("a@b.example", "pend", "", "sess-7");
  const auto login = bodies("/login");
  const auto zweit = bodies("/login/2fa");
  ASSERT_EQ(login.size(), 2U);
  ASSERT_EQ(zweit.size(), 2U);
  const std::vector<std::string> geraet{"fingerprint", "device_name", "app_version", "kanal"};
  auto mit = [&](std::vector<std::string> vorn, bool replace) {
    vorn.insert(vorn.end(), geraet.begin(), geraet.end());
    if (replace) vorn.push_back("replace");
    return vorn;
  };
  EXPECT_EQ(schluessel(login[0]), mit({"email", "password"}, false));
  EXPECT_EQ(schluessel(login[1]), mit({"email", "password"}, true));
  EXPECT_EQ(schluessel(zweit[0]), mit({"pending", "code"}, false));
  EXPECT_EQ(schluessel(zweit[1]), mit({"pending", "code"}, true));
  EXPECT_EQ(login[0]["email"], "Anna@Example.ORG");
  EXPECT_EQ(login[0]["password"], "  geheim  ");
  EXPECT_EQ(login[1]["replace"], "sess-7");
  EXPECT_EQ(zweit[0]["code"], "123 456");
  EXPECT_EQ(zweit[1]["code"], "");
  EXPECT_EQ(zweit[0]["pending"], "pend");
  EXPECT_EQ(login[0]["fingerprint"], account::geraete_schutz::machine_fingerprint());
  EXPECT_EQ(login[0]["device_name"], account::geraete_schutz::geraete_anzeigename());
  EXPECT_EQ(login[0]["app_version"], account::_app_version());
  EXPECT_EQ(login[0]["kanal"], kanal_geraet::kanal_wert());
  EXPECT_FALSE(login[0]["kanal"].get<std::string>().empty());
}

struct Ausgang {
  const char* name;
  bool zweiter_schritt;
  int status;
  const char* antwort;
  const char* erwartet_status;
  const char* erwartet_message;
  const char* erwartet_devices;
};

class AnmeldeAusgang : public KontoOpsTest, public ::testing::WithParamInterface<Ausgang> {};

TEST_P(AnmeldeAusgang, EveryOutcomeButATokenAnswerLeavesTheStoredSessionByteForByte) {
  const Ausgang& a = GetParam();
  anmelden("vorher");
  const std::string vorher = datei_bytes();
  const auto generation = account::_state_generation.load();
  const std::string pfad = a.zweiter_schritt ? "/login/2fa" : "/login";
  skript(pfad, {{a.status, Json::parse(a.antwort)}});
  const account::AccountState st =
      a.zweiter_schritt ? account::login_2fa("a@b.example", "pend", "1") : account::login("a@b.example", "pw");
  EXPECT_EQ(st.status, a.erwartet_status);
  EXPECT_EQ(st.message, a.erwartet_message);
  EXPECT_EQ(st.devices, Json::parse(a.erwartet_devices));
  EXPECT_FALSE(st.is_logged_in());
  EXPECT_TRUE(st.access_token.empty());
  EXPECT_EQ(datei_bytes(), vorher);
  EXPECT_EQ(account::_state_generation.load(), generation);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AnmeldeAusgang,
    ::testing::Values(
        Ausgang{"Geraetegrenze", false, 409, R"({"error":"device_limit","devices":[{"id":"s1","device_name":"PC"}]})",
                "device_limit", "Zu viele Geräte angemeldet. Bitte eines abmelden.",
                R"([{"id":"s1","device_name":"PC"}])"},
        Ausgang{"GrenzeOhneListe", false, 409, R"({"error":"device_limit"})", "device_limit",
                "Zu viele Geräte angemeldet. Bitte eines abmelden.", "[]"},
        Ausgang{"GrenzeZweiterSchritt", true, 409, R"({"error":"device_limit","devices":[]})", "device_limit",
                "Zu viele Geräte angemeldet. Bitte eines abmelden.", "[]"},
        Ausgang{"Anderer409", false, 409, R"({"error":"conflict"})", "error", "Anmeldung fehlgeschlagen.", "[]"},
        Ausgang{"ZweiFaktor", false, 200, R"({"needs_2fa":true,"pending":"p-1"})", "need_2fa", "p-1", "[]"},
        Ausgang{"ZweiFaktorOhnePending", false, 200, R"({"needs_2fa":true})", "need_2fa", "", "[]"},
        Ausgang{"WederNochBeiOk", false, 200, R"({"ok":true})", "error", "Anmeldung fehlgeschlagen.", "[]"},
        Ausgang{"FalschesPasswort", false, 401, R"({"code":"bad_credentials"})", "error",
                "E-Mail oder Passwort falsch.", "[]"},
        Ausgang{"NichtBestaetigt", false, 403, R"({"code":"email_unverified_link_sent"})", "error",
                "Bitte bestätige zuerst deine E-Mail-Adresse. Wir haben dir gerade einen neuen Link geschickt.", "[]"},
        Ausgang{"CodeFalsch", true, 401, R"({})", "error", "Code ungültig.", "[]"},
        Ausgang{"ZweiterSchrittOhneToken", true, 200, R"({"needs_2fa":true})", "error", "Code ungültig.", "[]"}),
    NachName());

TEST_F(Anmeldung, ATokenAnswerIsStoredReadBackAndStartsANewGeneration) {
  const auto generation = account::_state_generation.load();
  skript("/login/2fa", {{200, token_antwort("neu", "r-neu")}});
  const account::AccountState st = account::login_2fa("neu@example.org", "pend", "123");
  EXPECT_TRUE(st.is_logged_in());
  EXPECT_EQ(st.refresh_token, "r-neu");
  EXPECT_EQ(st.email, "neu@example.org");
  EXPECT_EQ(account::load_state(), st);
  EXPECT_EQ(account::_state_generation.load(), generation + 1);
}

TEST_F(Anmeldung, WithoutAnAnswerTheSentenceSaysOfflineAndNothingIsStored) {
  account::setze_basis(ohne_server());
  const account::AccountState a = account::login("a@b.example", "pw");
  const account::AccountState b = account::login_2fa("a@b.example", "p", "1");
  const account::SignupAntwort c = account::signup("a@b.example", "pw");
  for (const auto* st : {&a, &b}) {
    EXPECT_EQ(st->status, "error");
    EXPECT_EQ(st->message, "Keine Verbindung zum Konto-Server.");
  }
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.message, "Keine Verbindung zum Konto-Server.");
  EXPECT_FALSE(c.mail_gesendet);
  EXPECT_EQ(datei_bytes(), "<fehlt>");
}

TEST_F(Anmeldung, SignUpSendsOnlyAddressAndPasswordOnceAndTellsWhetherTheMailWentOut) {
  skript("/signup", {{200, {{"ok", true}}},
                     {200, {{"ok", true}, {"code", "signup_no_mail"}, {"email_sent", false}}},
                     {503},
                     {400, {{"code", "signup_bad_input"}, {"message", "Password too short"}}}});
  const auto mit_mail = account::signup(" n@b.example ", " pw ");
  const auto ohne_mail = account::signup("n@b.example", "pw");
  const auto server_weg = account::signup("n@b.example", "pw");
  const auto abgelehnt = account::signup("n@b.example", "pw");
  EXPECT_TRUE(mit_mail.ok);
  EXPECT_EQ(mit_mail.message, "Konto erstellt. Bitte E-Mail bestätigen.");
  EXPECT_TRUE(mit_mail.mail_gesendet);
  EXPECT_TRUE(ohne_mail.ok);
  EXPECT_EQ(ohne_mail.message,
            "Konto erstellt. Die Bestätigungs-Mail ging aber nicht raus - bitte melde dich beim Support.");
  EXPECT_FALSE(ohne_mail.mail_gesendet);
  EXPECT_FALSE(server_weg.ok);
  EXPECT_EQ(server_weg.message, "Konto konnte nicht erstellt werden.");
  EXPECT_FALSE(abgelehnt.ok);
  EXPECT_EQ(abgelehnt.message, "E-Mail und Passwort (min. 8 Zeichen) nötig.");
  const auto gesendet = bodies("/signup");
  ASSERT_EQ(gesendet.size(), 4U);  // the 503 went once
  EXPECT_EQ(gesendet[0], (Json{{"email", "n@b.example"}, {"password", " pw "}}));
  EXPECT_EQ(datei_bytes(), "<fehlt>");
}

// What a sign-in keeps of the statistics stored before it.
struct Uebernahme {
  const char* name;
  const char* email;
  const char* sub;
  double srv_stats_at;
  bool behalten;
};

class StatistikUebernahme : public KontoOpsTest, public ::testing::WithParamInterface<Uebernahme> {};

TEST_P(StatistikUebernahme, FollowsTheAddressInAnyCaseUnlessTheAccountIdChangedOrNothingWasTakenOver) {
  const Uebernahme& u = GetParam();
  account::AccountState alt = angemeldet("anna");
  alt.email = "Anna@Example.org";
  alt.srv_words_total = 1234;
  alt.srv_streak = 5;
  alt.srv_stats_at = u.srv_stats_at;
  account::save_state(alt);
  Json antwort = token_antwort("anna", "r-2");
  antwort["access"] = server.token({{"sub", u.sub}, {"sid", "s-2"}, {"exp", wand.load() + 3600}});
  antwort["email"] = u.email;
  skript("/login", {{200, antwort}});
  const account::AccountState st = account::login(u.email, "pw");
  ASSERT_TRUE(st.is_logged_in());
  EXPECT_EQ(st.srv_words_total, u.behalten ? 1234 : 0);
  EXPECT_EQ(st.srv_streak, u.behalten ? 5 : 0);
}

INSTANTIATE_TEST_SUITE_P(Faelle, StatistikUebernahme,
                         ::testing::Values(Uebernahme{"GleicheAdresseAndereSchreibung", "anna@EXAMPLE.org", "u-anna",
                                                      100.0, true},
                                           Uebernahme{"AndereKontoId", "anna@example.org", "u-neu", 100.0, false},
                                           Uebernahme{"NieUebernommen", "anna@example.org", "u-anna", 0.0, false},
                                           Uebernahme{"AndereAdresse", "bert@example.org", "u-anna", 100.0, false}),
                         NachName());

}  // namespace
}  // namespace quorvel::testing
