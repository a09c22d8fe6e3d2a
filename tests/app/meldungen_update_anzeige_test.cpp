#include <gtest/gtest.h>

#include <thread>

#include "app/verdrahtung/nachbarn.h"
#include "meldungen_fixture.h"
#include "update/richtlinie_auswertung.h"
#include "update/update_richtlinie.h"
#include "watch/taskleiste.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Schritte = std::vector<std::string>;
using testing_meld::Ballons;

class AufgezeichneteLeiste final : public taskleiste::Taskleiste {
 public:
  struct Balken {
    std::uintptr_t hwnd;
    std::string zustand;
    int wert;
    bool operator==(const Balken&) const = default;
  };
  std::vector<Balken> balken;
  bool setze(std::uintptr_t hwnd, const std::string& zustand, int wert) override {
    balken.push_back({hwnd, zustand, wert});
    return hwnd != 0;
  }
};

class MeldungenUpdateAnzeige : public testing_meld::MeldungenFixture {
 protected:
  void SetUp() override {
    MeldungenFixture::SetUp();
    verdrahtung::nachbarn::alle().update.sperrfenster = [this](const std::string& stufe, const std::string&, config::Einstellungen*,
                                                   update::Aktualisierer*, const std::function<void()>&) {
      sperrfenster.push_back(stufe);
      return false;
    };
  }
  void TearDown() override {
    MeldungenFixture::TearDown();
    verdrahtung::nachbarn::zuruecksetzen();
  }
  controller::Controller& starten_mit(nlohmann::ordered_json einstellungen) {
    starten(std::move(einstellungen));
    // The start's notice pass runs on a side thread and writes the updater's
    // criticality; it must be over before the rows set their own.
    c->nebenfaeden().abwarten(60);
    c->set_updater(updater);
    c->set_taskleiste(leiste);
    return *c;
  }
  void angebot(const std::string& version) {
    Q_EMIT c->sig_update(QString::fromStdString(version));
    zustellen();
  }
  // The start's own reports (upgrade records, the policy's first
  // evaluation) also announce a change of the update display: they are let
  // arrive before rows that count bars.
  void start_abwarten() {
    ASSERT_TRUE(c->pelko_upgrade().warten(60.0));
    c->nebenfaeden().abwarten(60);
    zustellen();
  }
  void stand(bool laeuft, const char* phase, int pct = 0, long long total = 0, long long done = 0) {
    bruecke().set_update_stand({laeuft, phase, pct, total, done});
    zustellen();
  }
  static std::string satz(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
    return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
  }

  std::shared_ptr<testing_meld::FakeUpdater> updater = std::make_shared<testing_meld::FakeUpdater>();
  std::shared_ptr<AufgezeichneteLeiste> leiste = std::make_shared<AufgezeichneteLeiste>();
  std::vector<std::string> sperrfenster;
};

// Who shows an offer and whether it is fetched, by criticality, mode and
// skipped version; with the interface's own update display, and with a
// window that has none.
TEST_F(MeldungenUpdateAnzeige, AnOfferIsDecidedByCriticalityModeAndSkippedVersion) {
  struct Fall {
    const char* name;
    bool kritisch;
    const char* modus;
    const char* uebersprungen;
    bool mit_anzeige;
    Schritte geladen;
    bool ballon;
    std::vector<std::string> sperre;
  };
  const std::vector<Fall> faelle{
      {"mandatory", true, "manual", "9.9.9", true, {}, true, {}},
      {"mandatory, classic window", true, "ask", "", false, {}, true, {"forced"}},
      {"auto", false, "auto", "", true, {"laden"}, false, {}},
      {"ask", false, "ask", "", true, {}, false, {}},
      {"manual, skipped", false, "manual", "9.9.9", true, {}, false, {}},
      {"auto, classic window", false, "auto", "", false, {"laden"}, false, {}},
      {"ask, classic window, no dialogs allowed", false, "ask", "", false, {}, false, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    ballons.clear();
    sperrfenster.clear();
    updater->schritte.clear();
    updater->last_critical = f.kritisch;
    starten_mit({{"update_mode", f.modus}, {"update_skipped", f.uebersprungen}});
    if (!f.mit_anzeige) delete c->window()->backend();
    angebot("9.9.9");
    EXPECT_EQ(updater->schritte, f.geladen);
    const Ballons pflicht{{satz("main.update.notify", {{"app", "Quorvel"}}),
                           satz("main.update.available", {{"version", "9.9.9"}})}};
    EXPECT_EQ(ballons, f.ballon ? pflicht : Ballons{});
    EXPECT_EQ(sperrfenster, f.sperre);
    EXPECT_EQ(c->paused(), f.kritisch);
    EXPECT_EQ(c->update_critical_pending(), f.kritisch);
    if (f.mit_anzeige) {
      EXPECT_EQ(bruecke().update_angebot(), std::pair(QString("9.9.9"), f.kritisch));
    }
    c.reset();
  }
}

// The user already left the mandatory screen for this version: it is offered
// like any other, with the mode's rules.
TEST_F(MeldungenUpdateAnzeige, AnEscapedMandatoryVersionIsAnOrdinaryOffer) {
  updater->last_critical = true;
  starten_mit({{"update_mode", "auto"}});
  richtlinie_auswertung::Umfeld umfeld;
  umfeld.config = &c->config();
  auto richtlinie = std::make_shared<richtlinie_auswertung::Auswertung>(std::move(umfeld));
  richtlinie->set_escaped("9.9.9");
  c->set_richtlinie(richtlinie);
  angebot("9.9.9");
  EXPECT_FALSE(c->paused());
  EXPECT_EQ(ballons, Ballons{});
  EXPECT_EQ(updater->schritte, Schritte{"laden"});
  EXPECT_EQ(bruecke().update_angebot(), std::pair(QString("9.9.9"), false));
}

// A signed policy for the offered version decides the background fetch and
// may withdraw the offer; a mandatory offer ignores it.
TEST_F(MeldungenUpdateAnzeige, APolicyForTheVersionDecidesFetchAndWithdrawal) {
  update_richtlinie::Regeln regeln;
  regeln.aus_payload = [](const Json&) { return std::optional<Json>(); };
  regeln.lage = [](const Json& pay, const update_richtlinie::Eingaben&) {
    Json lage = update_richtlinie::ohne_richtlinie();
    lage.update(pay["lage"]);
    return lage;
  };
  update_richtlinie::set_regeln(std::move(regeln));
  struct Fall {
    const char* name;
    bool kritisch;
    Json lage;
    Schritte geladen;
    bool angezeigt;
  };
  const std::vector<Fall> faelle{
      {"withdrawn", false, {{"art", "empfohlen"}, {"unterdrueckt", true}, {"laden", true}}, {}, false},
      {"fetch wanted, mode ask", false, {{"art", "empfohlen"}, {"laden", true}}, {"laden"}, true},
      {"no fetch wanted", false, {{"art", "optional"}, {"laden", false}}, {}, true},
      {"policy of another version", false, {{"art", "empfohlen"}, {"laden", true}, {"ziel", "8.0.0"}}, {}, true},
      {"mandatory ignores it", true, {{"art", "empfohlen"}, {"unterdrueckt", true}, {"laden", true}}, {}, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    updater->schritte.clear();
    updater->last_critical = f.kritisch;
    starten_mit({{"update_mode", "ask"}});
    richtlinie_auswertung::Umfeld umfeld;
    umfeld.config = &c->config();
    auto richtlinie = std::make_shared<richtlinie_auswertung::Auswertung>(std::move(umfeld));
    richtlinie->auswerten(Json{{"lage", f.lage}});
    c->set_richtlinie(richtlinie);
    angebot("9.9.9");
    EXPECT_EQ(updater->schritte, f.geladen);
    EXPECT_EQ(bruecke().update_angebot().first, f.angezeigt ? "9.9.9" : "");
    c.reset();
  }
  update_richtlinie::set_regeln({});
}

TEST_F(MeldungenUpdateAnzeige, AnEmptyOfferDoesNothingAtAll) {
  updater->last_critical = true;
  starten_mit({{"update_mode", "auto"}});
  angebot("");
  EXPECT_EQ(updater->schritte, Schritte{});
  EXPECT_EQ(ballons, Ballons{});
  EXPECT_FALSE(c->paused());
  EXPECT_EQ(bruecke().update_angebot(), std::pair(QString(), false));
}

TEST_F(MeldungenUpdateAnzeige, TheBackgroundFetchWaitsForAReasonToBeGone) {
  starten_mit({{"update_mode", "auto"}, {"update_laden", "manuell"}});
  angebot("9.9.9");
  EXPECT_EQ(updater->schritte, Schritte{});
  EXPECT_EQ(bruecke().update_angebot(), std::pair(QString("9.9.9"), false)) << "the offer is still shown";
}

// The check's worker records the outcome; a failed check keeps the time of
// the last successful one.
TEST_F(MeldungenUpdateAnzeige, ACheckOutcomeIsRecordedFromTheWorker) {
  starten_mit({{"update_last_check", 1000}});
  c->set_wanduhr([] { return 2000.75; });
  const std::string lang(300, 'x');
  CaptureStdout();
  std::thread([&] { c->_merke_update_lage("unerreichbar", lang); }).join();
  zustellen();
  EXPECT_EQ(GetCapturedStdout(), "[update] Pruefung: unerreichbar " + lang + "\n");
  auto& cfg = c->config();
  EXPECT_EQ(cfg.get("update_last_lage", nullptr), "unerreichbar");
  EXPECT_EQ(cfg.get("update_last_version", nullptr), "");
  EXPECT_EQ(cfg.get("update_last_check", nullptr), 1000);
  EXPECT_EQ(cfg.get("update_last_fehler", nullptr), std::string(200, 'x'));
  EXPECT_EQ(bruecke().update_lage(), std::pair(QString("unerreichbar"), QString::fromStdString(std::string(200, 'x'))));

  CaptureStdout();
  std::thread([&] { c->_merke_update_lage("verfuegbar", ""); }).join();
  zustellen();
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(cfg.get("update_last_version", nullptr), "9.9.9");
  EXPECT_EQ(cfg.get("update_last_check", nullptr), 2000);
  EXPECT_EQ(cfg.get("update_last_fehler", nullptr), "");
}

// Rows of the bar by update situation, the model steps' own amounts included.
TEST_F(MeldungenUpdateAnzeige, TheTaskbarBarFollowsTheUpdatePhase) {
  struct Fall {
    const char* phase;
    int pct;
    long long total, done;
    const char* zustand;
    int wert;
  };
  const std::vector<Fall> faelle{
      {"download", 42, 0, 0, "normal", 42},           {"", 130, 0, 0, "normal", 100},
      {"model_download", 0, 0, 5, "unbestimmt", 0},   {"model_download", 0, 100, 150, "normal", 100},
      {"model_verify", 0, 3, 1, "normal", 33},        {"model_load", 50, 0, 0, "unbestimmt", 0},
      {"waiting", 50, 0, 0, "unbestimmt", 0},         {"install", 50, 0, 0, "unbestimmt", 0},
      {"error", -5, 0, 0, "fehler", 0},
  };
  starten_mit({});
  start_abwarten();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.phase);
    leiste->balken.clear();
    stand(true, f.phase, f.pct, f.total, f.done);
    ASSERT_EQ(leiste->balken.size(), 1u);
    EXPECT_EQ(leiste->balken[0].zustand, f.zustand);
    EXPECT_EQ(leiste->balken[0].wert, f.wert);
    EXPECT_EQ(leiste->balken[0].hwnd, 0u) << "no native window yet";
  }
}

TEST_F(MeldungenUpdateAnzeige, ABarNeverShownIsNotClearedAndTheFirstChangeAfterARunClearsIt) {
  starten_mit({});
  start_abwarten();
  stand(false, "");
  EXPECT_TRUE(leiste->balken.empty());
  stand(true, "download", 10);
  stand(false, "");
  stand(false, "");
  ASSERT_EQ(leiste->balken.size(), 2u);
  EXPECT_EQ(leiste->balken[1].zustand, "aus");
  EXPECT_FALSE(c->taskleiste_aktiv());
}

TEST_F(MeldungenUpdateAnzeige, TheRestartBalloonComesOncePerUpdateRun) {
  starten_mit({});
  const Ballons einmal{{satz("update.tray.restart.title", {{"app", "Quorvel"}}),
                        satz("update.tray.restart.body", {{"app", "Quorvel"}})}};
  stand(true, "restart");
  stand(true, "restart");
  EXPECT_EQ(ballons, einmal);
  stand(false, "");
  stand(true, "restart");
  EXPECT_EQ(ballons.size(), 2u) << "a new run shows it again";
}

}  // namespace
}  // namespace quorvel::start
