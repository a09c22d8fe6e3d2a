#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "../account/konto_fixture.h"
#include "../app/warten.h"
#include "account/anfragen.h"
#include "account/haken.h"
#include "account/legal_acceptance.h"
#include "core/json_text.h"
#include "test_files.h"
#include "watch/diagnostic_consent.h"
#include "watch/fehlermelder.h"
#include "watch/konto_marke.h"

namespace quorvel::fehlermelder {
namespace {

using nlohmann::json;
using Server = quorvel::testing::FakeKontoServer;

constexpr double FREIGABE = 1766000000;

// A signed-in account with legal terms accepted; `freigeben` adds the
// server-confirmed diagnostic consent given at FREIGABE.
class FehlermelderSenden : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    diagnostic_consent::_vergessen();
    static int n = 0;
    name = "fm" + std::to_string(++n);
    subject = "u-" + name;
    account::setze_basis(server_.basis());
    signatur_ring::setze_schluessel({server.public_b64(), server_.ring().public_b64()});
    server_.sitzung("r-" + name, subject, "s-" + name);
    auto st = angemeldet(name);
    st.legal_proof = rechtsnachweis(subject);
    account::save_state(st);
    std::filesystem::create_directories(appdata());
    // The sending thread's waits pass at once, once the test opens them.
    set_takt({.wand = [this] { return uhr(); }, .schlafen = [this](double s, std::stop_token halt) {
                std::unique_lock lock(m);
                if (!tor.wait(lock, halt, [&] { return offen; })) return false;
                schlaefe.push_back(s);
                jetzt += s;
                return true;
              }});
    // The account client asks the consent through its hook, as the program
    // registers it.
    account::haken::setze_diagnostic_consent(
        [](const account::AccountState* st) { return diagnostic_consent::allowed(st); });
    ASSERT_TRUE(einrichten(appdata()));
  }
  void TearDown() override {
    beenden();
    account::haken::setze_diagnostic_consent({});
    set_takt({});
    account::setze_basis({});
    diagnostic_consent::_vergessen();
    KontoTest::TearDown();
  }
  double uhr() {
    std::lock_guard lock(m);
    return jetzt;
  }
  void freigeben() {
    json proof = server.token({{"purpose", diagnostic_consent::PROOF_PURPOSE},
                               {"sub", subject},
                               {"active", true},
                               {"version", diagnostic_consent::VERSION},
                               {"epoch", 1},
                               {"granted_at", FREIGABE}});
    server_.skript("/diagnostic/consent", {Server::json(200, {{"enabled", true},
                                                               {"version", diagnostic_consent::VERSION},
                                                               {"proof", proof},
                                                               {"epoch", 1},
                                                               {"granted_at", FREIGABE}})});
    ASSERT_EQ(diagnostic_consent::update(true, subject)["ok"], true);
  }
  // A queue file of entries (identifier, first occurrence, account mark).
  void schlange(const std::vector<std::tuple<std::string, double, std::string>>& eintraege) {
    json e = json::object();
    for (const auto& [k, erste, konto] : eintraege)
      e[k] = {{"anzahl", 2}, {"erste", erste}, {"letzte", erste + 1}, {"konto", konto}, {"zahlen", {{"ms", 5}}}};
    beenden();  // the writer's last save lands before the file is replaced
    testing::write_file(appdata() / "fehler_ausstehend.json", json{{"format", 1}, {"eintraege", e}}.dump());
    ASSERT_TRUE(einrichten(appdata()));
  }
  std::vector<std::string> gesendet() const {
    std::vector<std::string> out;
    for (const auto& a : server_.anfragen())
      if (a.pfad == "/telemetrie") out.push_back(a.body.value("fehlertext", ""));
    return out;
  }
  std::vector<std::string> kennungen() const {
    std::vector<std::string> out;
    for (const auto& a : ausstehend()) out.push_back(a.kennung);
    return out;
  }
  std::string marke() const { return _marke(subject); }

  Server server_;
  std::string name;
  std::string subject;
  void oeffnen() {
    std::lock_guard lock(m);
    offen = true;
    tor.notify_all();
  }

  std::mutex m;
  std::condition_variable_any tor;
  bool offen = false;
  double jetzt = FREIGABE + 1000;
  std::vector<double> schlaefe;
};

TEST_F(FehlermelderSenden, WithoutConsentNothingGoesAndTheQueueStays) {
  EXPECT_EQ(runde(), 0) << "an empty queue";
  schlange({{"a:b", FREIGABE + 10, marke()}});
  EXPECT_EQ(runde(), 0);
  EXPECT_EQ(kennungen(), std::vector<std::string>{"a:b"});
  EXPECT_TRUE(gesendet().empty());
  EXPECT_FALSE(_darf());
}

TEST_F(FehlermelderSenden, ARoundSendsTheTwelveOldestOfTheConsentingAccountAndDropsTheForeign) {
  freigeben();
  std::vector<std::tuple<std::string, double, std::string>> e;
  for (int i = 0; i < 13; ++i) e.emplace_back("k:n" + std::to_string(i), FREIGABE + 100 - i, marke());
  e.emplace_back("k:fremd", FREIGABE + 500, _marke("u-anderes"));
  e.emplace_back("k:ohne", FREIGABE + 500, "");
  e.emplace_back("k:vorher", FREIGABE - 1, marke());
  schlange(e);
  server_.skript("/telemetrie", std::vector<Server::Skript>(12, Server::json(200, {{"ok", true}})));
  // The twelve oldest are chosen before the foreign go; the one foreign
  // among them leaves its place empty.
  EXPECT_EQ(runde(), 11);
  const auto g = gesendet();
  ASSERT_EQ(g.size(), 11u);
  EXPECT_EQ(g.front(), "k:n12") << "the oldest first";
  EXPECT_EQ(kennungen(), (std::vector<std::string>{"k:n0", "k:n1"}));
  Server::Anfrage erste;
  for (const auto& a : server_.anfragen()) {
    if (a.pfad == "/telemetrie") {
      erste = a;
      break;
    }
  }
  EXPECT_EQ(erste.methode, "POST");
  EXPECT_TRUE(erste.kopfwert("X-Diagnostic-Proof"));
  // The body's members in their order, as sent.
  const auto stelle = [&](const char* key) { return erste.roh.find("\"" + std::string(key) + "\":"); };
  EXPECT_LT(stelle("art"), stelle("app_version"));
  EXPECT_LT(stelle("app_version"), stelle("fehlertext"));
  EXPECT_LT(stelle("fehlertext"), stelle("kennzahlen"));
  EXPECT_EQ(erste.body["art"], "fehler");
  EXPECT_EQ(erste.body["fehlertext"], "k:n12");
  EXPECT_EQ(erste.body["kennzahlen"], (json{{"ms", 5}, {"anzahl", 2}, {"alter_s", 912}}));
  sichern();
  auto datei = json_text::parse(testing::read_file(appdata() / "fehler_ausstehend.json"));
  EXPECT_EQ(datei["eintraege"].size(), 2u);
}

TEST_F(FehlermelderSenden, ReportsDuringTheRequestStayQueued) {
  freigeben();
  schlange({{"k:a", FREIGABE + 10, marke()}, {"k:b", FREIGABE + 20, marke()}});
  server_.skript("/telemetrie", {Server::json(200, {}), Server::json(200, {})});
  server_.bei_anfrage([](const Server::Anfrage& a) {
    if (a.pfad == "/telemetrie" && a.body.value("fehlertext", "") == "k:a")
      for (int i = 0; i < 3; ++i) melden("k:a");
  });
  EXPECT_EQ(runde(), 2);
  ASSERT_EQ(kennungen(), std::vector<std::string>{"k:a"});
  EXPECT_EQ(ausstehend()[0].anzahl, 3);
  EXPECT_EQ(ausstehend()[0].erste, jetzt) << "counted from the latest occurrence";
}

TEST_F(FehlermelderSenden, TheServersAnswerDecidesWhatStays) {
  freigeben();
  struct Fall {
    std::vector<Server::Skript> antworten;
    int gesendet;
    std::vector<std::string> bleiben;
  };
  const Fall faelle[] = {
      {{Server::json(200, {}), Server::json(400, {}), Server::json(200, {}), Server::json(200, {}),
        Server::json(200, {})},
       4,
       {}},
      {{Server::json(403, {{"error", "diagnostic_consent_required"}})}, 0, {"k:1", "k:2", "k:3", "k:4", "k:5"}},
      {{Server::json(200, {}), Server::json(500, {})}, 1, {"k:2", "k:3", "k:4", "k:5"}},
      {{Server::json(200, {}), Server::json(503, {})}, 1, {"k:2", "k:3", "k:4", "k:5"}},
  };
  for (const auto& f : faelle) {
    schlange({{"k:1", FREIGABE + 1, marke()},
              {"k:2", FREIGABE + 2, marke()},
              {"k:3", FREIGABE + 3, marke()},
              {"k:4", FREIGABE + 4, marke()},
              {"k:5", FREIGABE + 5, marke()}});
    server_.skript("/telemetrie", f.antworten);
    EXPECT_EQ(runde(), f.gesendet);
    EXPECT_EQ(kennungen(), f.bleiben);
    server_.skript("/telemetrie", {});
  }
}

TEST_F(FehlermelderSenden, AReportIsReadAsTheSignedInAccountsAndSentAfterItsCollectionTime) {
  freigeben();
  server_.skript("/telemetrie", {Server::json(200, {}), Server::json(200, {})});
  ASSERT_TRUE(melden("diktat:D-303"));
  ASSERT_TRUE(melden("diktat:D-303"));
  ASSERT_EQ(ausstehend().size(), 1u);
  EXPECT_EQ(ausstehend()[0].konto, marke());
  oeffnen();
  ASSERT_TRUE(testing::warte_bis([&] { return ausstehend().empty(); }));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(schlaefe, std::vector<double>{15.0}) << "the first round waits only its collection time";
  }
  EXPECT_EQ(gesendet(), std::vector<std::string>{"diktat:D-303"});
  EXPECT_EQ(server_.anfragen().back().body["kennzahlen"]["anzahl"], 2);

  // 30 s after that round began, the next waits 15 s and the rest of 120.
  {
    std::lock_guard lock(m);
    jetzt += 30;
  }
  ASSERT_TRUE(melden("diktat:D-304"));
  ASSERT_TRUE(testing::warte_bis([&] { return ausstehend().empty(); }));
  std::lock_guard lock(m);
  EXPECT_EQ(schlaefe, (std::vector<double>{15.0, 15.0, 75.0}));
}

TEST_F(FehlermelderSenden, TheConsentFrameNeedsAPositiveConsentTime) {
  EXPECT_EQ(_freigabe_rahmen().second, std::numeric_limits<double>::infinity());
  freigeben();
  EXPECT_EQ(_freigabe_rahmen(), std::pair(marke(), FREIGABE));
}

}  // namespace
}  // namespace quorvel::fehlermelder
