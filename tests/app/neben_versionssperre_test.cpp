#include <gtest/gtest.h>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "neben_fixture.h"
#include "update/killswitch.h"
#include "update/update_richtlinie.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class FakeUpdater final : public update::Aktualisierer {
 public:
  std::string available_version() const override { return verfuegbar; }
  std::string verfuegbar;
  // The policy state the rule set answers, and the notice it was asked about.
  Json richtlinie = {{"sperren", false}, {"ziel", ""}};
  Json gesehen;
};

class VersionssperreTest : public testing_neben::NebenFixture {
 protected:
  void SetUp() override {
    NebenFixture::SetUp();
    update_richtlinie::Regeln regeln;
    regeln.lage = [this](const Json& pay, const update_richtlinie::Eingaben&) {
      updater->gesehen = pay;
      return updater->richtlinie;
    };
    update_richtlinie::set_regeln(std::move(regeln));
    auto& u = verdrahtung::nachbarn::alle().update;
    u.fetch_and_cache = [this](config::Einstellungen&) {
      ++abrufe;
      return Json();
    };
    u.evaluate = [this](const std::string&, config::Einstellungen&) { return urteil; };
    u.cached_payload = [] { return Json{{"notiz", 1}}; };
    u.sperrfenster = [this](const std::string& stufe, const std::string&, config::Einstellungen*,
                            update::Aktualisierer* mit_updater, const std::function<void()>& beenden) {
      updater_gesehen.push_back(mit_updater);
      fenster.push_back(stufe);
      if (im_fenster) im_fenster(beenden);
      return false;
    };
  }
  void TearDown() override {
    NebenFixture::TearDown();
    update_richtlinie::set_regeln({});
  }
  void starten_mit_updater() {
    starten();
    c->set_updater(updater);
    connect_update();
  }
  void connect_update() {
    QObject::connect(c.get(), &controller::Controller::sig_update, c.get(),
                     [this](const QString& v) { updates.push_back(v.toStdString()); });
  }
  void pruefen() {
    c->killswitch_check();
    abwarten();
  }

  std::pair<std::string, Json> urteil{"allowed", Json::object()};
  int abrufe = 0;
  std::vector<std::string> fenster;
  std::vector<update::Aktualisierer*> updater_gesehen;
  std::function<void(const std::function<void()>&)> im_fenster;
  std::vector<std::string> updates;
  std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
};

TEST(Pflichtziel, NamesOnlyAThreePartVersionNewerThanTheInstalledOne) {
  struct Fall {
    Json info;
    std::string installiert, verfuegbar, ziel;
  };
  const Fall faelle[] = {
      {{{"latest", "1.0.62"}}, "1.0.64", "", ""},
      {{{"latest", "1.0.62"}}, "1.0.64", "1.0.70", "1.0.70"},
      {{{"latest", "1.0.65"}}, "1.0.64", "1.0.70-beta", "1.0.65"},
      {{{"latest", "1.1"}}, "1.0.64", "", ""},
      {{{"latest", " 1.0.65 "}}, "1.0.64", "", "1.0.65"},
      {"kein objekt", "1.0.64", "", ""},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(killswitch::pflicht_ziel(f.info, f.installiert, f.verfuegbar), f.ziel) << f.info.dump();
  }
  EXPECT_EQ(killswitch::_ver_tuple("2.0b1"), (std::array<long long, 3>{2, 1, 0}));
  EXPECT_EQ(killswitch::_ver_tuple("1.x.3"), (std::array<long long, 3>{1, 0, 3}));
  EXPECT_EQ(killswitch::_ver_tuple(""), (std::array<long long, 3>{0, 0, 0}));
}

TEST_F(VersionssperreTest, TheLiveRunFetchesNothing) {
  b.livemodus = [] { return true; };
  starten();
  pruefen();
  EXPECT_EQ(abrufe, 0);
}

TEST_F(VersionssperreTest, ABlockPausesForGoodWithOneLockWindow) {
  urteil = {"shattered", nullptr};
  // Every further pass reports the block again while the window stands.
  im_fenster = [this](const std::function<void()>&) { pruefen(); };
  starten();
  abwarten();
  EXPECT_EQ(fenster, std::vector<std::string>{"shattered"});
  EXPECT_TRUE(c->paused());
  EXPECT_TRUE(c->update_critical_pending());
  c->window()->backend()->set_login_gate_active(true);
  c->window()->backend()->set_login_gate_active(false);
  EXPECT_TRUE(c->paused()) << "signing in does not lift a block";
}

// The window offers the update through this process's own updater.
TEST_F(VersionssperreTest, TheLockWindowGetsTheRunningUpdater) {
  urteil = {"shattered", Json::object()};
  starten_mit_updater();
  abwarten();
  updater_gesehen.clear();
  pruefen();
  ASSERT_EQ(updater_gesehen.size(), 1u);
  EXPECT_EQ(updater_gesehen[0], updater.get());
}

TEST_F(VersionssperreTest, TheLockWindowsQuitEndsTheRunWithoutACrashMark) {
  urteil = {"shattered", Json::object()};
  im_fenster = [](const std::function<void()>& beenden) { beenden(); };
  starten();
  abwarten();
  EXPECT_EQ(zahl("beenden"), 1u);
}

TEST_F(VersionssperreTest, AMandatoryUpdateNamesOnlyANewerTarget) {
  starten_mit_updater();
  urteil = {"forced", Json{{"latest", "0.0.1"}}};
  pruefen();
  EXPECT_TRUE(updates.empty()) << "an older target would leave the user blocked";
  EXPECT_TRUE(updater->last_critical.load());

  updater->richtlinie = {{"sperren", true}, {"ziel", "98.0.0"}};
  urteil = {"forced", Json{{"latest", "99.0.0"}}};
  pruefen();
  EXPECT_EQ(updates, std::vector<std::string>{"99.0.0"}) << "no policy lock during a mandatory update";
  EXPECT_FALSE(c->richtlinie_sperrt());
  EXPECT_EQ(updater->gesehen, (Json{{"notiz", 1}})) << "the policy reads the cached verified notice";
}

TEST_F(VersionssperreTest, APolicyLockNamesItsTargetAndIsLiftedWhenItEnds) {
  starten_mit_updater();
  updater->richtlinie = {{"sperren", true}, {"ziel", "99.1.0"}};
  pruefen();
  EXPECT_TRUE(c->richtlinie_sperrt());
  EXPECT_TRUE(updater->last_critical.load());
  EXPECT_EQ(updates, std::vector<std::string>{"99.1.0"});

  c->lage().paused = true;
  updater->richtlinie = {{"sperren", false}, {"ziel", ""}};
  pruefen();
  EXPECT_FALSE(c->richtlinie_sperrt());
  EXPECT_FALSE(updater->last_critical.load());
  EXPECT_FALSE(c->paused()) << "the lock is lifted";
}

TEST_F(VersionssperreTest, WithoutAnUpdaterAMandatoryUpdateStillNamesItsTarget) {
  starten();
  connect_update();
  urteil = {"forced", Json{{"latest", "99.0.0"}}};
  pruefen();
  EXPECT_EQ(updates, std::vector<std::string>{"99.0.0"});
  EXPECT_FALSE(c->richtlinie_sperrt());
}

TEST_F(VersionssperreTest, TheSignInGatePausesAndUnloadsThenResumesAndPreloads) {
  starten();
  auto* bruecke = c->window()->backend();
  bruecke->set_login_gate_active(true);
  abwarten();
  EXPECT_TRUE(c->paused());
  EXPECT_EQ(erkenner->stops.load(), 1);
  const auto vorher = zahl("preload");
  bruecke->set_login_gate_active(false);
  EXPECT_FALSE(c->paused());
  EXPECT_EQ(zahl("preload"), vorher + 1);
}

}  // namespace
}  // namespace quorvel::start
