#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "data_folders.h"
#include "discord/nachweis/datei.h"
#include "discord/push_mute.h"
#include "discord/pushmute/einrichtungstaste.h"
#include "discord/qt/discord_setup.h"
#include "qt_app.h"
#include "test_files.h"

namespace quorvel::discord_einrichtung {
namespace {

namespace fs = std::filesystem;
using discord_pushmute::PushMuteError;
using Json = nlohmann::ordered_json;

constexpr const char* MIC = "discord.setup.error.mic";
constexpr const char* RELEASE = "discord.setup.error.release";
constexpr const char* STORAGE = "discord.setup.error.storage";
constexpr const char* TEST = "discord.setup.error.test";

// A clock that moves only when a job waits. `anhalten` makes a wait stand
// until the job is cancelled, so a test can act while the job is inside.
class TestUhr {
 public:
  SetupUhr uhr() {
    return {[this] {
              const std::lock_guard lock(m_);
              return t_;
            },
            [this](Abbruch& a, double s) { return warten(a, s); }};
  }
  void anhalten_wenn(std::function<bool()> wann) {
    const std::lock_guard lock(m_);
    wann_ = std::move(wann);
  }
  // True once a job stands in a held wait.
  bool steht() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return steht_; });
  }

 private:
  bool warten(Abbruch& a, double s) {
    if (a.gesetzt()) return true;
    std::function<bool()> wann;
    {
      const std::lock_guard lock(m_);
      wann = wann_;
    }
    if (wann && wann()) {
      {
        const std::lock_guard lock(m_);
        steht_ = true;
        wann_ = {};
      }
      cv_.notify_all();
      while (!a.warten(3600.0)) {
      }
      return true;
    }
    const std::lock_guard lock(m_);
    t_ += s;
    return false;
  }
  std::mutex m_;
  std::condition_variable cv_;
  double t_ = 1000.0;
  std::function<bool()> wann_;
  bool steht_ = false;
};

// A gate a worker-side adapter waits at until the test opens it.
struct Riegel {
  std::mutex m;
  std::condition_variable cv;
  bool drin = false, offen = false;
  void warten() {
    std::unique_lock lock(m);
    drin = true;
    cv.notify_all();
    cv.wait(lock, [this] { return offen; });
  }
  bool erreicht() {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(60), [this] { return drin; });
  }
  void oeffnen() {
    {
      const std::lock_guard lock(m);
      offen = true;
    }
    cv.notify_all();
  }
};

class FakeGuard final : public discord_pushmute::PushMuteGuard {
 public:
  void beginnen() override {
    const std::lock_guard lock(m);
    log.push_back("acquire");
    gehalten = true;
  }
  void beenden() override {
    const std::lock_guard lock(m);
    log.push_back("release");
    if (beenden_scheitert > 0) {
      --beenden_scheitert;
      throw PushMuteError(RELEASE);
    }
    gehalten = false;
  }
  void kontrollieren() override {}
  bool nachfuehren() noexcept override { return true; }
  bool held() const override {
    const std::lock_guard lock(m);
    return gehalten;
  }
  std::filesystem::path path() const override { return {}; }

  mutable std::mutex m;
  std::vector<std::string> log;
  bool gehalten = false;
  int beenden_scheitert = 0;
};

// Hands out one phase's samples per recorder, in order.
struct Mikro {
  std::mutex m;
  std::deque<std::vector<float>> phasen;
  int starts = 0, stops = 0;
  std::vector<QVariant> pegel;  // each recorder sends these to its level callback at start
  std::shared_ptr<FakeGuard> guard;
  std::vector<bool> gehalten_beim_start;
};

class FakeRecorder final : public SetupRecorder {
 public:
  FakeRecorder(std::shared_ptr<Mikro> mikro, std::function<void(const QVariant&)> level)
      : mikro_(std::move(mikro)), level_(std::move(level)) {}
  bool start() override {
    const std::lock_guard lock(mikro_->m);
    ++mikro_->starts;
    if (mikro_->guard) mikro_->gehalten_beim_start.push_back(mikro_->guard->held());
    for (const auto& p : mikro_->pegel) level_(p);
    return true;
  }
  std::vector<float> stop() override {
    const std::lock_guard lock(mikro_->m);
    ++mikro_->stops;
    if (mikro_->phasen.empty()) return std::vector<float>(160, 0.2f);
    auto p = mikro_->phasen.front();
    mikro_->phasen.pop_front();
    return p;
  }

 private:
  std::shared_ptr<Mikro> mikro_;
  std::function<void(const QVariant&)> level_;
};

std::vector<float> stimme() { return std::vector<float>(160, 0.2f); }
std::vector<float> stille() { return std::vector<float>(160, 0.0f); }

class DiscordSetupTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::qt_app<QCoreApplication>();
    mikro->guard = guard;
    adapter.probe = [] { return Json{{"discordRunning", true}, {"discordInstalled", true}}; };
    adapter.open_discord = [] { return true; };
    adapter.send_key = [this] {
      ++gesendet;
      return true;
    };
    adapter.guard_factory = [this] { return guard; };
    adapter.recorder_factory = [this](std::function<void(const QVariant&)> level) {
      return std::make_shared<FakeRecorder>(mikro, std::move(level));
    };
  }
  fs::path datei() const { return work() / NACHWEIS_DATEI; }
  std::unique_ptr<DiscordSetup> dienst(bool preview = false) {
    SetupOptionen o;
    o.store_path = datei();
    o.context_id = "c0ffee";
    o.preview = preview;
    o.adapter = adapter;
    o.uhr = uhr.uhr();
    return std::make_unique<DiscordSetup>(nullptr, std::move(o));
  }
  // Delivers the running job's posted updates until its end was handled.
  static bool fertig(DiscordSetup& d) {
    QSignalSpy ende(&d, &DiscordSetup::_finished);
    QElapsedTimer zeit;
    zeit.start();
    while (ende.count() == 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (zeit.elapsed() > 60000) return false;
    }
    return true;
  }
  static QVariant feld(const DiscordSetup& d, const char* k) { return d.snapshot().value(k); }
  static void setzen(DiscordSetup& d, const QVariantMap& m) { d._update(m); }
  // A record standing at step 3 with the key configured and the voice heard.
  static QVariantMap vor_dem_test() {
    return {{"step", 3}, {"keyStation", 3}, {"keySent", true}, {"configured", true}, {"micPassed", true}};
  }

  Adapter adapter;
  TestUhr uhr;
  std::shared_ptr<FakeGuard> guard = std::make_shared<FakeGuard>();
  std::shared_ptr<Mikro> mikro = std::make_shared<Mikro>();
  std::atomic<int> gesendet{0};
};

TEST_F(DiscordSetupTest, WhenThePageMayContinue) {
  const struct {
    const char* fall;
    QVariantMap stand;
    bool weiter;
  } faelle[] = {
      {"step 0, Discord not seen", {{"step", 0}}, false},
      {"step 0, Discord runs", {{"step", 0}, {"discordRunning", true}}, true},
      {"step 1, not configured", {{"step", 1}, {"discordRunning", true}}, false},
      {"step 1, configured", {{"step", 1}, {"configured", true}}, true},
      {"step 2, voice heard", {{"step", 2}, {"micPassed", true}}, true},
      {"step 3, test not passed", {{"step", 3}, {"micPassed", true}}, false},
      {"step 4, passed", {{"step", 4}, {"testPassed", true}}, true},
      {"busy, whatever the step", {{"step", 4}, {"testPassed", true}, {"busy", true}}, false},
  };
  for (const auto& f : faelle) {
    const auto d = dienst();
    QSignalSpy gemeldet(d.get(), &DiscordSetup::snapshotChanged);
    setzen(*d, f.stand);
    EXPECT_EQ(feld(*d, "canContinue").toBool(), f.weiter) << f.fall;
    d->_update({});
    EXPECT_EQ(gemeldet.count(), 2) << f.fall << ": an empty update is announced too";
  }
}

TEST_F(DiscordSetupTest, StepsForwardAndBack) {
  const auto d = dienst();
  QSignalSpy gemeldet(d.get(), &DiscordSetup::snapshotChanged);
  d->dispatch("continue");
  EXPECT_EQ(gemeldet.count(), 0) << "not allowed yet: nothing happens";
  EXPECT_FALSE(fs::exists(datei()));

  setzen(*d, {{"step", 4}, {"testPassed", true}, {"verification", "manual"}});
  d->dispatch("continue");
  EXPECT_EQ(feld(*d, "step").toInt(), 4) << "the last step stays";

  const struct {
    const char* fall;
    QVariantMap stand;
    int step;
    bool taste;
  } zurueck[] = {
      {"from 4 without the voice check", {{"step", 4}, {"micPassed", false}, {"keySent", true}}, 2, true},
      {"from 4 with it", {{"step", 4}, {"micPassed", true}, {"keySent", true}}, 3, true},
      {"to the key step", {{"step", 2}, {"micPassed", true}, {"keySent", true}, {"configured", true}}, 1, false},
      {"at the start", {{"step", 0}, {"keySent", true}}, 0, false},
  };
  for (const auto& f : zurueck) {
    fs::remove(datei());
    setzen(*d, f.stand);
    setzen(*d, {{"testPassed", true}, {"verification", "manual"}, {"enabled", true}});
    d->dispatch("back");
    EXPECT_EQ(feld(*d, "step").toInt(), f.step) << f.fall;
    EXPECT_EQ(feld(*d, "keySent").toBool(), f.taste) << f.fall;
    EXPECT_FALSE(feld(*d, "testPassed").toBool()) << f.fall;
    EXPECT_FALSE(feld(*d, "enabled").toBool()) << f.fall;
    EXPECT_TRUE(fs::exists(datei())) << f.fall << ": written";
  }
}

TEST_F(DiscordSetupTest, KeyStationsAndTheConfirmation) {
  const auto d = dienst();
  setzen(*d, {{"step", 1}, {"keyStation", 2}});
  QSignalSpy gemeldet(d.get(), &DiscordSetup::snapshotChanged);
  d->dispatch("key_next");
  d->dispatch("manual_configured");
  EXPECT_EQ(gemeldet.count(), 0) << "station 2 needs the sent key; confirming needs station 3";
  setzen(*d, {{"keySent", true}});
  d->dispatch("key_next");
  EXPECT_EQ(feld(*d, "keyStation").toInt(), 3);
  EXPECT_TRUE(feld(*d, "keySent").toBool());
  d->dispatch("key_next");
  EXPECT_EQ(feld(*d, "keyStation").toInt(), 3) << "the last station";
  EXPECT_FALSE(feld(*d, "keySent").toBool()) << "only the move from 2 to 3 keeps the key";
  setzen(*d, {{"keySent", true}});
  d->dispatch("manual_configured");
  EXPECT_TRUE(feld(*d, "configured").toBool());
  EXPECT_TRUE(feld(*d, "canContinue").toBool());
  d->dispatch("key_back");
  EXPECT_EQ(feld(*d, "keyStation").toInt(), 2);
  EXPECT_FALSE(feld(*d, "keySent").toBool());
  EXPECT_FALSE(feld(*d, "configured").toBool());
  for (int i = 0; i < 4; ++i) d->dispatch("key_back");
  EXPECT_EQ(feld(*d, "keyStation").toInt(), 0);
}

TEST_F(DiscordSetupTest, ResetWithAndWithoutTheProfileRoute) {
  {
    const auto d = dienst();
    setzen(*d, {{"step", 3}, {"configured", true}, {"keySent", true}, {"keyStation", 3}});
    QSignalSpy gemeldet(d.get(), &DiscordSetup::snapshotChanged);
    d->dispatch("reset");
    EXPECT_EQ(gemeldet.count(), 2);
    EXPECT_EQ(feld(*d, "step").toInt(), 0);
    EXPECT_EQ(feld(*d, "keyStation").toInt(), 0);
    EXPECT_FALSE(feld(*d, "keySent").toBool());
  }
  int entfernt = 0;
  adapter.remove_hotkey = [&](Fortschritt) { return ++entfernt > 0; };
  const auto d = dienst();
  setzen(*d, {{"step", 4}, {"profileVerified", true}, {"verification", "profile"}});
  d->dispatch("reset");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(entfernt, 1);
  EXPECT_EQ(feld(*d, "phase").toString(), "profile_removed");
  EXPECT_EQ(feld(*d, "step").toInt(), 0);
  EXPECT_FALSE(feld(*d, "profileVerified").toBool());
}

TEST_F(DiscordSetupTest, TheCountdownSendsTheKeyAndWritesTheProof) {
  const auto d = dienst();
  setzen(*d, {{"step", 1}, {"keyStation", 2}});
  std::vector<int> zahlen;
  QObject::connect(d.get(), &DiscordSetup::snapshotChanged, [&] {
    const int z = feld(*d, "keyCountdown").toInt();
    if (feld(*d, "keyTransferPending").toBool() && (zahlen.empty() || zahlen.back() != z)) zahlen.push_back(z);
  });
  d->dispatch("send_key");
  EXPECT_EQ(feld(*d, "keyCountdown").toInt(), 8);
  EXPECT_TRUE(d->is_busy());
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(zahlen, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(gesendet, 1);
  EXPECT_TRUE(feld(*d, "keySent").toBool());
  EXPECT_FALSE(feld(*d, "keyTransferPending").toBool());
  EXPECT_EQ(feld(*d, "keyCountdown").toInt(), 0);
  EXPECT_NE(quorvel::testing::read_file(datei()).find("\"keySent\": true"), std::string::npos);
}

// A cancel inside a wait ends the job at once; the remembered action runs
// once the job has ended.
TEST_F(DiscordSetupTest, BackDuringTheCountdownCancelsWithoutAKey) {
  const auto d = dienst();
  setzen(*d, {{"step", 1}, {"keyStation", 2}});
  uhr.anhalten_wenn([] { return true; });
  d->dispatch("send_key");
  ASSERT_TRUE(uhr.steht());
  d->dispatch("start_mic");  // dropped
  d->dispatch("back");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(gesendet, 0);
  EXPECT_EQ(feld(*d, "phase").toString(), "idle");
  EXPECT_EQ(feld(*d, "keyCountdown").toInt(), 0);
  EXPECT_FALSE(feld(*d, "keyTransferPending").toBool());
  EXPECT_EQ(feld(*d, "step").toInt(), 0) << "back, carried out after the job";
  EXPECT_FALSE(d->is_busy());
}

TEST_F(DiscordSetupTest, TheListeningTestHoldsTheKeyOnlyThroughTheMutedPhase) {
  const auto d = dienst();
  setzen(*d, vor_dem_test());
  d->dispatch("start_test");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "phase").toString(), "awaiting_confirmation");
  EXPECT_FALSE(feld(*d, "testPassed").toBool()) << "the user confirms";
  EXPECT_EQ(mikro->gehalten_beim_start, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(guard->log, (std::vector<std::string>{"acquire", "release", "release"}));
  EXPECT_FALSE(d->is_busy());

  d->dispatch("confirm_manual");
  EXPECT_TRUE(feld(*d, "testPassed").toBool());
  EXPECT_EQ(feld(*d, "verification").toString(), "manual");
  d->dispatch("continue");
  QSignalSpy erbeten(d.get(), &DiscordSetup::activationRequested);
  d->dispatch("enable");
  EXPECT_EQ(erbeten.count(), 1);
  EXPECT_NE(quorvel::testing::read_file(datei()).find("\"verification\": \"manual\""), std::string::npos);
}

TEST_F(DiscordSetupTest, AVoiceMissingInAnyPhaseSendsTheUserBackToTheMicrophoneCheck) {
  const struct {
    const char* fall;
    std::deque<std::vector<float>> phasen;
  } faelle[] = {
      {"silent while muted", {stimme(), stille(), stimme()}},
      {"silent after", {stimme(), stimme(), stille()}},
  };
  for (const auto& f : faelle) {
    mikro->phasen = f.phasen;
    const auto d = dienst();
    setzen(*d, vor_dem_test());
    d->dispatch("start_test");
    ASSERT_TRUE(fertig(*d)) << f.fall;
    EXPECT_EQ(feld(*d, "error").toString(), MIC) << f.fall;
    EXPECT_EQ(feld(*d, "step").toInt(), 2) << f.fall;
    EXPECT_FALSE(feld(*d, "micPassed").toBool()) << f.fall;
    EXPECT_FALSE(guard->held()) << f.fall;
    EXPECT_EQ(mikro->starts, mikro->stops) << f.fall;
    mikro->starts = mikro->stops = 0;
  }
}

TEST_F(DiscordSetupTest, CancelWhileMutedStopsTheRecorderAndLetsTheKeyGo) {
  const auto d = dienst();
  setzen(*d, vor_dem_test());
  uhr.anhalten_wenn([this] { return guard->held(); });
  d->dispatch("start_test");
  ASSERT_TRUE(uhr.steht());
  d->dispatch("cancel");
  ASSERT_TRUE(fertig(*d));
  EXPECT_FALSE(guard->held());
  EXPECT_EQ(mikro->starts, 2);
  EXPECT_EQ(mikro->stops, 2) << "the muted phase's recorder is stopped too";
  EXPECT_EQ(feld(*d, "phase").toString(), "idle");
  EXPECT_EQ(feld(*d, "error").toString(), "");
  EXPECT_FALSE(d->is_busy()) << "no guard is left waiting";
}

TEST_F(DiscordSetupTest, AFailedFinalReleaseKeepsTheGuardUntilARetryLetsItGo) {
  const auto d = dienst();
  setzen(*d, vor_dem_test());
  guard->beenden_scheitert = 3;  // before "after", the clean-up, and the shutdown
  d->dispatch("start_test");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "error").toString(), RELEASE);
  EXPECT_FALSE(feld(*d, "busy").toBool());
  EXPECT_TRUE(d->is_busy()) << "the guard waits for its release";
  EXPECT_TRUE(d->property("busy").toBool());
  d->dispatch("back");
  EXPECT_EQ(feld(*d, "step").toInt(), 3) << "only retry is taken now";
  EXPECT_FALSE(d->shutdown(0.0)) << "the guard still holds";
  guard->beenden_scheitert = 0;
  d->dispatch("retry");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "phase").toString(), "idle");
  EXPECT_FALSE(guard->held());
  EXPECT_FALSE(d->is_busy());
  EXPECT_TRUE(d->shutdown());
}

TEST_F(DiscordSetupTest, TheSetUpKeysStuckGuardComesBackWithItsError) {
  adapter.send_key = [this]() -> bool {
    guard->beginnen();
    throw discord::pushmute::SetupKeyReleaseError(guard);
  };
  const auto d = dienst();
  setzen(*d, {{"step", 1}, {"keyStation", 2}});
  d->dispatch("send_key");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "error").toString(), RELEASE);
  EXPECT_FALSE(feld(*d, "keySent").toBool());
  EXPECT_TRUE(d->is_busy());
  d->dispatch("retry");
  ASSERT_TRUE(fertig(*d));
  EXPECT_FALSE(d->is_busy());
  EXPECT_FALSE(guard->held());
}

TEST_F(DiscordSetupTest, AdapterErrorsKeepOnlyTheKnownKeys) {
  const struct {
    std::string text;
    std::string key;
  } faelle[] = {
      {"discord.setup.error.conflict", "discord.setup.error.conflict"},
      {"discord.setup.error.restart_needed", "discord.setup.error.restart_needed"},
      {"discord.setup.error.stop", TEST},
      {"discord.setup.error.windows_key", TEST},
      {"discord.setup.error.", TEST},
      {"Zugriff verweigert", TEST},
  };
  for (const auto& f : faelle) {
    adapter.probe = [&f]() -> Json { throw PushMuteError(f.text); };
    const auto d = dienst();
    d->dispatch("refresh");
    ASSERT_TRUE(fertig(*d)) << f.text;
    EXPECT_EQ(feld(*d, "error").toString().toStdString(), f.key) << f.text;
    EXPECT_EQ(feld(*d, "phase").toString(), "error") << f.text;
  }
}

TEST_F(DiscordSetupTest, OnlyAnExactTrueOfTheProbeCounts) {
  for (const Json& wert : {Json(1), Json("true"), Json::array({1}), Json(true)}) {
    adapter.probe = [wert] { return Json{{"discordRunning", wert}, {"discordInstalled", wert}}; };
    const auto d = dienst();
    d->dispatch("refresh");
    ASSERT_TRUE(fertig(*d));
    EXPECT_EQ(feld(*d, "discordRunning").toBool(), wert.is_boolean()) << wert.dump();
    EXPECT_EQ(feld(*d, "discordInstalled").toBool(), wert.is_boolean()) << wert.dump();
  }
}

TEST_F(DiscordSetupTest, AnOpenedDiscordThatNeverRunsFailsAfterTheWait) {
  int gefragt = 0;
  adapter.probe = [&] {
    ++gefragt;
    return Json{{"discordRunning", false}, {"discordInstalled", true}};
  };
  const auto d = dienst();
  setzen(*d, {{"step", 1}, {"discordRunning", true}, {"testPassed", true}});
  d->dispatch("open_discord");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "error").toString(), "discord.setup.error.discord");
  EXPECT_EQ(feld(*d, "step").toInt(), 0);
  EXPECT_FALSE(feld(*d, "discordRunning").toBool());
  EXPECT_FALSE(feld(*d, "discordOpened").toBool());
  EXPECT_FALSE(feld(*d, "testPassed").toBool());
  EXPECT_TRUE(feld(*d, "discordInstalled").toBool()) << "the measured value was published";
  EXPECT_GE(gefragt, 25) << "every 0.2 s for 5 s";
  const int bisher = gefragt;
  d->dispatch("retry");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(gefragt, bisher + 1) << "retry asks Discord's state again";
}

// A probe that answers after the cancel: its result is thrown away; a job
// that fails after the cancel shows its error and drops the action.
TEST_F(DiscordSetupTest, ALateAnswerAfterACancelCountsForNothing) {
  for (const bool scheitert : {false, true}) {
    Riegel riegel;
    adapter.probe = [&]() -> Json {
      riegel.warten();
      if (scheitert) throw PushMuteError("discord.setup.error.permissions");
      return Json{{"discordRunning", true}, {"discordInstalled", true}};
    };
    const auto d = dienst();
    setzen(*d, {{"step", 1}, {"keySent", true}});
    d->dispatch("refresh");
    ASSERT_TRUE(riegel.erreicht());
    d->dispatch("back");
    riegel.oeffnen();
    ASSERT_TRUE(fertig(*d));
    EXPECT_FALSE(feld(*d, "discordRunning").toBool()) << scheitert;
    EXPECT_EQ(feld(*d, "error").toString(), scheitert ? "discord.setup.error.permissions" : "") << scheitert;
    EXPECT_EQ(feld(*d, "step").toInt(), scheitert ? 1 : 0) << scheitert << ": back runs only after a clean end";
  }
}

TEST_F(DiscordSetupTest, TheVoiceTest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* fall;
    std::vector<float> proben;
    bool stimme;
  } faelle[] = {
      {"empty", {}, false},
      {"all zero", std::vector<float>(100, 0.0f), false},
      {"a NaN", {0.5f, nan, 0.5f}, false},
      {"an infinity", {0.5f, std::numeric_limits<float>::infinity()}, false},
      {"peak below 0.001", std::vector<float>(100, 0.0009f), false},
      {"peak exactly 0.001", std::vector<float>(100, 0.001f), true},
      {"one click in silence", [] { std::vector<float> v(1000000, 0.0f); v[0] = 0.05f; return v; }(), false},
      {"speech", {0.3f, -0.2f, 0.1f}, true},
  };
  for (const auto& f : faelle) EXPECT_EQ(DiscordSetup::_has_voice(f.proben), f.stimme) << f.fall;
}

TEST_F(DiscordSetupTest, TheLevelCallbackTakesWhatReadsAsAFiniteNumber) {
  const struct {
    QVariant wert;
    std::optional<double> gezeigt;
  } faelle[] = {
      {QVariant(QStringLiteral("0.5")), 0.5},
      {QVariant(1.7), 1.0},
      {QVariant(-0.2), 0.0},
      {QVariant(std::nan("")), std::nullopt},
      {QVariant(std::numeric_limits<double>::infinity()), std::nullopt},
      {QVariant(QStringLiteral("laut")), std::nullopt},
      {QVariant(QVariantList{1}), std::nullopt},
  };
  for (const auto& f : faelle) {
    mikro->pegel = {f.wert};
    const auto d = dienst();
    setzen(*d, {{"step", 2}, {"configured", true}});
    std::vector<double> gezeigt;
    // The level alone; a new phase's reset comes with its name.
    QObject::connect(d.get(), &DiscordSetup::_message, [&](qint64, const QVariantMap& m) {
      if (m.contains("micLevel") && !m.contains("phase")) gezeigt.push_back(m.value("micLevel").toDouble());
    });
    d->dispatch("start_mic");
    ASSERT_TRUE(fertig(*d));
    EXPECT_TRUE(feld(*d, "micPassed").toBool());
    const std::vector<double> erwartet = f.gezeigt ? std::vector<double>{*f.gezeigt} : std::vector<double>{};
    EXPECT_EQ(gezeigt, erwartet) << f.wert.toString().toStdString();
  }
}

TEST_F(DiscordSetupTest, WhatTheProfileAdaptersAnswerAndHowTheyAreCalled) {
  const struct {
    const char* aktion;
    Json antwort;
    std::string fehler;
    bool eigen, restart;
  } faelle[] = {
      {"install_profile", Json::object(), "", true, true},
      {"install_profile", Json{{"hotkeyOwned", false}}, "", false, true},
      {"install_profile", Json(), "", true, true},
      {"install_profile", Json(false), STORAGE, false, true},
      {"install_enable_quiet", Json::object(), "", true, false},
      {"install_enable", Json::object(), "", true, true},
  };
  for (const auto& f : faelle) {
    std::optional<bool> neustart;
    adapter.install_hotkey = [&](Fortschritt, bool restart) {
      neustart = restart;
      return f.antwort;
    };
    const auto d = dienst();
    QSignalSpy erbeten(d.get(), &DiscordSetup::activationRequested);
    d->dispatch(f.aktion);
    ASSERT_TRUE(fertig(*d)) << f.aktion;
    EXPECT_EQ(neustart, std::optional<bool>(f.restart)) << f.aktion;
    EXPECT_EQ(feld(*d, "error").toString().toStdString(), f.fehler) << f.aktion;
    if (!f.fehler.empty()) continue;
    EXPECT_EQ(feld(*d, "hotkeyOwned").toBool(), f.eigen) << f.aktion;
    EXPECT_EQ(feld(*d, "step").toInt(), 4) << f.aktion;
    EXPECT_TRUE(feld(*d, "profileVerified").toBool()) << f.aktion;
    const bool schaltet = std::string(f.aktion) != "install_profile";
    EXPECT_EQ(erbeten.count(), schaltet ? 1 : 0) << f.aktion << ": the one-click forms ask to switch on";
    EXPECT_EQ(feld(*d, "phase").toString(), "profile_ready") << f.aktion;
  }
  // "install_hotkey" works at the key step only, and leads to the
  // microphone check.
  adapter.install_hotkey = [](Fortschritt, bool) { return Json::object(); };
  const auto d = dienst();
  setzen(*d, {{"step", 2}});
  QSignalSpy gemeldet(d.get(), &DiscordSetup::snapshotChanged);
  d->dispatch("install_hotkey");
  EXPECT_EQ(gemeldet.count(), 0);
  setzen(*d, {{"step", 1}});
  d->dispatch("install_hotkey");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "step").toInt(), 2);
  EXPECT_TRUE(feld(*d, "configured").toBool());
  EXPECT_FALSE(feld(*d, "profileVerified").toBool());
}

// The profile change runs to its end: "back" and "reset" are dropped, a
// cancel waits for the end and then withholds the switch-on.
TEST_F(DiscordSetupTest, AProfileChangeIsNeverInterrupted) {
  Riegel riegel;
  std::function<void(int)> melder;
  adapter.install_hotkey = [&](Fortschritt fortschritt, bool) {
    fortschritt("close");
    melder(1);
    riegel.warten();
    fortschritt("unbekannt");
    fortschritt("write");
    melder(2);
    return Json{{"hotkeyOwned", true}};
  };
  const auto d = dienst();
  melder = d->step_reporter();
  QSignalSpy erbeten(d.get(), &DiscordSetup::activationRequested);
  QSignalSpy geschlossen(d.get(), &DiscordSetup::closed);
  d->dispatch("install_enable");
  ASSERT_TRUE(riegel.erreicht());
  d->dispatch("back");
  d->dispatch("reset");
  d->dispatch("cancel");
  EXPECT_EQ(geschlossen.count(), 0) << "not yet";
  riegel.oeffnen();
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "phase").toString(), "idle") << "the cancel ran after the change";
  EXPECT_EQ(feld(*d, "step").toInt(), 4);
  EXPECT_EQ(feld(*d, "profileStep").toString(), "write");
  EXPECT_EQ(feld(*d, "profileStepNr").toInt(), 2);
  EXPECT_EQ(erbeten.count(), 0);
  EXPECT_EQ(geschlossen.count(), 1);
  // After the job the manager's reports and steps change nothing.
  melder(3);
  d->report_profile_step(3);
  QCoreApplication::processEvents();
  EXPECT_EQ(feld(*d, "profileStepNr").toInt(), 2);
}

TEST_F(DiscordSetupTest, AnActivationRequestAndItsAnswers) {
  const auto d = dienst();
  QSignalSpy erbeten(d.get(), &DiscordSetup::activationRequested);
  QSignalSpy geschlossen(d.get(), &DiscordSetup::closed);
  d->dispatch("enable");
  EXPECT_EQ(erbeten.count(), 0) << "no proof yet";
  setzen(*d, {{"step", 4}, {"keySent", true}, {"configured", true}, {"testPassed", true}, {"verification", "manual"}});
  d->dispatch("enable");
  d->dispatch("enable");
  EXPECT_EQ(erbeten.count(), 1) << "a second request is dropped";
  EXPECT_TRUE(d->is_busy());
  d->dispatch("cancel");
  EXPECT_FALSE(d->is_busy());
  EXPECT_EQ(feld(*d, "phase").toString(), "idle");
  EXPECT_EQ(geschlossen.count(), 1);
  d->activation_result(true);
  EXPECT_FALSE(feld(*d, "enabled").toBool()) << "the withdrawn request's answer is ignored";

  d->dispatch("enable");
  d->activation_result(false);
  EXPECT_EQ(feld(*d, "error").toString(), STORAGE);
  EXPECT_EQ(feld(*d, "phase").toString(), "error");
  d->dispatch("retry");
  EXPECT_EQ(erbeten.count(), 3) << "retry at the last step asks again";
  d->activation_result(true);
  EXPECT_TRUE(feld(*d, "enabled").toBool());
  EXPECT_EQ(feld(*d, "phase").toString(), "success");
  EXPECT_EQ(geschlossen.count(), 2);
}

TEST_F(DiscordSetupTest, ThePreviewSimulatesEveryJobAndWritesNothing) {
  int gerufen = 0;
  adapter.probe = [&] {
    ++gerufen;
    return Json::object();
  };
  adapter.open_discord = [&] { return ++gerufen > 0; };
  const auto d = dienst(true);
  QSignalSpy erbeten(d.get(), &DiscordSetup::activationRequested);
  QSignalSpy geschlossen(d.get(), &DiscordSetup::closed);
  d->dispatch("refresh");
  ASSERT_TRUE(fertig(*d));
  EXPECT_TRUE(feld(*d, "discordRunning").toBool());
  setzen(*d, {{"step", 1}, {"keyStation", 2}});
  d->dispatch("send_key");
  EXPECT_EQ(feld(*d, "keyCountdown").toInt(), 8);
  ASSERT_TRUE(fertig(*d));
  EXPECT_TRUE(feld(*d, "keySent").toBool());
  setzen(*d, vor_dem_test());
  d->dispatch("start_test");
  ASSERT_TRUE(fertig(*d));
  EXPECT_EQ(feld(*d, "phase").toString(), "awaiting_confirmation");
  d->dispatch("confirm_manual");
  d->dispatch("continue");
  d->dispatch("enable");
  EXPECT_TRUE(feld(*d, "enabled").toBool());
  EXPECT_EQ(erbeten.count(), 0) << "the preview never asks the settings";
  EXPECT_EQ(geschlossen.count(), 1);
  EXPECT_EQ(gerufen, 0) << "no adapter";
  EXPECT_EQ(gesendet, 0);
  EXPECT_FALSE(fs::exists(datei()));
  d->dispatch("preview_missing");
  EXPECT_FALSE(feld(*d, "discordRunning").toBool());
  EXPECT_EQ(feld(*d, "step").toInt(), 0);

  const auto echt = dienst();
  echt->dispatch("preview_ready");
  EXPECT_FALSE(feld(*echt, "discordRunning").toBool()) << "outside the preview";
}

TEST_F(DiscordSetupTest, ShutdownWaitsBoundedAndKeepsWhatStillHolds) {
  EXPECT_TRUE(dienst()->shutdown()) << "nothing runs";
  Riegel riegel;
  adapter.probe = [&] {
    riegel.warten();
    return Json{{"discordRunning", true}};
  };
  const auto d = dienst();
  d->dispatch("refresh");
  ASSERT_TRUE(riegel.erreicht());
  EXPECT_FALSE(d->shutdown(0.0)) << "the worker is still inside the probe";
  riegel.oeffnen();
  EXPECT_TRUE(d->shutdown(3600.0));
  EXPECT_FALSE(feld(*d, "busy").toBool()) << "the queued end was handled";
  EXPECT_FALSE(feld(*d, "discordRunning").toBool()) << "cancelled by the shutdown";
}

// The service owns its worker: going, it waits for the job, whose end
// then posts into nothing, and its step reporter stays safe to call.
TEST_F(DiscordSetupTest, TheServiceMayGoWhileAJobRuns) {
  Riegel riegel;
  std::atomic<bool> zurueck{false};
  adapter.probe = [&] {
    riegel.warten();
    zurueck = true;
    return Json{{"discordRunning", true}};
  };
  auto d = dienst();
  d->dispatch("refresh");
  ASSERT_TRUE(riegel.erreicht());
  const auto melder = d->step_reporter();
  std::thread oeffner([&] { riegel.oeffnen(); });
  d.reset();
  EXPECT_TRUE(zurueck) << "joined, not left running";
  oeffner.join();
  melder(2);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
