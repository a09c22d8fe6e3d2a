#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>

#include "core/version.h"
#include "update/app_update/app_update.h"
#include "start_fixture.h"
#include "upgrade_fixture.h"
#include "warten.h"

namespace quorvel::start::testing_ctl {
namespace {

using Json = nlohmann::ordered_json;


// An engine that counts its loads.
class ZaehlErkenner final : public recogniser::Recogniser {
 public:
  explicit ZaehlErkenner(std::atomic<int>& ladungen) : ladungen_(ladungen) {}
  std::string kind() const override { return "ZaehlErkenner"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override { ++ladungen_; }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  void stop() override {}

 private:
  std::atomic<int>& ladungen_;
};

class AppUpdateController : public StartFixture {
 protected:
  void SetUp() override {
    StartFixture::SetUp();
    b.verwaltung.build_engine = [this](const config::Quelle&) { return std::make_unique<ZaehlErkenner>(ladungen); };
  }
  // The package job an update to this version left behind.
  static void paketauftrag(app_update::JobStore& store) {
    store.write({{"schema", 1},
                 {"id", "00112233445566778899aabbccddeeff"},
                 {"version", version::VERSION},
                 {"upgrade", "whisper-large-v3-v1"},
                 {"fingerprint", "x"},
                 {"includes_pelko", false},
                 {"phase", "restart"}});
  }
  std::atomic<int> ladungen{0};
};

TEST_F(AppUpdateController, TheInstallStepWaitsForAnIdleRecogniserAndStopsLaterStarts) {
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  ASSERT_NE(c->app_update(), nullptr);
  c->_start_recording();
  ASSERT_NE(c->recorder(), nullptr);
  bool gelaufen = false;
  EXPECT_FALSE(c->_asr_begin_update([&] { gelaufen = true; })) << "a recording is open";
  EXPECT_FALSE(gelaufen);
  c->recorder()->schliessen();
  c->set_recorder(nullptr);

  EXPECT_TRUE(c->_asr_begin_update([&] { c->app_update()->_emit("install"); }));
  c->_start_recording();
  EXPECT_EQ(c->recorder(), nullptr) << "no dictation once the install began";
  c->app_update()->_emit("restart");
  c->_start_recording();
  EXPECT_EQ(c->recorder(), nullptr);
  c->app_update()->_emit("download");
  c->_start_recording();
  EXPECT_NE(c->recorder(), nullptr);
}

TEST_F(AppUpdateController, ReadinessWaitsOutADictationThenLoads) {
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  const int vorher = ladungen.load();
  c->lage().busy = true;
  int gewartet = 0;
  c->_asr_update_ready([&](platform::Micros dauer) {
    if (dauer == platform::Micros{0}) return false;  // the look under the recognition lock
    EXPECT_EQ(dauer, app_update::AppUpdate::TAKT);
    if (++gewartet == 3) c->lage().busy = false;
    return false;
  });
  EXPECT_EQ(gewartet, 3);
  EXPECT_EQ(ladungen.load(), vorher + 1);

  c->lage().busy = true;
  c->_asr_update_ready([](platform::Micros) { return true; });
  EXPECT_EQ(ladungen.load(), vorher + 1) << "cancelled while waiting: nothing loaded";
  c->lage().busy = false;
  c->_asr_update_ready([](platform::Micros dauer) { return dauer == platform::Micros{0}; });
  EXPECT_EQ(ladungen.load(), vorher + 1) << "cancelled before the load: nothing loaded";
}

TEST_F(AppUpdateController, AJobOfThisVersionIsResumedOnTheFirstTurnOfTheEventLoop) {
  app_update::JobStore store;
  paketauftrag(store);
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  EXPECT_FALSE(c->app_update()->running()) << "not before the event loop turns";
  vor(1);
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (store.read().value("phase", "") != "ready") {
    ASSERT_LT(std::chrono::steady_clock::now(), frist);
  }
  c->app_update()->suspend();
  QCoreApplication::processEvents();
  EXPECT_EQ(c->window()->backend()->updatePhase().toStdString(), "ready");
  EXPECT_FALSE(c->window()->backend()->updateApplying());
  EXPECT_GE(ladungen.load(), 1);
}

TEST_F(AppUpdateController, TheQuitEndsTheJobsWaitAndKeepsItForTheNextStart) {
  app_update::JobStore store;
  paketauftrag(store);
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  c->lage().busy = true;  // the readiness waits for this dictation
  vor(1);
  ASSERT_TRUE(c->app_update()->running());
  const int vorher = ladungen.load();
  c->_quit();
  EXPECT_EQ(store.read().value("phase", ""), "restart");
  EXPECT_EQ(c->app_update()->info()["phase"], "restart");
  EXPECT_EQ(ladungen.load(), vorher) << "the engine is not loaded on the way out";
  c->lage().busy = false;
}

TEST_F(AppUpdateController, TheUpdateViewShowsARefusedStartAndLeavesItAgain) {
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  fenster::Hauptbruecke* b = c->window()->backend();
  b->applyUpdate();  // no updater offers anything
  EXPECT_EQ(b->updatePhase().toStdString(), "error");
  EXPECT_EQ(b->app_update_info()["error"], c->app_update()->text("update.failed.sub"));
  EXPECT_FALSE(std::filesystem::exists(app_update::JobStore().path)) << "no job was made";
  b->cancelUpdate();
  EXPECT_EQ(b->updatePhase().toStdString(), "");
  EXPECT_FALSE(b->updateApplying());
}

TEST_F(AppUpdateController, UpgradeRecordsReachTheWindowOnItsThread) {
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  // The first quote of the construction has published its record.
  ASSERT_TRUE(c->pelko_upgrade().warten(60.0));
  QCoreApplication::processEvents();
  asr_upgrade::Status s;
  s.state = "verifying";
  s.verify_total = 9;
  c->_model_update_changed(s);
  EXPECT_NE(c->window()->backend()->pelko_upgrade_info().state, "verifying") << "queued";
  QCoreApplication::processEvents();
  EXPECT_EQ(c->window()->backend()->pelko_upgrade_info(), s);
}

// A job that failed at an earlier start still offers its version while the
// updater has found none; a job the user cancelled offers nothing.
TEST_F(AppUpdateController, AFailedJobOffersItsVersionUntilTheUpdaterFindsOne) {
  for (const char* phase : {"error", "cancelled"}) {
    SCOPED_TRACE(phase);
    const bool gescheitert = std::string(phase) == "error";
    app_update::JobStore store;
    store.write({{"schema", 1},
                 {"id", "00112233445566778899aabbccddeeff"},
                 {"version", "99.0.1"},
                 {"upgrade", "whisper-large-v3-v1"},
                 {"fingerprint", "x"},
                 {"includes_pelko", false},
                 {"phase", phase}});
    bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
    vor(1);
    QCoreApplication::processEvents();
    fenster::Hauptbruecke* b = c->window()->backend();
    EXPECT_EQ(b->_get_update_available(), gescheitert);
    EXPECT_EQ(b->_get_update_version().toStdString(), "99.0.1");
    if (gescheitert) {
      EXPECT_EQ(b->updatePhase().toStdString(), "error") << "the failure is shown again";
    }

    b->notify_update(QStringLiteral("99.0.2"), false);
    EXPECT_TRUE(b->_get_update_available());
    EXPECT_EQ(b->_get_update_version().toStdString(), "99.0.2") << "a found version comes first";
    c->app_update()->suspend();
    c.reset();
    std::filesystem::remove(store.path);
  }
}

using AppUpdateRueckkehr = UpgradeFixture;

TEST_F(AppUpdateRueckkehr, ALargeV3UserReturnsVisiblyAtTheStartAndOnlyOnce) {
  starten(legacy({{"asr_profile", "full_v3"}, {"whispercpp_exe", "/opt/server"}}));
  ggml_bereit("de", "legacy");
  const Json neu = app_update::JobStore().read();
  EXPECT_EQ(neu.value("rueckkehr", false), true) << "adopted at construction";
  vor(1);
  ASSERT_TRUE(c->app_update()->rueckkehr_gezeigt());
  ASSERT_TRUE(::quorvel::testing::warte_bis([] { return app_update::JobStore().read().value("phase", "") == "ready"; }));
  EXPECT_EQ(c->config().get("asr_profile", ""), "legacy");
  vor(15000);
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), "modell rueckkehr auf bisheriges Pelko gestartet"), 1u)
      << "the background return stays away";
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
