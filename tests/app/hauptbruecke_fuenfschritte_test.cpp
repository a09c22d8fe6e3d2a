#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "mikro_bruecke_fixture.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// One constant amplitude per recording; a gated stream waits at its first
// read until the test opens the gate.
class Pegelstrom : public einmessung::LeseStrom {
 public:
  Pegelstrom(float amplitude, std::shared_ptr<std::atomic<bool>> tor, std::shared_ptr<std::atomic<bool>> zu)
      : amplitude_(amplitude), tor_(std::move(tor)), zu_(std::move(zu)) {}
  ~Pegelstrom() override { zu_->store(true); }
  void start() override {}
  std::vector<float> read(int frames) override {
    while (tor_ && !tor_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::vector<float>(static_cast<std::size_t>(frames), amplitude_);
  }
  void stop() override {}
  void close() override { zu_->store(true); }

 private:
  float amplitude_;
  std::shared_ptr<std::atomic<bool>> tor_;
  std::shared_ptr<std::atomic<bool>> zu_;
};

class FuenfSchritte : public testing_mikro::MikroBrueckeTest {
 protected:
  struct Aufnahme {
    float amplitude;
    std::shared_ptr<std::atomic<bool>> tor;
  };
  void SetUp() override {
    MikroBrueckeTest::SetUp();
    b->set_probe_strom([this](const einmessung::StromAnfrage&) -> std::unique_ptr<einmessung::LeseStrom> {
      std::lock_guard lock(m_);
      auto zu = std::make_shared<std::atomic<bool>>(false);
      geschlossen_.push_back(zu);
      if (plan_.empty()) return nullptr;  // a device that does not open
      const Aufnahme a = plan_.front();
      plan_.pop_front();
      return std::make_unique<Pegelstrom>(a.amplitude, a.tor, zu);
    });
  }
  void spielt(float amplitude, std::shared_ptr<std::atomic<bool>> tor = nullptr) {
    std::lock_guard lock(m_);
    plan_.push_back({amplitude, std::move(tor)});
  }
  // Measures one step and waits for its end.
  void schritt(const QString& anfrage) {
    b->mikroProbeMessen(anfrage);
    ASSERT_EQ(b->mikroProbeStand(), "laeuft") << anfrage.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->mikroProbeStand() != "laeuft"; }, 20000)) << anfrage.toStdString();
  }
  std::size_t fenster(const char* name) { return b->_mikro_fuenf_schritte()[name].size(); }
  Json eintrag() { return b->_cfg(einmessung::K_EINMESSUNG, Json::object()).value("headset", Json()); }

  std::mutex m_;
  std::deque<Aufnahme> plan_;
  std::vector<std::shared_ptr<std::atomic<bool>>> geschlossen_;
};

TEST_F(FuenfSchritte, AFullTestRatesAllStepsTogetherAndStoresRoomAndQuietPeak) {
  std::vector<std::string> folge;
  const auto merke = [&](const char* name) { return [&folge, name] { folge.emplace_back(name); }; };
  QObject::connect(b.get(), &fenster::Hauptbruecke::mikroProbeStandChanged, merke("stand"));
  QObject::connect(b.get(), &fenster::Hauptbruecke::mikroProbeFortschrittChanged, merke("fortschritt"));
  QObject::connect(b.get(), &fenster::Hauptbruecke::mikroProbeSchrittFertigChanged, merke("schritt"));
  QObject::connect(b.get(), &fenster::Hauptbruecke::mikroUrteilChanged, merke("urteil"));

  spielt(0.01f);
  schritt("ruhe:320");
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
  EXPECT_EQ(b->mikroProbeSchrittFertig(), "ruhe");
  EXPECT_DOUBLE_EQ(b->mikroProbeFortschritt(), 1.0);
  EXPECT_EQ(fenster("ruhe"), 10u);
  // Two "normal" recordings are rated together.
  spielt(0.3f);
  schritt("normal:480");
  spielt(0.3f);
  schritt("normal:480");
  EXPECT_EQ(fenster("normal"), 30u);
  EXPECT_TRUE(eintrag().is_null()) << "nothing is stored before the quiet step";

  folge.clear();
  spielt(0.08f);
  schritt("leise:480");
  // The step's end is signalled first, then the rating's.
  const std::vector<std::string> erwartet{"stand", "fortschritt", "schritt", "stand", "urteil"};
  ASSERT_GE(folge.size(), erwartet.size());
  EXPECT_EQ(std::vector<std::string>(folge.end() - 5, folge.end()), erwartet) << "the last five signals";
  EXPECT_EQ(b->mikroProbeStand(), "fertig");
  EXPECT_EQ(b->mikroUrteil(), "passt");
  // Above the room by the margin, below the quiet voice.
  EXPECT_NEAR(b->mikroSchwelle(), 0.03, 1e-6);
  const Json e = eintrag();
  ASSERT_TRUE(e.is_object());
  EXPECT_NEAR(e.value("schwelle", 0.0), 0.03, 1e-6);
  EXPECT_NEAR(e.value("raum_probe", 0.0), 0.01, 1e-6);
  EXPECT_NEAR(e.value("leise_spitze", 0.0), 0.08, 1e-6);
  EXPECT_NEAR(b->_mikro().raum_probe.value_or(0.0), 0.01, 1e-6);
  EXPECT_NEAR(b->_mikro().leise_spitze.value_or(0.0), 0.08, 1e-6);
  EXPECT_TRUE(b->mikroGeprueft());

  // A new quiet-room step begins a new test; the old verdict stays shown.
  spielt(0.01f);
  schritt("ruhe:320");
  EXPECT_EQ(fenster("ruhe"), 10u);
  EXPECT_EQ(fenster("normal"), 0u);
  EXPECT_EQ(fenster("leise"), 0u);
  EXPECT_EQ(b->mikroUrteil(), "passt");
}

TEST_F(FuenfSchritte, MalformedRequestsAndRequestsWhileOneRunsChangeNothing) {
  QSignalSpy stand(b.get(), &fenster::Hauptbruecke::mikroProbeStandChanged);
  for (const char* anfrage : {"", "ruhe", "ruhe:", "ruhe:abc", "Ruhe:300", "laut:300", "normal:nan", ":300"}) {
    b->mikroProbeMessen(QString::fromUtf8(anfrage));
    EXPECT_EQ(b->mikroProbeStand(), "bereit") << anfrage;
  }
  EXPECT_EQ(stand.count(), 0);
  {
    std::lock_guard lock(m_);
    EXPECT_TRUE(geschlossen_.empty()) << "no recording was opened";
  }

  // Blanks around the name are fine; length 0 records the shortest step.
  spielt(0.01f);
  schritt(" ruhe :0");
  EXPECT_EQ(fenster("ruhe"), 1u) << "0.05 s hold one 32-ms window";

  auto tor = std::make_shared<std::atomic<bool>>(false);
  spielt(0.3f, tor);
  b->mikroProbeMessen("normal:480");
  stand.clear();
  b->mikroProbeMessen("leise:480");
  b->mikroProbeMessen("ruhe:480");
  EXPECT_EQ(stand.count(), 0);
  EXPECT_EQ(fenster("ruhe"), 1u) << "a refused ruhe keeps the collections";
  tor->store(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->mikroProbeStand() != "laeuft"; }, 20000));
  EXPECT_EQ(fenster("normal"), 15u);
}

TEST_F(FuenfSchritte, ACancelledStepAddsNothingAndEarlierStepsKeepTheirWindows) {
  spielt(0.01f);
  schritt("ruhe:320");
  auto tor = std::make_shared<std::atomic<bool>>(false);
  spielt(0.3f, tor);
  b->mikroProbeMessen("normal:480");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    std::lock_guard lock(m_);
    return geschlossen_.size() == 2;
  }, 20000));
  b->mikroProbeAbbrechen();
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
  tor->store(true);
  std::shared_ptr<std::atomic<bool>> zweiter;
  {
    std::lock_guard lock(m_);
    zweiter = geschlossen_[1];
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return zweiter->load(); }, 20000)) << "the cancelled stream is closed";
  // Let the mailbox deliver whatever the worker might still send.
  QTest::qWait(50);
  EXPECT_EQ(fenster("normal"), 0u);
  EXPECT_EQ(fenster("ruhe"), 10u);
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
}

TEST_F(FuenfSchritte, ASilentOrMissingNormalStepEndsInStummAndStoresNothing) {
  // No "normal" windows at all: the quiet step rates at once.
  spielt(0.05f);
  schritt("leise:320");
  EXPECT_EQ(b->mikroUrteil(), "stumm");
  EXPECT_EQ(b->mikroProbeStand(), "fehler");
  // A device that does not open ends the step normally, with no windows.
  schritt("normal:320");
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
  EXPECT_EQ(fenster("normal"), 0u);
  spielt(0.0f);
  schritt("normal:320");
  spielt(0.05f);
  schritt("leise:320");
  EXPECT_EQ(b->mikroUrteil(), "stumm");
  EXPECT_EQ(b->mikroProbeStand(), "fehler");
  EXPECT_TRUE(eintrag().is_null());
  EXPECT_FALSE(b->_mikro().raum_probe.has_value());
}

TEST_F(FuenfSchritte, ATooQuietTestIsStillStoredButAManualLineStays) {
  b->mikroSchwelleSetzen(0.2);  // by hand from now on
  spielt(0.005f);
  schritt("ruhe:320");
  spielt(0.05f);
  schritt("normal:320");
  spielt(0.03f);
  schritt("leise:320");
  EXPECT_EQ(b->mikroUrteil(), "zu_leise");
  EXPECT_EQ(b->mikroProbeStand(), "fertig");
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.2);
  const Json e = eintrag();
  EXPECT_NEAR(e.value("raum_probe", 0.0), 0.005, 1e-6);
  EXPECT_NEAR(e.value("leise_spitze", 0.0), 0.03, 1e-6);
  EXPECT_NEAR(b->_mikro().leise_spitze.value_or(0.0), 0.03, 1e-6);
  EXPECT_TRUE(b->mikroGeprueft());
}

}  // namespace
}  // namespace quorvel::start
