#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "mikro_bruecke_fixture.h"
#include "core/config.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/geraeteliste.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"
#include "platform/audio_simulated.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// A probe stream of one constant amplitude; optionally its first read waits
// until the test lets it go.
class KonstStrom : public einmessung::LeseStrom {
 public:
  explicit KonstStrom(float amplitude, std::shared_ptr<std::atomic<bool>> tor = nullptr)
      : amplitude_(amplitude), tor_(std::move(tor)) {}
  ~KonstStrom() override { geschlossen_->store(true); }
  void start() override {}
  std::vector<float> read(int frames) override {
    while (tor_ && !tor_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::vector<float>(static_cast<std::size_t>(frames), amplitude_);
  }
  void stop() override {}
  void close() override { geschlossen_->store(true); }
  std::shared_ptr<std::atomic<bool>> geschlossen_ = std::make_shared<std::atomic<bool>>(false);

 private:
  float amplitude_;
  std::shared_ptr<std::atomic<bool>> tor_;
};

// "Headset" (the default, a sine) and "Webcam" (zeros) on the simulated
// audio system; the comparison listening and the meter pump its blocks.
class MikroProbe : public testing_mikro::MikroBrueckeTest {
 protected:
  void SetUp() override {
    MikroBrueckeTest::SetUp();
    b->set_pegel_schlafen([s = sys](double) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      s->liefern(1);
    });
  }
  void strom(float amplitude) {
    b->set_probe_strom([amplitude](const einmessung::StromAnfrage&) { return std::make_unique<KonstStrom>(amplitude); });
  }
  // Waits for the probe's end.
  bool zu_ende() {
    return QTest::qWaitFor([&] { return b->mikroProbeStand() != "laeuft"; }, 20000);
  }
  Json eintrag(const std::string& schluessel) {
    return b->_cfg(einmessung::K_EINMESSUNG, Json::object()).value(schluessel, Json());
  }

};

TEST_F(MikroProbe, AGoodProbeIsShownAndStoredForItsMicrophone) {
  strom(0.3f);
  QSignalSpy stand(b.get(), &fenster::Hauptbruecke::mikroProbeStandChanged);
  b->mikroProbeStarten();
  EXPECT_EQ(b->mikroProbeStand(), "laeuft");
  EXPECT_EQ(stand.count(), 1);
  b->mikroProbeStarten();  // refused while one records
  EXPECT_EQ(stand.count(), 1);
  ASSERT_TRUE(zu_ende());
  EXPECT_EQ(b->mikroProbeStand(), "fertig");
  EXPECT_EQ(b->mikroUrteil(), "passt");
  EXPECT_DOUBLE_EQ(b->mikroProbeFortschritt(), 1.0);
  EXPECT_TRUE(b->mikroProbeDa());
  EXPECT_TRUE(b->mikroGeprueft());
  EXPECT_NEAR(b->mikroPegel(), 0.3, 1e-6) << "the ticks carried the level";
  EXPECT_GT(b->mikroSchwelle(), 0.0);
  EXPECT_DOUBLE_EQ(eintrag("headset").value("schwelle", 0.0), b->mikroSchwelle());

  // Playback hands the recording over at the probes' rate.
  std::vector<std::pair<std::size_t, int>> gespielt;
  b->set_probe_ausgabe([&](std::span<const float> s, int rate) { gespielt.emplace_back(s.size(), rate); });
  b->mikroProbeAbspielen();
  ASSERT_EQ(gespielt.size(), 1u);
  EXPECT_EQ(gespielt[0].second, 16000);
  EXPECT_GE(gespielt[0].first, 48000u);
}

TEST_F(MikroProbe, WithoutTheAutomaticThresholdAStoredProbeLeavesTheLine) {
  b->mikroSchwelleSetzen(0.2);
  strom(0.3f);
  b->mikroProbeStarten();
  ASSERT_TRUE(zu_ende());
  EXPECT_EQ(b->mikroProbeStand(), "fertig");
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.2);
  EXPECT_TRUE(b->mikroGeprueft());
}

TEST_F(MikroProbe, ACancelledRunStopsAtItsNextBlockAndOnlyTheNewRunCounts) {
  auto tor = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::shared_ptr<std::atomic<bool>>> geschlossen;
  std::mutex m;
  int geoeffnet = 0;
  b->set_probe_strom([&, tor](const einmessung::StromAnfrage&) {
    std::lock_guard lock(m);
    const bool erster = ++geoeffnet == 1;
    auto s = std::make_unique<KonstStrom>(erster ? 0.0f : 0.3f, erster ? tor : nullptr);
    geschlossen.push_back(s->geschlossen_);
    return s;
  });
  b->mikroProbeStarten();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    std::lock_guard lock(m);
    return geoeffnet == 1;
  }, 20000));
  QSignalSpy stand(b.get(), &fenster::Hauptbruecke::mikroProbeStandChanged);
  b->mikroProbeAbbrechen();
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
  b->mikroProbeAbbrechen();  // nothing runs: nothing happens
  EXPECT_EQ(stand.count(), 1);
  b->mikroProbeStarten();
  tor->store(true);
  ASSERT_TRUE(zu_ende());
  EXPECT_EQ(b->mikroUrteil(), "passt") << "the silent first run is dropped";
  std::lock_guard lock(m);
  ASSERT_EQ(geschlossen.size(), 2u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return geschlossen[0]->load(); }, 20000)) << "the first stream was closed";
}

TEST_F(MikroProbe, AMissingOrWrongMicrophoneIsAnErrorAndStoresNothing) {
  strom(0.0f);
  struct Fall {
    QString wert;
    const char* urteil;
  };
  // Unplugged; silent while the default hears; the default itself silent.
  for (const Fall& f : {Fall{"9", "kein_geraet"}, Fall{QString::number(webcam), "falsches_geraet"}, Fall{"", "stumm"}}) {
    b->mikroGeraetSetzen(f.wert);
    QSignalSpy pegel(b.get(), &fenster::Hauptbruecke::mikroPegelChanged);
    b->mikroProbeStarten();
    ASSERT_TRUE(zu_ende()) << f.urteil;
    EXPECT_EQ(b->mikroUrteil(), f.urteil);
    EXPECT_EQ(b->mikroProbeStand(), "fehler");
    if (f.wert == "9") {
      EXPECT_EQ(pegel.count(), 0) << "no recording, no tick";
      EXPECT_FALSE(b->mikroProbeDa());
    }
  }
  EXPECT_EQ(b->_cfg(einmessung::K_EINMESSUNG, Json::object()), Json::object());
  EXPECT_EQ(sys->offene_streams(), 0);
}

TEST_F(MikroProbe, TicksMoveTheLevelAndTheProgressOnlyWhileAProbeRuns) {
  auto& m = b->_mikro();
  b->_mikro_probe_takt(0.5, 0.01);
  EXPECT_DOUBLE_EQ(b->mikroPegel(), 0.01);
  EXPECT_EQ(b->mikroProbeFortschritt(), 0.0) << "no probe runs";
  EXPECT_FALSE(b->mikroGeprueft()) << "quiet blocks do not count as a check";
  m.stand = "laeuft";
  b->_mikro_probe_takt(1.5, 0.01);
  EXPECT_DOUBLE_EQ(b->mikroProbeFortschritt(), 1.0);
  b->_mikro_probe_takt(-1.0, 0.01);
  EXPECT_DOUBLE_EQ(b->mikroProbeFortschritt(), 1.0);
  // The first loud block marks the microphone as checked; later ones keep it.
  b->_mikro_probe_takt(-1.0, 0.2);
  const double zuerst = m.geprueft;
  EXPECT_GT(zuerst, 0.0);
  m.geprueft = 5.0;
  b->_mikro_probe_takt(-1.0, 0.2);
  EXPECT_EQ(m.geprueft, 5.0);

  // The live half: a new line only while automatic and when it moved.
  QSignalSpy schwelle(b.get(), &fenster::Hauptbruecke::mikroSchwelleChanged);
  b->_mikro_live_takt(false, 0.06);
  b->_mikro_live_takt(false, 0.06 + 1e-12);
  b->_mikro_live_takt(false, -1.0);
  EXPECT_EQ(schwelle.count(), 1);
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.06);
  b->mikroSchwelleSetzen(0.1);
  b->_mikro_live_takt(false, 0.02);
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.1);
  EXPECT_EQ(b->_cfg(einmessung::K_EINMESSUNG)["headset"].value("schwelle", 0.0), 0.1) << "the settings keep theirs";
}

TEST_F(MikroProbe, TheMeterHoldsOneStreamAndAStopAndStartKeepsTheNewWorker) {
  // Stopping without a record creates none.
  b->mikroPegelStoppen();
  QSignalSpy pegel(b.get(), &fenster::Hauptbruecke::mikroPegelChanged);
  b->mikroPegelStarten();
  EXPECT_TRUE(b->pegel_laeuft());
  // The sine's peak arrives, and while automatic the line follows the room.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->mikroPegel() > 0.4 && b->mikroSchwelle() > 0.0; }, 20000));
  EXPECT_TRUE(b->mikroLiefertTon());
  EXPECT_GT(pegel.count(), 0);
  b->mikroPegelStarten(QString::number(webcam));  // registered: keeps its device
  EXPECT_EQ(sys->offene_streams(), 1);

  b->mikroPegelStoppen();
  EXPECT_FALSE(b->pegel_laeuft());
  b->mikroPegelStarten();
  EXPECT_TRUE(b->pegel_laeuft());
  // The old worker hands back without unregistering the new one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sys->offene_streams() == 1 && sys->oeffnungen().size() >= 2; }, 20000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(b->pegel_laeuft());

  // A probe stops the meter first.
  strom(0.3f);
  b->mikroProbeStarten();
  EXPECT_FALSE(b->pegel_laeuft());
  ASSERT_TRUE(zu_ende());
  b.reset();
  EXPECT_EQ(sys->offene_streams(), 0) << "no stream outlives the bridge";
}

TEST_F(MikroProbe, AMeterThatCannotOpenLeavesNoWorker) {
  sys->geraet(webcam).oeffnen_scheitert = "belegt";
  b->mikroPegelStarten(QString::number(webcam));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b->pegel_laeuft(); }, 20000));
  EXPECT_EQ(sys->offene_streams(), 0);
  sys->geraet(webcam).oeffnen_scheitert.reset();
  b->mikroPegelStarten();
  EXPECT_TRUE(b->pegel_laeuft()) << "the next start tries again";
}

// The meter's results reach the page's receivers only once the first meter
// (or probe) has connected them, and a second start connects nothing again.
TEST_F(MikroProbe, TheMetersReceiversAreConnectedByItsFirstStartAndOnlyOnce) {
  QSignalSpy pegel(b.get(), &fenster::Hauptbruecke::mikroPegelChanged);
  Q_EMIT b->_probeTakt(-1.0, 0.0);
  EXPECT_EQ(pegel.count(), 0) << "nothing listens before the first meter";
  sys->geraet(webcam).oeffnen_scheitert = "belegt";
  for (int i = 0; i < 2; ++i) {
    b->mikroPegelStarten(QString::number(webcam));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->pegel_laeuft(); }, 20000));
  }
  pegel.clear();
  Q_EMIT b->_probeTakt(-1.0, 0.0);
  EXPECT_EQ(pegel.count(), 1);
}

}  // namespace
}  // namespace quorvel::start
