#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/anfragen.h"
#include "account/haken.h"
#include "account/legal_acceptance.h"
#include "fake_server/konto_server.h"
#include "konto_fixture.h"

namespace quorvel::account::legal_acceptance {
namespace {

using nlohmann::json;

class AustauschTest : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    static int n = 0;
    name = "aus" + std::to_string(++n) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    subject = "u-" + name;
    setze_basis(server_.basis());
    // A session the server knows, signed by either ring, should the client
    // renew it on the way.
    signatur_ring::setze_schluessel({server.public_b64(), server_.ring().public_b64()});
    server_.sitzung("r-" + name, subject, "s-" + name);
    save_state(angemeldet(name));
  }
  void TearDown() override {
    setze_basis({});
    haken::setze_sprache({});
    KontoTest::TearDown();
  }
  json proof(const std::string& terms, const std::string& privacy = PRIVACY_VERSION) const {
    return server.token({{"purpose", "legal-proof"},
                         {"sub", subject},
                         {"accepted_at", 1766000000},
                         {"terms_version", terms},
                         {"privacy_version", privacy},
                         {"terms_sha256", DOCUMENT_HASH_PAIRS().front().first},
                         {"privacy_sha256", DOCUMENT_HASH_PAIRS().front().second}});
  }
  json stand(bool required, const std::string& terms = TERMS_VERSION) const {
    return {{"terms_version", terms}, {"privacy_version", PRIVACY_VERSION}, {"required", required},
            {"proof", proof(terms)}};
  }

  // The requests of the legal paths, in order.
  std::vector<quorvel::testing::FakeKontoServer::Anfrage> legal() const {
    auto alle = server_.anfragen();
    std::erase_if(alle, [](const auto& a) { return !a.pfad.starts_with("/legal/"); });
    return alle;
  }

  quorvel::testing::FakeKontoServer server_;
  std::string name;
  std::string subject;
};

TEST_F(AustauschTest, StatusTable) {
  struct Fall {
    const char* was;
    int code;
    json body;
    std::string status;
    std::string error;
    bool gespeichert;
  };
  json ohne_required = stand(false);
  ohne_required.erase("required");
  json falscher_nachweis = stand(false);
  falscher_nachweis["proof"] = "kein.nachweis";
  json unvollstaendig = stand(true);
  unvollstaendig["privacy_version"] = "";
  const std::vector<Fall> faelle = {
      {"required", 200, stand(true), "required", "", false},
      {"required missing counts as true", 200, ohne_required, "required", "", false},
      {"required 0 is no JSON false", 200, [&] { json b = stand(false); b["required"] = 0; return b; }(), "required", "", false},
      {"a proof that does not verify", 200, falscher_nachweis, "error", "Bestätigung konnte lokal nicht gesichert werden.", false},
      {"incomplete", 200, unvollstaendig, "error", "Rechtsstand ist unvollständig.", false},
      {"401", 401, json::object(), "error", "Rechtsstand konnte nicht geladen werden.", false},
      {"404", 404, json::object(), "error", _deployment_error(404), false},
      {"accepted with its proof", 200, stand(false), "accepted", "", true},
      // Last: a server error may be asked again, and every attempt finds one.
      {"503", 503, json::object(), "offline", "Rechtsstand konnte nicht geladen werden.", true},
  };
  for (const Fall& f : faelle) {
    server_.skript("/legal/status", std::vector<quorvel::testing::FakeKontoServer::Skript>(f.code >= 500 ? 3 : 1, quorvel::testing::FakeKontoServer::json(f.code, f.body)));
    const Ergebnis e = status();
    EXPECT_EQ(e.status, f.status) << f.was;
    EXPECT_EQ(e.error, f.error) << f.was;
    EXPECT_EQ(local_access_allowed(), f.gespeichert) << f.was;
    if (f.status == "required" || f.status == "accepted") {
      EXPECT_EQ(e.termsVersion, TERMS_VERSION) << f.was;
      EXPECT_EQ(e.language, "de") << f.was;
      EXPECT_EQ(e.termsUrl, TERMS_URL) << f.was;
    }
  }
  EXPECT_EQ(legal().front().pfad, "/legal/status");
  EXPECT_EQ(legal().front().anfrage, "lang=de");
  EXPECT_TRUE(local_access_allowed()) << "an unanswered status leaves the stored proof alone";
  EXPECT_EQ(legal().front().authorization, "Bearer " + load_state_strict()->access_token);

  // Offline later: the stored proof keeps local use.
  setze_basis("http://127.0.0.1:1");
  const Ergebnis offline = status();
  EXPECT_EQ(offline.status, "offline");
  EXPECT_EQ(offline.error, "Keine Verbindung zum Server.");
  EXPECT_TRUE(local_access_allowed());
}

TEST_F(AustauschTest, AnotherInterfaceLanguageAsksInEnglish) {
  haken::setze_sprache([] { return std::string("fr"); });
  server_.skript("/legal/status", std::vector<quorvel::testing::FakeKontoServer::Skript>(3, quorvel::testing::FakeKontoServer::json(503, json::object())));
  const Ergebnis e = status();
  EXPECT_EQ(legal().back().anfrage, "lang=en");
  EXPECT_EQ(e.error, "The terms status could not be loaded.");
  EXPECT_EQ(accept(TERMS_VERSION, PRIVACY_VERSION, "fr", subject).error, "Rechtsstand ist unvollständig.");
}

TEST_F(AustauschTest, AcceptSendsTheChoiceAndKeepsTheProof) {
  server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof(TERMS_VERSION)}})});
  const Ergebnis e = accept(TERMS_VERSION, PRIVACY_VERSION, "de", subject);
  EXPECT_EQ(e.status, "accepted") << e.error;
  EXPECT_EQ(e.termsVersion, TERMS_VERSION);
  ASSERT_EQ(legal().size(), 1u);
  EXPECT_EQ(legal()[0].body, (json{{"terms_version", TERMS_VERSION},
                                              {"privacy_version", PRIVACY_VERSION},
                                              {"language", "de"},
                                              {"accept_terms", true},
                                              {"acknowledge_privacy", true}}));
  EXPECT_TRUE(local_access_allowed());

  // Refusals that store nothing, and those that send nothing.
  server_.sitzung("r-" + name + "-neu", "u-" + name + "-neu", "s-" + name + "-neu");
  save_state(angemeldet(name + "-neu"));
  EXPECT_EQ(accept(TERMS_VERSION, PRIVACY_VERSION, "de", subject).error, "Kontokennung konnte nicht geprüft werden.");
  EXPECT_EQ(legal().size(), 1u);
  for (const json& antwort : {json{{"proof", proof(TERMS_VERSION)}}, json{{"required", true}}}) {
    server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(200, antwort)});
    EXPECT_EQ(accept(TERMS_VERSION, PRIVACY_VERSION).error, "Bestätigung wurde nicht gespeichert.") << antwort;
  }
  server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(404, json::object())});
  EXPECT_EQ(accept(TERMS_VERSION, PRIVACY_VERSION).error, _deployment_error(404));
  setze_basis("http://127.0.0.1:1");
  const Ergebnis ohne_netz = accept(TERMS_VERSION, PRIVACY_VERSION);
  EXPECT_EQ(ohne_netz.status, "error");
  EXPECT_EQ(ohne_netz.error, "Keine Verbindung zum Server.");
  EXPECT_FALSE(local_access_allowed());
}

TEST_F(AustauschTest, AnInvalidVersionIsRetriedOnceWithTheServersNewPair) {
  const json ungueltig{{"code", "legal_version_or_choice_invalid"}};
  server_.skript("/legal/accept",
                 {quorvel::testing::FakeKontoServer::json(400, ungueltig), quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof("2026-10-17-v5")}})});
  server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true, "2026-10-17-v5"))});
  const Ergebnis e = accept(TERMS_VERSION, PRIVACY_VERSION);
  EXPECT_EQ(e.status, "accepted") << e.error;
  EXPECT_EQ(e.termsVersion, "2026-10-17-v5");
  ASSERT_EQ(legal().size(), 3u);
  EXPECT_EQ(legal()[2].body["terms_version"], "2026-10-17-v5");
  EXPECT_EQ(soll_fassung(subject).first, "2026-10-17-v5");
  EXPECT_FALSE(_server_verlangt_annahme(subject)) << "a late status after the acceptance keeps it false";

  // The same pair still required: no second request.
  server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(400, ungueltig)});
  server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true, "2026-10-17-v5"))});
  EXPECT_EQ(accept("2026-10-17-v5", PRIVACY_VERSION).error, "Bestätigung wurde nicht gespeichert.");
  EXPECT_EQ(legal().size(), 5u);
}

TEST_F(AustauschTest, ARefusedProofNeverReplacesTheStoredOne) {
  server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(false))});
  ASSERT_EQ(status().status, "accepted");
  const std::string gespeichert = load_state_strict()->legal_proof;
  ASSERT_FALSE(gespeichert.empty());

  // The build's pair, signed, but with texts this build never published.
  json fremde_texte = stand(false);
  fremde_texte["proof"] = server.token({{"purpose", "legal-proof"},
                                        {"sub", subject},
                                        {"accepted_at", 1766000001},
                                        {"terms_version", TERMS_VERSION},
                                        {"privacy_version", PRIVACY_VERSION},
                                        {"terms_sha256", std::string(64, 'A')},
                                        {"privacy_sha256", std::string(64, 'B')}});
  server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, fremde_texte)});
  EXPECT_EQ(status().error, "Bestätigung konnte lokal nicht gesichert werden.");
  EXPECT_EQ(load_state_strict()->legal_proof, gespeichert);
  EXPECT_TRUE(local_access_allowed()) << "the proof it had still counts";

  // The retry with the server's newer pair answered with a proof of the old one.
  server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(400, {{"code", "legal_version_or_choice_invalid"}}),
                                   quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof(TERMS_VERSION)}})});
  server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true, "2026-10-17-v5"))});
  EXPECT_EQ(accept(TERMS_VERSION, PRIVACY_VERSION).status, "error");
  EXPECT_EQ(load_state_strict()->legal_proof, gespeichert);
}

TEST_F(AustauschTest, NobodySignedInSendsNothing) {
  save_state(AccountState{});
  EXPECT_EQ(status().error, "Keine aktive Anmeldung.");
  EXPECT_EQ(accept(TERMS_VERSION, PRIVACY_VERSION).error, "Keine aktive Anmeldung.");
  EXPECT_EQ(pinned_request("GET", "/legal/status?lang=de").status, std::nullopt);
  EXPECT_TRUE(legal().empty());
}

}  // namespace
}  // namespace quorvel::account::legal_acceptance
