#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "dienst_fixture.h"
#include "konto/krypto.h"
#include "konto/rechtstexte.h"
#include "konto/totp.h"

namespace quorvel::konto::testing {

nlohmann::json payload_von(const std::string& token) {
  auto bytes = krypto::base64_aus(token.substr(0, token.find('.')));
  return bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
}

namespace {

// Checks the signature the way the desktop client does: Base64 payload,
// Base64 signature, against the key the service names.
bool signiert_von(const std::string& schluessel_b64, const std::string& token) {
  auto pk = krypto::base64_aus(schluessel_b64);
  const auto punkt = token.find('.');
  auto daten = krypto::base64_aus(token.substr(0, punkt));
  auto sig = krypto::base64_aus(token.substr(punkt + 1));
  return pk && pk->size() == crypto_sign_PUBLICKEYBYTES && daten && sig && sig->size() == crypto_sign_BYTES &&
         crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                     reinterpret_cast<const unsigned char*>(daten->data()), daten->size(),
                                     reinterpret_cast<const unsigned char*>(pk->data())) == 0;
}

// The lines of the newest mail in the outbox.
std::vector<std::string> letzte_mail(const std::filesystem::path& ordner) {
  std::vector<std::filesystem::path> mails;
  for (const auto& datei : std::filesystem::directory_iterator(ordner / "outbox")) mails.push_back(datei.path());
  std::sort(mails.begin(), mails.end());
  std::vector<std::string> zeilen;
  if (mails.empty()) return zeilen;
  std::ifstream ein(mails.back());
  std::string zeile;
  while (std::getline(ein, zeile)) {
    if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
    if (!zeile.empty()) zeilen.push_back(zeile);
  }
  return zeilen;
}

using Anmeldung = DienstTest;

TEST_F(Anmeldung, SignUpAndSignInGiveASignedAccessTokenAndARefreshToken) {
  auto t = anmelden("Ana@Example.org");
  ASSERT_TRUE(t.contains("access"));
  EXPECT_TRUE(signiert_von(dienst_->oeffentliche_schluessel()[0], t["access"]));
  ASSERT_EQ(dienst_->oeffentliche_schluessel().size(), 1u);
  EXPECT_EQ(dienst_->oeffentliche_schluessel()[0].size(), 44u);
  auto p = payload_von(t["access"]);
  EXPECT_EQ(p["typ"], "access");
  EXPECT_EQ(p["gast"], 0);
  EXPECT_EQ(p["email"], "Ana@Example.org");
  EXPECT_EQ(p["exp"].get<int64_t>(), uhr_ + 900);
  EXPECT_FALSE(p["sub"].get<std::string>().empty());
  EXPECT_FALSE(p["sid"].get<std::string>().empty());
  EXPECT_TRUE(krypto::ist_refresh_form(t["refresh"].get<std::string>()));
  EXPECT_EQ(post("/signup", {{"email", "ana@example.org"}, {"password", "noch-eins-1"}}).body["code"],
            "account_exists");
  auto me = get("/me", t["access"]);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body["gast"], false);
  EXPECT_FALSE(me.body.contains("gast_aufbewahrung"));
}

TEST_F(Anmeldung, AnUnknownAddressAndAWrongPasswordGetTheSameAnswer) {
  anmelden("bo@example.org");
  auto falsch = post("/login", {{"email", "bo@example.org"}, {"password", "falsch-falsch"}});
  auto unbekannt = post("/login", {{"email", "nobody@example.org"}, {"password", "falsch-falsch"}});
  EXPECT_EQ(falsch.status, 401);
  EXPECT_EQ(falsch.status, unbekannt.status);
  EXPECT_EQ(falsch.body, unbekannt.body);
  EXPECT_EQ(falsch.body["code"], "bad_credentials");
}

TEST_F(Anmeldung, RepeatedSignInFailuresAreLimitedWithRetryAfterInHeaderAndBody) {
  anmelden("cy@example.org");
  Ergebnis r;
  for (int i = 0; i < 11; ++i) r = post("/login", {{"email", "cy@example.org"}, {"password", "falsch-falsch"}});
  ASSERT_EQ(r.status, 429);
  EXPECT_GT(r.body["retry_after"].get<int>(), 0);
  EXPECT_EQ(r.retry_after, std::to_string(r.body["retry_after"].get<int>()));
  // Even the right password waits; the window passing lets it in.
  EXPECT_EQ(post("/login", {{"email", "cy@example.org"}, {"password", "richtig-geheim"}}).status, 429);
  uhr_ += 901;
  EXPECT_EQ(post("/login", {{"email", "cy@example.org"}, {"password", "richtig-geheim"}}).status, 200);
}

TEST_F(Anmeldung, SignUpRefusesShortPasswordsAndBadAddresses) {
  for (auto body : {nlohmann::json{{"email", "a@b.c"}, {"password", "kurz"}},
                    nlohmann::json{{"email", "a@b.c"}, {"password", "ääääääé"}},  // 7 characters, 14 bytes
                    nlohmann::json{{"email", "kein-at"}, {"password", "lang-genug"}},
                    nlohmann::json{{"email", "x@GAST.quorvel.invalid"}, {"password", "lang-genug"}},
                    nlohmann::json{{"email", "a@b.c"}}}) {
    auto r = post("/signup", body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_EQ(r.body["code"], "signup_bad_input");
  }
}

// Confirmed at once, nothing is mailed and the answer says so: the device
// asks for no confirmation.
TEST_F(Anmeldung, ASignUpConfirmedAtOnceSaysNoMailWent) {
  auto r = post("/signup", {{"email", "ce@example.org"}, {"password", "richtig-geheim"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["email_sent"], false);
  EXPECT_EQ(r.body["code"], "signup_confirmed");
  EXPECT_FALSE(std::filesystem::exists(ordner_ / "outbox") && !std::filesystem::is_empty(ordner_ / "outbox"));
  EXPECT_EQ(post("/login", {{"email", "ce@example.org"}, {"password", "richtig-geheim"}}).status, 200);
}

TEST_F(Anmeldung, AnAddressConfirmationGoesAsMailWhenNotConfirmedAtOnce) {
  // A service that confirms by mail: sign-in waits for the link.
  dienst_.reset();
  Einstellungen e;
  e.datenordner = ordner_;
  e.uhr = [this] { return uhr_.load(); };
  dienst_ = std::make_unique<Dienst>(e);
  dienst_->starten();
  client_ = std::make_unique<httplib::Client>(dienst_->basis());
  auto r = post("/signup", {{"email", "di@example.org"}, {"password", "richtig-geheim"}});
  EXPECT_EQ(r.body["email_sent"], true);
  EXPECT_FALSE(r.body.contains("code"));
  auto login = post("/login", {{"email", "di@example.org"}, {"password", "richtig-geheim"}});
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(login.body["code"], "email_unverified_link_sent");
  // The last mail holds the link; following it confirms the address.
  std::string link;
  for (const auto& zeile : letzte_mail(ordner_))
    if (zeile.find("/confirm?") != std::string::npos) link = zeile.substr(zeile.find("/confirm?"));
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(get(link).status, 200);
  EXPECT_EQ(get(link).body["code"], "link_invalid");
  EXPECT_EQ(post("/login", {{"email", "di@example.org"}, {"password", "richtig-geheim"}}).status, 200);
}

TEST_F(Anmeldung, PasswordResetSetsTheNewPasswordAndEndsEverySession) {
  auto t = anmelden("ed@example.org");
  EXPECT_EQ(post("/reset/start", {{"email", "ed@example.org"}}).status, 200);
  EXPECT_EQ(post("/reset/start", {{"email", "nobody@example.org"}}).status, 200);
  const std::string code = letzte_mail(ordner_).back();
  EXPECT_EQ(post("/reset/finish", {{"email", "ed@example.org"}, {"token", "falsch"}, {"password", "neu-und-lang"}})
                .body["code"],
            "link_invalid");
  EXPECT_EQ(post("/reset/finish", {{"email", "ed@example.org"}, {"token", code}, {"password", "kurz"}}).body["code"],
            "reset_bad_input");
  EXPECT_EQ(post("/reset/finish", {{"email", "ed@example.org"}, {"token", " " + code + " "}, {"password", "neu-und-lang"}})
                .status,
            200);
  EXPECT_EQ(get("/me", t["access"]).body["code"], "session_ended");
  EXPECT_EQ(post("/login", {{"email", "ed@example.org"}, {"password", "neu-und-lang"}}).status, 200);
}

using Erneuerung = DienstTest;

// A refresh as the client sends it, from the device `anmelden` signs in.
nlohmann::json erneuern(const std::string& alt, const std::string& neu, const std::string& fingerprint = "fp-1") {
  nlohmann::json body{{"refresh", alt}, {"next_refresh", neu}, {"app_version", "1.1"}};
  if (!fingerprint.empty()) body["fingerprint"] = fingerprint;
  return body;
}

TEST_F(Erneuerung, RotatesToTheProposedSuccessorAndALostAnswerCanBeFetchedAgain) {
  auto t = anmelden("fe@example.org");
  const std::string r0 = t["refresh"], r1 = krypto::zufall_token();
  auto a = post("/refresh", erneuern(r0, r1));
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["refresh"], r1);
  EXPECT_EQ(payload_von(a.body["access"])["sid"], payload_von(t["access"])["sid"]);
  // The answer was lost: the same request, minutes later, gets the same.
  uhr_ += 600;
  auto b = post("/refresh", erneuern(r0, r1));
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(b.body["refresh"], r1);
  // The promoted successor goes on as usual.
  EXPECT_EQ(post("/refresh", erneuern(r1, krypto::zufall_token())).status, 200);
}

// A consumed token sent again: with its own proposal from the session's
// device the lost answer (at any time; without a device named, as older
// clients send it, within the grace only); anything else means a copy in
// other hands, and the whole session ends, inside the grace as after it.
TEST_F(Erneuerung, AConsumedTokenGetsItsSuccessorOnlyWithItsProposalFromItsDevice) {
  struct Fall {
    const char* name;
    int warten;
    bool derselbe_vorschlag;
    std::string fingerprint;
    bool nachfolger;
  };
  const std::vector<Fall> faelle = {
      {"same proposal, same device", 5, true, "fp-1", true},
      {"same proposal, same device, much later", 3600, true, "fp-1", true},
      {"same proposal, no device, in the grace", 5, true, "", true},
      {"same proposal, no device, after the grace", 120, true, "", false},
      {"same proposal, other device", 5, true, "fp-dieb", false},
      {"other proposal, same device, in the grace", 5, false, "fp-1", false},
      {"other proposal, no device, in the grace", 5, false, "", false},
      {"other proposal, after the grace", 120, false, "fp-1", false},
  };
  int n = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto t = anmelden("ga" + std::to_string(n++) + "@example.org");
    const std::string r0 = t["refresh"], r1 = krypto::zufall_token();
    ASSERT_EQ(post("/refresh", erneuern(r0, r1)).status, 200);
    uhr_ += f.warten;
    auto zweite = post("/refresh", erneuern(r0, f.derselbe_vorschlag ? r1 : krypto::zufall_token(), f.fingerprint));
    auto danach = post("/refresh", erneuern(r1, krypto::zufall_token()));
    if (f.nachfolger) {
      EXPECT_EQ(zweite.status, 200);
      EXPECT_EQ(zweite.body["refresh"], r1);
      EXPECT_EQ(danach.status, 200);
    } else {
      EXPECT_EQ(zweite.status, 401);
      EXPECT_EQ(zweite.body["code"], "session_invalid");
      EXPECT_EQ(danach.status, 401);
      EXPECT_EQ(danach.body["code"], "session_ended");
      EXPECT_EQ(get("/me", t["access"]).status, 401);
    }
  }
  EXPECT_EQ(post("/refresh", erneuern("r", krypto::zufall_token(), "")).status, 401);
}

TEST_F(Erneuerung, ParallelRefreshesOfOneTokenNeverSplitTheSession) {
  auto t = anmelden("io@example.org");
  // The client keeps its proposal before it sends, so every copy of one
  // refresh carries the same.
  const std::string r0 = t["refresh"], r1 = krypto::zufall_token();
  std::vector<std::string> ergebnisse(6);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < ergebnisse.size(); ++i)
      threads.emplace_back([&, i] {
        httplib::Client c(dienst_->basis());
        auto res = c.Post("/refresh", erneuern(r0, r1).dump(), "application/json");
        if (res && res->status == 200) ergebnisse[i] = nlohmann::json::parse(res->body)["refresh"];
      });
  }
  for (const auto& r : ergebnisse) EXPECT_EQ(r, r1);
}

TEST_F(Erneuerung, ReportsAreStoredAndSignOutEndsBothTokens) {
  auto t = anmelden("jo@example.org");
  const std::string r0 = t["refresh"], r1 = krypto::zufall_token();
  auto body = erneuern(r0, r1);
  body["tempo"] = {{"ms", 120}};
  ASSERT_EQ(post("/refresh", body).status, 200);
  EXPECT_EQ(post("/logout", {{"refresh", r0}, {"next_refresh", r1}}).status, 200);
  EXPECT_EQ(post("/refresh", erneuern(r1, krypto::zufall_token())).body["code"], "session_ended");
  EXPECT_EQ(post("/logout", {{"refresh", "unbekannt"}}).status, 200);
  EXPECT_EQ(post("/refresh", erneuern("unbekannt", krypto::zufall_token())).body["code"], "session_invalid");
}

using Zugang = DienstTest;

TEST_F(Zugang, TokensThatAreNotWorkingAccessTokensOpenNoPath) {
  auto t = anmelden("ka@example.org");
  const std::string access = t["access"];
  const std::string proof = annehmen(access);
  const auto punkt = access.find('.');
  auto p = payload_von(access);
  p["sub"] = "someone-else";
  const std::string veraendert = krypto::base64(p.dump()) + access.substr(punkt);
  for (const auto& token : {proof, veraendert, access + ".x", std::string("kein-token"), access.substr(0, punkt)}) {
    auto r = get("/me", token);
    EXPECT_EQ(r.status, 401) << token;
    EXPECT_EQ(r.body["code"], "session_invalid");
  }
  EXPECT_EQ(get("/me").body["code"], "not_logged_in");
  uhr_ += 901;
  EXPECT_EQ(get("/me", access).body["code"], "session_invalid");
}

TEST_F(Zugang, TheDeviceLimitListsTheDevicesAndReplaceTakesOnesPlace) {
  auto erste = anmelden("li@example.org", "richtig-geheim", "fp-0");
  for (int i = 1; i < 5; ++i)
    ASSERT_EQ(post("/login", {{"email", "li@example.org"}, {"password", "richtig-geheim"},
                              {"fingerprint", "fp-" + std::to_string(i)}})
                  .status,
              200);
  auto voll = post("/login", {{"email", "li@example.org"}, {"password", "richtig-geheim"}, {"fingerprint", "fp-9"}});
  ASSERT_EQ(voll.status, 409);
  EXPECT_EQ(voll.body["error"], "device_limit");
  ASSERT_EQ(voll.body["devices"].size(), 5u);
  const std::string weg = payload_von(erste["access"])["sid"];
  auto ersetzt = post("/login", {{"email", "li@example.org"}, {"password", "richtig-geheim"},
                                 {"fingerprint", "fp-9"}, {"replace", weg}});
  EXPECT_EQ(ersetzt.status, 200);
  EXPECT_EQ(get("/me", erste["access"]).body["code"], "session_ended");
  auto liste = get("/devices", ersetzt.body["access"]);
  EXPECT_EQ(liste.body["devices"].size(), 5u);
  EXPECT_EQ(liste.body["current"], payload_von(ersetzt.body["access"])["sid"]);
}

TEST_F(Zugang, AnAccountCannotRevokeAnotherAccountsDevice) {
  auto a = anmelden("ma@example.org");
  auto b = anmelden("ni@example.org");
  const std::string sid_b = payload_von(b["access"])["sid"];
  EXPECT_EQ(post("/devices/" + sid_b + "/revoke", nlohmann::json::object(), a["access"]).status, 404);
  EXPECT_EQ(get("/me", b["access"]).status, 200);
  EXPECT_EQ(post("/devices/" + sid_b + "/revoke", nlohmann::json::object(), b["access"]).status, 200);
  EXPECT_EQ(get("/me", b["access"]).body["code"], "session_ended");
}

TEST_F(Zugang, RemoteSignOutEndsTheOtherSessionsOrAll) {
  anmelden("ol@example.org", "richtig-geheim", "fp-a");
  auto zweite = post("/login", {{"email", "ol@example.org"}, {"password", "richtig-geheim"}, {"fingerprint", "fp-b"}});
  auto dritte = post("/login", {{"email", "ol@example.org"}, {"password", "richtig-geheim"}, {"fingerprint", "fp-c"}});
  auto r = post("/konto/abmelden", {{"ausser_hier", true}}, dritte.body["access"]);
  EXPECT_EQ(r.body["abgemeldet"], 2);
  EXPECT_EQ(get("/me", zweite.body["access"]).status, 401);
  EXPECT_EQ(post("/konto/abmelden", {{"ausser_hier", false}}, dritte.body["access"]).body["abgemeldet"], 1);
  EXPECT_EQ(get("/me", dritte.body["access"]).status, 401);
}

using Recht = DienstTest;

TEST_F(Recht, AProofComesOnlyAfterAnExplicitAcceptanceOfTheCurrentPair) {
  const std::string access = anmelden("pa@example.org")["access"];
  auto s = get("/legal/status?lang=en", access);
  ASSERT_EQ(s.status, 200);
  EXPECT_EQ(s.body["required"], true);
  EXPECT_FALSE(s.body.contains("proof"));
  EXPECT_EQ(s.body["terms_version"], "2026-10-17-v4");
  EXPECT_EQ(s.body["privacy_version"], "2026-10-17-v6");
  EXPECT_EQ(s.body["language"], "en");
  EXPECT_EQ(s.body["terms_url"], dienst_->basis() + "/legal/agb-2026-10-17-v4.html");
  EXPECT_EQ(post("/settings", {{"settings", {{"a", 1}}}, {"updated_at", 5}}, access).body["code"],
            "legal_acceptance_required");

  nlohmann::json gut = {{"terms_version", "2026-10-17-v4"}, {"privacy_version", "2026-10-17-v6"},
                        {"language", "de"}, {"accept_terms", true}, {"acknowledge_privacy", true}};
  for (auto [feld, wert] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"accept_terms", false}, {"acknowledge_privacy", "true"}, {"terms_version", "2026-10-17-v3"},
           {"language", "fr"}}) {
    auto body = gut;
    body[feld] = wert;
    auto r = post("/legal/accept", body, access);
    EXPECT_EQ(r.status, 400) << feld;
    EXPECT_EQ(r.body["code"], "legal_version_or_choice_invalid");
  }
  EXPECT_EQ(get("/legal/status?lang=de", access).body["required"], true);

  auto r = post("/legal/accept", gut, access);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["required"], false);
  EXPECT_TRUE(signiert_von(dienst_->oeffentliche_schluessel()[0], r.body["proof"]));
  auto p = payload_von(r.body["proof"]);
  EXPECT_EQ(p["purpose"], "legal-proof");
  EXPECT_EQ(p["sub"], payload_von(access)["sub"]);
  EXPECT_EQ(p["accepted_at"], uhr_.load());
  EXPECT_EQ(p["terms_sha256"], recht::terms("de").sha256);
  EXPECT_NE(std::string(recht::DOCUMENT_HASH_PAIRS).find(p["terms_sha256"].get<std::string>() + ":" +
                                                         p["privacy_sha256"].get<std::string>()),
            std::string::npos);
  auto danach = get("/legal/status?lang=de", access);
  EXPECT_EQ(danach.body["required"], false);
  EXPECT_EQ(payload_von(danach.body["proof"])["privacy_sha256"], recht::privacy("de").sha256);
  EXPECT_EQ(post("/settings", {{"settings", {{"a", 1}}}, {"updated_at", 5}}, access).status, 200);
  EXPECT_EQ(get("/me", access).body["settings"], (nlohmann::json{{"a", 1}}));
  EXPECT_EQ(get("/me", access).body["settings_updated_at"], 5);
}

TEST_F(Recht, ThePagesServeExactlyTheBytesTheDigestsWereMadeOf) {
  for (std::string sprache : {"de", "en"}) {
    for (auto [pfad, text] : {std::pair{recht::terms_pfad(sprache), recht::terms(sprache)},
                              std::pair{recht::privacy_pfad(sprache), recht::privacy(sprache)}}) {
      auto res = client_->Get(std::string(pfad));
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << pfad;
      EXPECT_EQ(krypto::hex(krypto::sha256(res->body), true), text.sha256) << pfad;
    }
  }
  EXPECT_EQ(recht::terms_pfad("de"), "/de/legal/agb-2026-10-17-v4.html");
  EXPECT_EQ(recht::privacy_pfad("en"), "/legal/datenschutz-2026-10-17-v6.html");
  EXPECT_EQ(client_->Get("/legal/agb-2026-01-01-v1.html")->status, 404);
}

using Gast = DienstTest;

const std::string SCHLUESSEL(64, 'a');

TEST_F(Gast, AGuestStartsByDeviceKeyAndIsTakenOverByAnAccount) {
  EXPECT_EQ(post("/gast/start", {{"geraet", "ABC"}}).body["code"], "geraet_ungueltig");
  EXPECT_EQ(post("/gast/start", {{"geraet", std::string(64, 'A')}}).body["code"], "geraet_ungueltig");
  auto g = post("/gast/start", {{"geraet", SCHLUESSEL}, {"fingerprint", "fp-g"}, {"device_name", "PC"}});
  ASSERT_EQ(g.status, 200) << g.body.dump();
  auto p = payload_von(g.body["access"]);
  EXPECT_EQ(p["gast"], 1);
  EXPECT_TRUE(p["email"].get<std::string>().ends_with("@gast.quorvel.invalid"));
  auto me = get("/me", g.body["access"]);
  EXPECT_EQ(me.body["gast"], true);
  EXPECT_EQ(me.body["gast_aufbewahrung"]["inaktiv_tage"], 180);
  EXPECT_EQ(me.body["gast_aufbewahrung"]["frist_tage"], 30);
  // The same device again: the same guest.
  auto wieder = post("/gast/start", {{"geraet", SCHLUESSEL}, {"fingerprint", "fp-g"}});
  EXPECT_EQ(payload_von(wieder.body["access"])["sub"], p["sub"]);
  EXPECT_EQ(post("/gast/uebernehmen", {{"gast_refresh", wieder.body["refresh"]}}, wieder.body["access"]).body["code"],
            "konto_noetig");

  auto konto = anmelden("qu@example.org");
  auto r = post("/gast/uebernehmen", {{"gast_refresh", wieder.body["refresh"]}}, konto["access"]);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["ok"], true);
  EXPECT_EQ(post("/gast/uebernehmen", {{"gast_refresh", wieder.body["refresh"]}}, konto["access"]).body["ok"], true);
  EXPECT_EQ(get("/me", wieder.body["access"]).status, 401);
  auto neu = post("/gast/start", {{"geraet", SCHLUESSEL}});
  EXPECT_NE(payload_von(neu.body["access"])["sub"], p["sub"]);
}

TEST_F(Gast, AGuestWithoutSignOfLifeIsRemovedAfterInactivityAndGrace) {
  auto g = post("/gast/start", {{"geraet", SCHLUESSEL}});
  const auto p = payload_von(g.body["access"]);
  const auto erneuert = [&](const std::string& alt, const std::string& neu) {
    return post("/refresh", {{"refresh", alt}, {"next_refresh", neu}}).status;
  };
  const std::string n1 = krypto::zufall_token(), n2 = krypto::zufall_token();
  // A guest has no password that could take a removal back.
  EXPECT_EQ(post("/konto/loeschen/widerrufen", {{"email", p["email"]}, {"passwort", ""}}).status, 403);
  // Each sign of life starts the period again.
  uhr_ += 100 * 86400;
  ASSERT_EQ(erneuert(g.body["refresh"], n1), 200);
  uhr_ += 200 * 86400;
  dienst_->faellige_loeschen();
  ASSERT_EQ(erneuert(n1, n2), 200);
  uhr_ += 211 * 86400;
  dienst_->faellige_loeschen();
  EXPECT_EQ(erneuert(n2, krypto::zufall_token()), 401);
  EXPECT_NE(payload_von(post("/gast/start", {{"geraet", SCHLUESSEL}}).body["access"])["sub"], p["sub"]);
}

using ZweiFaktor = DienstTest;

TEST_F(ZweiFaktor, EnrolVerifySignInWithACodeOnceAndDisableWithABackupCode) {
  const std::string access = anmelden("ro@example.org")["access"];
  auto e = post("/2fa/enroll", nlohmann::json::object(), access);
  ASSERT_EQ(e.status, 200);
  const std::string geheim = *totp::base32_aus(e.body["secret"].get<std::string>());
  EXPECT_EQ(e.body["otpauth_url"].get<std::string>().rfind("otpauth://totp/Quorvel:ro%40example.org", 0), 0u)
      << e.body["otpauth_url"];
  EXPECT_EQ(post("/2fa/verify", {{"code", "000000"}}, access).body["code"], "code_invalid");
  auto v = post("/2fa/verify", {{"code", " " + totp::code(geheim, uhr_ / 30) + " "}}, access);
  ASSERT_EQ(v.status, 200);
  EXPECT_EQ(v.body["enabled"], true);
  ASSERT_EQ(v.body["backup_codes"].size(), 8u);
  EXPECT_EQ(get("/me", access).body["totp_enabled"], true);
  EXPECT_EQ(post("/2fa/enroll", nlohmann::json::object(), access).body["code"], "2fa_already_enabled");

  uhr_ += 30;
  auto l = post("/login", {{"email", "ro@example.org"}, {"password", "richtig-geheim"}});
  ASSERT_EQ(l.body["needs_2fa"], true);
  EXPECT_FALSE(l.body.contains("access"));
  const std::string code = totp::code(geheim, uhr_ / 30);
  EXPECT_EQ(get("/me", l.body["pending"]).status, 401);
  auto z = post("/login/2fa", {{"pending", l.body["pending"]}, {"code", code}, {"fingerprint", "fp-2"}});
  ASSERT_EQ(z.status, 200) << z.body.dump();
  EXPECT_TRUE(z.body.contains("access"));
  EXPECT_EQ(post("/login/2fa", {{"pending", l.body["pending"]}, {"code", code}}).body["code"], "code_invalid");
  // The pending token opened its session: with a new code it opens no other.
  uhr_ += 30;
  EXPECT_EQ(post("/login/2fa", {{"pending", l.body["pending"]}, {"code", totp::code(geheim, uhr_ / 30)},
                                {"fingerprint", "fp-3"}})
                .body["code"],
            "pending_invalid");
  uhr_ += 301;
  EXPECT_EQ(post("/login/2fa", {{"pending", l.body["pending"]}, {"code", code}}).body["code"], "pending_invalid");

  const std::string reserve = v.body["backup_codes"][0];
  auto aus = post("/2fa/disable", {{"code", reserve}}, z.body["access"]);
  EXPECT_EQ(aus.status, 200);
  EXPECT_EQ(aus.body["disabled"], true);
  EXPECT_EQ(post("/login", {{"email", "ro@example.org"}, {"password", "richtig-geheim"}}).body.contains("access"), true);
}

// A sign-in that ended at the device limit opened no session: its pending
// token still names the device to replace; the one that opens a session
// spends it.
TEST_F(ZweiFaktor, APendingTokenIsSpentByTheSessionItOpensAndNotBefore) {
  const std::string access = anmelden("rz@example.org", "richtig-geheim", "fp-0")["access"];
  const std::string geheim =
      *totp::base32_aus(post("/2fa/enroll", nlohmann::json::object(), access).body["secret"].get<std::string>());
  ASSERT_EQ(post("/2fa/verify", {{"code", totp::code(geheim, uhr_ / 30)}}, access).status, 200);
  for (int i = 1; i < 5; ++i) {
    uhr_ += 30;
    auto p = post("/login", {{"email", "rz@example.org"}, {"password", "richtig-geheim"}}).body["pending"];
    ASSERT_EQ(post("/login/2fa", {{"pending", p}, {"code", totp::code(geheim, uhr_ / 30)},
                                  {"fingerprint", "fp-" + std::to_string(i)}})
                  .status,
              200);
  }
  uhr_ += 30;
  const auto pending = post("/login", {{"email", "rz@example.org"}, {"password", "richtig-geheim"}}).body["pending"];
  auto voll = post("/login/2fa", {{"pending", pending}, {"code", totp::code(geheim, uhr_ / 30)}, {"fingerprint", "fp-9"}});
  ASSERT_EQ(voll.status, 409) << voll.body.dump();
  uhr_ += 30;
  auto ersetzt = post("/login/2fa", {{"pending", pending}, {"code", totp::code(geheim, uhr_ / 30)},
                                     {"fingerprint", "fp-9"}, {"replace", voll.body["devices"][0]["id"]}});
  ASSERT_EQ(ersetzt.status, 200) << ersetzt.body.dump();
  uhr_ += 30;
  EXPECT_EQ(post("/login/2fa", {{"pending", pending}, {"code", totp::code(geheim, uhr_ / 30)},
                                {"fingerprint", "fp-9"}, {"replace", voll.body["devices"][1]["id"]}})
                .body["code"],
            "pending_invalid");
  EXPECT_EQ(get("/devices", ersetzt.body["access"]).body["devices"].size(), 5u);
}

using Loeschung = DienstTest;

TEST_F(Loeschung, ADeletionWaitsItsGraceCanBeTakenBackAndIsCarriedOutWhenDue) {
  const std::string access = anmelden("sa@example.org")["access"];
  EXPECT_EQ(post("/account/delete", {{"passwort", "falsch"}}, access).body["code"], "reauth_failed");
  EXPECT_EQ(post("/konto/export", {{"passwort", "falsch"}}, access).body["code"], "reauth_failed");
  auto x = post("/konto/export", {{"passwort", "richtig-geheim"}}, access);
  ASSERT_EQ(x.status, 200);
  EXPECT_EQ(x.body["daten"]["email"], "sa@example.org");
  EXPECT_EQ(x.body["daten"].dump().find("argon2"), std::string::npos);

  auto d = post("/account/delete", {{"passwort", "richtig-geheim"}}, access);
  ASSERT_EQ(d.status, 200);
  EXPECT_EQ(d.body["ok"], true);
  const int64_t faellig = d.body["loeschung"]["faellig_at"];
  EXPECT_EQ(faellig, uhr_ + 14 * 86400);
  EXPECT_EQ(d.body["mail_sent"], true);
  EXPECT_EQ(get("/me", access).status, 401);
  auto l = post("/login", {{"email", "sa@example.org"}, {"password", "richtig-geheim"}});
  EXPECT_EQ(l.body["code"], "deletion_pending");
  EXPECT_EQ(l.body["faellig_at"], faellig);

  EXPECT_EQ(post("/konto/loeschen/widerrufen", {{"email", "sa@example.org"}, {"passwort", "falsch"}}).body["code"],
            "widerruf_fehlgeschlagen");
  auto w = post("/konto/loeschen/widerrufen", {{"email", "sa@example.org"}, {"passwort", "richtig-geheim"}});
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(post("/konto/loeschen/widerrufen", {{"email", "sa@example.org"}, {"passwort", "richtig-geheim"}}).body["code"],
            "loeschung_nicht_widerrufbar");
  auto wieder = post("/login", {{"email", "sa@example.org"}, {"password", "richtig-geheim"}});
  ASSERT_EQ(wieder.status, 200);

  ASSERT_EQ(post("/account/delete", {{"passwort", "richtig-geheim"}}, wieder.body["access"]).status, 200);
  uhr_ += 14 * 86400;
  dienst_->faellige_loeschen();
  EXPECT_EQ(post("/login", {{"email", "sa@example.org"}, {"password", "richtig-geheim"}}).body["code"],
            "bad_credentials");
  EXPECT_EQ(post("/signup", {{"email", "sa@example.org"}, {"password", "richtig-geheim"}}).status, 200);
}

TEST_F(Loeschung, TheMailedTokenTakesADeletionBackOnce) {
  const std::string access = anmelden("te@example.org")["access"];
  ASSERT_EQ(post("/account/delete", {{"passwort", "richtig-geheim"}}, access).status, 200);
  const std::string token = letzte_mail(ordner_).back();
  EXPECT_EQ(post("/konto/loeschen/widerrufen", {{"token", token + "x"}}).body["code"], "widerruf_fehlgeschlagen");
  EXPECT_EQ(post("/konto/loeschen/widerrufen", {{"token", token}}).status, 200);
  EXPECT_EQ(post("/konto/loeschen/widerrufen", {{"token", token}}).status, 400);
}

}  // namespace
}  // namespace quorvel::konto::testing
