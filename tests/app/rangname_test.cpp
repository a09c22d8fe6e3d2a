// The public leaderboard name: its weekly change budget, its checks before
// anything is sent, and the saves, takeovers and joins against a fake
// ranking server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/rangname.h"
#include "core/config.h"
#include "qt_app.h"
#include "records/leaderboard.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using Server = testing::FakeKontoServer;

TEST(Rangname, TheBudgetCountsTheLastSevenDays) {
  const double jetzt = 1800000000.0;
  const auto vor = [&](double s) { return Json(jetzt - s); };
  Json neunundvierzig = Json::array();
  for (int i = 0; i < 49; ++i) neunundvierzig.push_back(vor(3600));
  Json fuenfzig = neunundvierzig;
  fuenfzig.push_back(vor(6.5 * 86400));
  Json stunde = neunundvierzig;
  stunde.push_back(vor(3600));
  struct Fall {
    const char* name;
    Json stempel;
    bool can;
    int remaining;
    int reset_days;
  };
  const std::vector<Fall> faelle{
      {"none", nullptr, true, 50, 0},
      {"49 counted", neunundvierzig, true, 1, 0},
      {"50, the oldest 6.5 days old", fuenfzig, false, 0, 1},
      {"50, the oldest an hour old", stunde, false, 0, 7},
      {"exactly seven days, the future, a text", Json::array({vor(604800), vor(-5), "gestern"}), true, 50, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto b = fenster::rangname::budget(f.stempel, jetzt);
    EXPECT_EQ(b.can, f.can);
    EXPECT_EQ(b.remaining, f.remaining);
    EXPECT_EQ(b.limit, 50);
    EXPECT_EQ(b.reset_days, f.reset_days);
  }
  EXPECT_EQ(fenster::rangname::aufzeichnen(Json::array({vor(604800), "x", vor(10)}), jetzt), Json::array({vor(10), jetzt}));
}

class Handle : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::qt_app<QCoreApplication>();
    leaderboard::setze_server(srv.basis());
    b.set_config(&cfg);
    b.set_token_provider([this] { return token_; });
    b.set_server_me([this] { return me_; });
    account::save_state(angemeldet("anna"));
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    leaderboard::setze_server({});
    KontoTest::TearDown();
  }
  void fertig() {
    while (b.arbeit_laufend() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  std::vector<std::string> profile() const {
    std::vector<std::string> namen;
    for (const auto& a : srv.anfragen()) {
      if (a.pfad == "/profile") namen.push_back(a.body.value("handle", ""));
    }
    return namen;
  }
  std::pair<bool, QString> speichern(const QString& name, Server::Skript antwort = Server::json(200, {{"ok", true}})) {
    srv.skript("/profile", {antwort});
    QSignalSpy gespeichert(&b, &fenster::Hauptbruecke::handleSaved);
    b.saveLeaderboardHandle(name);
    fertig();
    EXPECT_EQ(gespeichert.count(), 1);
    if (gespeichert.isEmpty()) return {false, {}};
    return {gespeichert.at(0).at(0).toBool(), gespeichert.at(0).at(1).toString()};
  }

  Server srv;
  config::Config cfg;
  fenster::Hauptbruecke b;
  std::string token_ = "tok";
  Json me_ = Json::object();
};

TEST_F(Handle, AFirstChoiceAndAnUnchangedSaveAreFreeAChangeIsCounted) {
  cfg.set("lb_handle_changes", Json::array());
  EXPECT_TRUE(speichern("  Rakete  ").first);
  EXPECT_EQ(cfg.get("lb_handle"), "Rakete");
  EXPECT_EQ(cfg.get("lb_handle_changes"), Json::array()) << "a first choice";
  EXPECT_TRUE(speichern("Rakete").first);
  EXPECT_EQ(cfg.get("lb_handle_changes"), Json::array()) << "unchanged";
  EXPECT_TRUE(speichern("Komet").first);
  EXPECT_EQ(cfg.get("lb_handle_changes").size(), 1u);
  EXPECT_EQ(profile(), (std::vector<std::string>{"Rakete", "Rakete", "Komet"}));
  EXPECT_FALSE(b.handle_saving());
}

TEST_F(Handle, RefusedBeforeAnythingIsSent) {
  cfg.set("lb_handle", "Komet");
  Json voll = Json::array();
  const double jetzt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (int i = 0; i < 50; ++i) voll.push_back(jetzt - 60);
  cfg.set("lb_handle_changes", voll);
  struct Fall {
    const char* name;
    QString handle;
    const char* key;
  };
  const std::vector<Fall> faelle{
      {"too short", "ab", "handle.err.invalid"},
      {"format", "a/b/c/d/e", "handle.err.invalid"},
      {"budget used up", "Planet", "handle.err.too_often"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto [ok, text] = speichern(f.handle);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, b.satz(f.key));
  }
  EXPECT_TRUE(speichern("Komet").first) << "the unchanged name needs no budget";
  EXPECT_EQ(b.handleChangeInfo().toMap().value("remaining").toInt(), 0);
  EXPECT_EQ(profile(), (std::vector<std::string>{"Komet"}));
}

TEST_F(Handle, WithoutTokenOrWithARefusalTheNameStays) {
  token_.clear();
  auto [ok, text] = speichern("Rakete");
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, b.satz("lb.err.no_connection"));
  token_ = "tok";
  std::tie(ok, text) = speichern("Rakete", Server::json(409, {{"code", "handle_taken"}}));
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, b.satz("lb.err.handle_taken"));
  EXPECT_EQ(cfg.get("lb_handle", ""), "");
}

TEST_F(Handle, TheJoinTakesARealServerNameOverAndRetriesATakenStandardNameOnce) {
  struct Fall {
    const char* name;
    Json server_handle;
    std::vector<Server::Skript> antworten;
    std::string lb_handle;
    std::size_t gesendet;
  };
  const std::vector<Fall> faelle{
      {"a real name on the server", " Komet ", {}, "Komet", 0},
      {"a standard name on the server", "dictator-abcdef", {Server::json(200, {{"ok", true}})}, "", 1},
      {"the standard name taken", "", {Server::json(409, {{"code", "handle_taken"}})}, "", 2},
      {"another refusal", "", {Server::json(409, {{"code", "handle_limit"}})}, "", 1},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    cfg.set("lb_handle", "");
    const std::size_t vorher = profile().size();
    me_ = Json{{"ok", true}, {"handle", f.server_handle}};
    srv.skript("/profile", f.antworten);
    const std::string standard = b._effective_handle();
    b._auto_join_leaderboard();
    fertig();
    fertig();
    EXPECT_EQ(cfg.get("lb_handle"), f.lb_handle);
    const auto gesendet = profile();
    ASSERT_EQ(gesendet.size() - vorher, f.gesendet);
    if (f.gesendet > 0) {
      EXPECT_EQ(gesendet[vorher], standard);
    }
    if (f.gesendet == 2) {
      EXPECT_NE(gesendet[vorher + 1], standard);
      EXPECT_EQ(gesendet[vorher + 1], b._effective_handle()) << "the new name is kept";
    }
  }
}

TEST_F(Handle, AGuestNeverNeedsANameAnAccountUntilTheServerSaysOnboarded) {
  EXPECT_TRUE(b._get_needs_handle());
  me_ = Json{{"ok", true}, {"onboarded", true}, {"handle", "dictator"}};
  QSignalSpy konto(&b, &fenster::Hauptbruecke::accountChanged);
  b.syncServerHandle();
  fertig();
  EXPECT_EQ(konto.count(), 1);
  EXPECT_FALSE(b._get_needs_handle());
  EXPECT_EQ(cfg.get("lb_handle", ""), "") << "a generated name is never taken over";

  fenster::Hauptbruecke neu;
  neu.set_config(&cfg);
  auto gast = angemeldet("gast");
  gast.email = std::string("g") + account::GAST_MAIL_ENDUNG;
  account::save_state(gast);
  EXPECT_FALSE(neu._get_needs_handle());
}

}  // namespace
}  // namespace quorvel::start
