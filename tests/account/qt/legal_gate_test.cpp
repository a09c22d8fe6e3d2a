#include "account/qt/legal_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "../konto_fixture.h"
#include "account/anfragen.h"
#include "account/haken.h"
#include "account/legal_acceptance.h"
#include "account/rechtsstand_sperre.h"
#include "account/sync_consent.h"
#include "fake_server/konto_server.h"
#include "platform/clock.h"
#include "qt_app.h"

namespace quorvel::account {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace la = legal_acceptance;

// A gate timer on the virtual clock: it fires when the test moves the clock.
class VirtuellerTimer final : public GateTimer {
 public:
  VirtuellerTimer(std::shared_ptr<platform::VirtualClock> uhr, bool wiederholt, std::function<void()> fn)
      : uhr_(std::move(uhr)), zustand_(std::make_shared<Zustand>()) {
    zustand_->wiederholt = wiederholt;
    zustand_->fn = std::move(fn);
  }
  ~VirtuellerTimer() override { ++zustand_->generation; }
  void start(int ms) override {
    zustand_->ms = ms;
    planen(uhr_, zustand_, ++zustand_->generation);
  }
  void stop() override { ++zustand_->generation; }

 private:
  struct Zustand {
    bool wiederholt = false;
    int ms = 0;
    std::uint64_t generation = 0;
    std::function<void()> fn;
  };
  static void planen(const std::shared_ptr<platform::VirtualClock>& uhr, const std::shared_ptr<Zustand>& z,
                     std::uint64_t gen) {
    std::weak_ptr<Zustand> schwach = z;
    uhr->schedule_after(std::chrono::milliseconds(z->ms), [uhr, schwach, gen] {
      auto z = schwach.lock();
      if (!z || z->generation != gen) return;
      if (z->wiederholt) planen(uhr, z, gen);
      z->fn();
    });
  }
  std::shared_ptr<platform::VirtualClock> uhr_;
  std::shared_ptr<Zustand> zustand_;
};

class GateTest : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    quorvel::testing::qt_app<QCoreApplication>();
    static int n = 0;
    name = "gate" + std::to_string(++n) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    subject = "u-" + name;
    setze_basis(fake.basis());
    signatur_ring::setze_schluessel({server.public_b64(), fake.ring().public_b64()});
    fake.sitzung("r-" + name, subject, "s-" + name);
  }
  // A check ends with the consent's state read from the server: waits until
  // the `n`th such read was asked and the run's end reached the gate.
  bool lauf_vorbei(std::size_t n = 1) {
    return bis([&] {
      std::size_t k = 0;
      for (const auto& a : fake.anfragen()) k += a.pfad == "/sync/consent";
      return k >= n && !gate->laeuft();
    });
  }
  std::vector<quorvel::testing::FakeKontoServer::Anfrage> legal() const {
    auto alle = fake.anfragen();
    std::erase_if(alle, [](const auto& a) { return !a.pfad.starts_with("/legal/"); });
    return alle;
  }
  void TearDown() override {
    gate.reset();
    setze_basis({});
    rechtsstand_sperre::freigeben();
    KontoTest::TearDown();
  }
  void bauen() {
    GateUmgebung u;
    u.uhr = uhr;
    u.timer = [this](QObject*, bool wiederholt, std::function<void()> fn) {
      return std::unique_ptr<GateTimer>(new VirtuellerTimer(uhr, wiederholt, std::move(fn)));
    };
    gate = std::make_unique<LegalGate>(nullptr, u);
  }
  void vorwaerts(std::chrono::milliseconds d) { uhr->advance(std::chrono::duration_cast<platform::Micros>(d)); }
  // Runs the event loop until `fertig` holds (bounded).
  bool bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + 20s;
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  json proof(const std::string& terms = la::TERMS_VERSION) const {
    return server.token({{"purpose", "legal-proof"},
                         {"sub", subject},
                         {"accepted_at", 1766000000},
                         {"terms_version", terms},
                         {"privacy_version", la::PRIVACY_VERSION},
                         {"terms_sha256", la::DOCUMENT_HASH_PAIRS().front().first},
                         {"privacy_sha256", la::DOCUMENT_HASH_PAIRS().front().second}});
  }
  json stand(bool required) const {
    return {{"terms_version", la::TERMS_VERSION}, {"privacy_version", la::PRIVACY_VERSION}, {"required", required},
            {"proof", proof()}};
  }
  QVariantMap s() { return gate->state(); }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  quorvel::testing::FakeKontoServer fake;
  std::unique_ptr<LegalGate> gate;
  std::string name;
  std::string subject;
};

TEST_F(GateTest, NobodySignedInShowsNothingAndAsksNothing) {
  bauen();
  QSignalSpy changed(gate.get(), &LegalGate::changed);
  QCoreApplication::processEvents();
  gate->retry();
  gate->manage();
  EXPECT_FALSE(s()["visible"].toBool());
  EXPECT_FALSE(s()["pending"].toBool());
  EXPECT_GE(changed.count(), 3);
  EXPECT_TRUE(legal().empty());
}

TEST_F(GateTest, WithoutAnAnswerTheMaskShowsAfterTwelveSeconds) {
  save_state(angemeldet(name));
  // Only the status waits: the process's first request reports the app's
  // version through a refresh, which would otherwise wait out its time-outs.
  fake.anhalten("/legal/status");
  bauen();
  QSignalSpy changed(gate.get(), &LegalGate::changed);
  ASSERT_TRUE(bis([&] { return legal().size() == 1; })) << "the first check asks at once";
  EXPECT_TRUE(s()["pending"].toBool()) << "this read begins the wait";
  EXPECT_FALSE(s()["visible"].toBool());
  changed.clear();
  vorwaerts(12049ms);
  EXPECT_EQ(changed.count(), 0);
  vorwaerts(1ms);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(s()["pending"].toBool());
  EXPECT_TRUE(s()["visible"].toBool());
  EXPECT_TRUE(s()["mandatory"].toBool());
  fake.loslassen();
}

TEST_F(GateTest, AnAnswerEndsTheWaitAndASubmitAcceptsAndCloses) {
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  bauen();
  EXPECT_TRUE(s()["pending"].toBool());
  ASSERT_TRUE(bis([&] { return !s()["pending"].toBool(); }));
  EXPECT_TRUE(s()["visible"].toBool());
  EXPECT_EQ(s()["version"].toString().toStdString(), la::TERMS_VERSION);
  EXPECT_EQ(s()["subject"].toString().toStdString(), subject);
  EXPECT_EQ(s()["microsoftHash"].toString().toStdString(), la::microsoft_protection_hash("de"));

  gate->submit(true, false, false);
  EXPECT_EQ(s()["error"].toString().toStdString(),
            "Bitte die Nutzungsbedingungen bestätigen und die Datenschutzhinweise zur Kenntnis nehmen.");
  const std::size_t vorher = legal().size();
  fake.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof()}})});
  gate->submit(true, true, false);
  EXPECT_TRUE(s()["busy"].toBool());
  gate->submit(true, true, false);  // a second click while busy does nothing
  ASSERT_TRUE(bis([&] { return !s()["busy"].toBool(); }));
  EXPECT_EQ(legal().size(), vorher + 1);
  EXPECT_EQ(s()["error"].toString().toStdString(), "");
  EXPECT_FALSE(s()["visible"].toBool());
  EXPECT_TRUE(la::local_access_allowed());
}

TEST_F(GateTest, ChecksAreSpacedAndOneRunAtATime) {
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  bauen();
  ASSERT_TRUE(bis([&] { return legal().size() == 1 && !s()["pending"].toBool(); }));
  ASSERT_TRUE(lauf_vorbei());
  gate->refresh();  // within 300 s
  gate->recheck();  // within 10 s
  QCoreApplication::processEvents();
  EXPECT_EQ(legal().size(), 1u);
  vorwaerts(10s);
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  gate->recheck();
  ASSERT_TRUE(bis([&] { return legal().size() == 2; }));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  gate->nachAnmeldung();
  EXPECT_FALSE(s()["busy"].toBool()) << "quiet";
}

TEST_F(GateTest, ARefusalAsksAtOnceAndOpensTheMaskOnce) {
  save_state(angemeldet(name));
  // Accepted: a refusal asks at once but the mask stays shut.
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(false))});
  bauen();
  ASSERT_TRUE(bis([&] { return la::local_access_allowed(); }));
  ASSERT_TRUE(bis([&] { return !s()["busy"].toBool() && legal().size() == 1; }));
  QCoreApplication::processEvents();
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(false))});
  rechtsstand_sperre::aus_antwort(403, {{"code", rechtsstand_sperre::CODE}});
  ASSERT_TRUE(bis([&] { return legal().size() == 2; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(s()["visible"].toBool());
}

TEST_F(GateTest, ARefusalWhileACheckRunsAsksAgainOnceItEnds) {
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(false)),
                                quorvel::testing::FakeKontoServer::json(200, stand(false))});
  fake.anhalten("/legal/status");
  bauen();
  ASSERT_TRUE(bis([&] { return legal().size() == 1; }));
  rechtsstand_sperre::aus_antwort(403, {{"code", rechtsstand_sperre::CODE}});
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(legal().size(), 1U) << "the running check is not doubled";
  fake.loslassen();
  ASSERT_TRUE(bis([&] { return legal().size() == 2; })) << "the refusal is judged on a check that began after it";
  ASSERT_TRUE(bis([&] { return !s()["busy"].toBool() && la::local_access_allowed(); }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(legal().size(), 2U);
  EXPECT_FALSE(s()["visible"].toBool());
}

TEST_F(GateTest, AVisibleRunThatHangsEndsWithTheTimeOutSentenceAndItsLateResultIsDropped) {
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  bauen();
  ASSERT_TRUE(bis([&] { return !s()["pending"].toBool(); }));
  ASSERT_TRUE(lauf_vorbei());
  vorwaerts(1s);
  fake.anhalten();
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  const std::size_t vorher = legal().size();
  gate->retry();
  EXPECT_TRUE(s()["busy"].toBool());
  ASSERT_TRUE(bis([&] { return legal().size() == vorher + 1; }));
  vorwaerts(45s);
  EXPECT_FALSE(s()["busy"].toBool());
  EXPECT_EQ(s()["error"].toString().toStdString(), "Das hat zu lange gedauert. Bitte erneut versuchen.");
  fake.loslassen();
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(s()["error"].toString().toStdString(), "Das hat zu lange gedauert. Bitte erneut versuchen.");
}

// Where the server offers cloud sync, the mask shows the choice as the
// server recorded it, and a confirmation with the cloud switched on sends
// the grant on the choice it showed.
TEST_F(GateTest, WithSyncOfferedTheMaskCarriesTheCloudChoiceAndAConfirmationSendsIt) {
  sync_consent::_vergessen();
  const auto sync_antwort = [&](bool granted, int generation, bool legacy) {
    json c = {{"purpose", "sync-proof"}, {"sub", subject},          {"version", sync_consent::VERSION},
              {"granted", granted},      {"recorded_at", 1766000000}, {"generation", generation},
              {"choice_generation", generation}, {"choice_revision", generation}};
    if (legacy) c["legacy_archive_available"] = true;
    return json{{"granted", granted},     {"version", sync_consent::VERSION}, {"proof", server.token(c)},
                {"generation", generation}, {"choice_generation", generation}, {"choice_revision", generation}};
  };
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  fake.skript("/sync/consent", {quorvel::testing::FakeKontoServer::json(200, sync_antwort(false, 1, false))});
  bauen();
  ASSERT_TRUE(lauf_vorbei());
  EXPECT_TRUE(s()["visible"].toBool());
  EXPECT_TRUE(s()["mandatory"].toBool());
  EXPECT_TRUE(s()["syncAvailable"].toBool());
  EXPECT_FALSE(s()["syncAllowed"].toBool());
  EXPECT_FALSE(s()["syncLegacyOn"].toBool());
  EXPECT_FALSE(s()["legacyArchiveAvailable"].toBool());
  EXPECT_EQ(s()["syncNotice"].toString().toStdString(), sync_consent::NOTICE_DE);

  fake.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof()}})});
  fake.skript("/sync/consent", {quorvel::testing::FakeKontoServer::json(200, sync_antwort(true, 2, true))});
  gate->submit(true, true, true);
  ASSERT_TRUE(bis([&] { return !s()["busy"].toBool(); }));
  EXPECT_EQ(s()["error"].toString().toStdString(), "");
  EXPECT_FALSE(s()["visible"].toBool());
  std::vector<quorvel::testing::FakeKontoServer::Anfrage> posts;
  for (const auto& a : fake.anfragen()) {
    if (a.pfad == "/sync/consent" && a.methode == "POST") posts.push_back(a);
  }
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body.value("granted", false), true);
  EXPECT_EQ(posts[0].body.value("expected_generation", 0), 1);
  EXPECT_EQ(posts[0].body.value("expected_choice_revision", 0), 1);
  EXPECT_TRUE(s()["syncAllowed"].toBool());
  EXPECT_TRUE(s()["legacyArchiveAvailable"].toBool());
  sync_consent::_vergessen();
}

TEST_F(GateTest, AfterShutdownNoTimerFiresAndNoResultLands) {
  save_state(angemeldet(name));
  fake.anhalten("/legal/status");
  bauen();
  ASSERT_TRUE(bis([&] { return legal().size() == 1; }));
  QSignalSpy changed(gate.get(), &LegalGate::changed);
  fake.loslassen();
  gate->shutdown();
  vorwaerts(700s);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(GateTest, ContinueDevelopmentOnlyInTheLiveRun) {
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  bauen();
  ASSERT_TRUE(bis([&] { return !s()["pending"].toBool(); }));
  gate->continueDevelopment();
  EXPECT_EQ(s()["error"].toString().toStdString(), "Lokaler Live-Test ist für diese Sitzung nicht verfügbar.");
  EXPECT_FALSE(s()["developmentPreview"].toBool());
}

TEST_F(GateTest, AFailedVoluntaryChoiceAfterTheFirstAcceptanceIsCaughtUpAtMostFiveTimes) {
  std::atomic<int> versuche{0};
  haken::DiagnoseWahl wahl;
  wahl.update = [&](bool an, const std::string&) {
    if (an) ++versuche;
    return haken::DiagnoseErgebnis{false, "nein"};
  };
  haken::setze_diagnose_wahl(wahl);
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  bauen();
  ASSERT_TRUE(bis([&] { return !s()["pending"].toBool(); }));
  fake.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof()}})});
  gate->submit(true, true, false, true);
  ASSERT_TRUE(bis([&] { return !s()["busy"].toBool(); }));
  EXPECT_EQ(s()["error"].toString().toStdString(), "") << "the first acceptance counts as a success";
  EXPECT_FALSE(s()["visible"].toBool());
  EXPECT_EQ(versuche.load(), 1);
  for (int check = 1; check <= 6; ++check) {
    fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(false))});
    const std::size_t vorher = legal().size();
    // Each check waits for the run before it, as the gate starts one at a time.
    ASSERT_TRUE(bis([&] {
      if (legal().size() == vorher) gate->nachAnmeldung();
      return legal().size() == vorher + 1;
    }));
    ASSERT_TRUE(bis([&] { return versuche.load() == std::min(1 + check, 6); })) << "check " << check;
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(versuche.load(), 6) << "five catch-ups, then nothing";
  haken::setze_diagnose_wahl({});
}

TEST_F(GateTest, AnAccountSwitchDuringARunDropsItsResultAndChecksTheNewAccountAtOnce) {
  save_state(angemeldet(name));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(false))});
  fake.anhalten("/legal/status");
  bauen();
  ASSERT_TRUE(bis([&] { return legal().size() == 1; }));
  fake.sitzung("r-" + name + "-b", "u-" + name + "-b", "s-" + name + "-b");
  save_state(angemeldet(name + "-b"));
  fake.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, stand(true))});
  fake.loslassen();
  ASSERT_TRUE(bis([&] { return legal().size() == 2; })) << "the new account is asked at once";
  ASSERT_TRUE(bis([&] { return !s()["pending"].toBool(); }));
  EXPECT_EQ(s()["subject"].toString().toStdString(), "u-" + name + "-b");
  EXPECT_TRUE(s()["visible"].toBool()) << "the former account's answer did not count for it";
  EXPECT_FALSE(la::local_access_allowed());
}

}  // namespace
}  // namespace quorvel::account
