#include "audio/lauscher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "dictation/audio/eingabegeraet.h"
#include "platform/backend.h"
#include "sim_desktop.h"

namespace quorvel::lauscher {
namespace {

using namespace std::chrono_literals;

// Waits (in real time, generously) until `bedingung` holds.
template <class F>
bool bis(F bedingung) {
  for (int i = 0; i < 20000; ++i) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

struct Quelle {
  std::mutex m;
  std::deque<std::vector<float>> bloecke;
  int sr = 16000;
  bool geschlossen = false;
};

class FakeStrom final : public Strom {
 public:
  explicit FakeStrom(std::shared_ptr<Quelle> q) : q_(std::move(q)) {}
  void start() override {}
  int samplerate() const override { return q_->sr; }
  std::vector<std::vector<float>> hole_bloecke() override {
    std::lock_guard l(q_->m);
    std::vector<std::vector<float>> aus(q_->bloecke.begin(), q_->bloecke.end());
    q_->bloecke.clear();
    return aus;
  }
  std::string geraet_ist() const override { return "Mic"; }
  std::string hostapi_ist() const override { return "Windows WASAPI"; }
  void schliessen() override { q_->geschlossen = true; }

 private:
  std::shared_ptr<Quelle> q_;
};

class LauscherTest : public ::quorvel::testing::SimDesktopTest {
 protected:
  std::mutex m;
  std::vector<double> windows_zeiten;
  int com_aus = 0;
  std::shared_ptr<Quelle> quelle = std::make_shared<Quelle>();

  WindowsLeser windows() {
    return [this](const std::string&) {
      std::lock_guard l(m);
      windows_zeiten.push_back(platform::clock()->seconds());
      mikro_windows::Bild b;
      b.endpunkte = {{"{mic}", "Mic", 4, "USB", true}};
      b.zustand.pegel = 0.5;
      return b;
    };
  }
  Com com() {
    return Com{[] { return std::optional<long>(0); }, [this](std::optional<long> hr) {
                 std::lock_guard l(m);
                 if (hr == 0) ++com_aus;
               }};
  }
  std::size_t gelesen() {
    std::lock_guard l(m);
    return windows_zeiten.size();
  }
};

TEST_F(LauscherTest, AFailedOpenKeepsPublishingWindowsFacts) {
  Lauscher l([](std::optional<int>, std::optional<std::string>) -> std::unique_ptr<Strom> {
               throw audio::FalschesGeraet(std::string("Mic"), std::string("Anderes"));
             },
             windows(), [] { return std::string(mikro_windows::ERLAUBT); }, {}, com());
  EXPECT_EQ(l.bild(), Bild::leer());
  l.start(3, "Mic", "{mic}");
  ASSERT_TRUE(bis([&] { return l.bild().lesbar; }));
  const Bild b = l.bild();
  EXPECT_FALSE(b.offen);
  EXPECT_EQ(b.fehler, "FalschesGeraet");
  EXPECT_EQ(b.sr, 0);
  EXPECT_EQ(b.pegel_db, -70.0);
  EXPECT_FALSE(b.fakten);
  EXPECT_EQ(b.zugriff, "erlaubt");
  EXPECT_EQ(b.endpunkte.size(), 1u);
  EXPECT_EQ(b.windows_pegel, 0.5);
  EXPECT_FALSE(l.probe_starten());
  EXPECT_FALSE(l.probe_los());
  l.stop();
  EXPECT_FALSE(l.laeuft());
  l.schliessen();
  EXPECT_EQ(com_aus, 1);
}

TEST_F(LauscherTest, WindowsIsReadOnceASecondOnStreamTime) {
  Lauscher l([q = quelle](std::optional<int>, std::optional<std::string>) { return std::make_unique<FakeStrom>(q); },
             windows(), [] { return std::string(mikro_windows::UNBEKANNT); }, {}, com());
  l.start(std::nullopt);
  ASSERT_TRUE(bis([&] { return gelesen() >= 4; }));
  l.stop();
  l.schliessen();
  std::lock_guard g(m);
  for (std::size_t i = 1; i < windows_zeiten.size(); ++i) {
    const double abstand = windows_zeiten[i] - windows_zeiten[i - 1];
    EXPECT_GE(abstand, WINDOWS_S - 1e-9);
    EXPECT_LT(abstand, WINDOWS_S + 2 * TAKT_S);
  }
  EXPECT_TRUE(quelle->geschlossen);
}

TEST_F(LauscherTest, BlocksReachTheMeasurementAndTheTestWithTheGain) {
  quelle->sr = 0;
  Lauscher l([q = quelle](std::optional<int>, std::optional<std::string>) { return std::make_unique<FakeStrom>(q); },
             windows(), [] { return std::string(mikro_windows::ERLAUBT); }, {}, com());
  l.start(std::nullopt);
  ASSERT_TRUE(bis([&] { return l.bild().offen; }));
  EXPECT_EQ(l.bild().sr, 48000);
  EXPECT_EQ(l.bild().geraet, "Mic");
  ASSERT_TRUE(l.probe_starten());
  ASSERT_TRUE(l.probe_los());
  EXPECT_FALSE(l.probe_los());
  l.setze_lautstaerke(12.9);
  // The gain reaches the measurement at a tick's start: blocks keep coming
  // until a level shows that only the gain explains.
  ASSERT_TRUE(bis([&] {
    {
      std::lock_guard g(quelle->m);
      quelle->bloecke.push_back(std::vector<float>(480, 0.1f));
    }
    return l.bild().pegel_db > -20.0 + 11.9;
  }));
  const auto probe = l.probe();
  ASSERT_NE(probe, nullptr);
  EXPECT_GT(probe->gehoert_s(), 0.0);
  EXPECT_NEAR(probe->ton(mikro_probe::RUHE).back(), 0.1f * 3.98107f, 1e-4);
  l.probe_abbrechen();
  EXPECT_EQ(l.probe(), nullptr);
  EXPECT_TRUE(probe->fertig());
  l.schliessen();
}

TEST_F(LauscherTest, ARestartNeverShowsTheOldPicture) {
  // The restarted worker opens its stream only once the test has looked:
  // what shows then can only be a picture left from the first run.
  std::promise<void> freigabe;
  std::shared_future<void> frei = freigabe.get_future().share();
  Lauscher l(
      [q = quelle, frei](std::optional<int> geraet, std::optional<std::string>) {
        if (geraet) frei.wait();
        return std::make_unique<FakeStrom>(q);
      },
      windows(), [] { return std::string(mikro_windows::ERLAUBT); }, {}, com());
  l.start(std::nullopt);
  ASSERT_TRUE(bis([&] { return l.bild().offen; }));
  l.start(1, "", "");
  const Bild sofort = l.bild();
  freigabe.set_value();
  EXPECT_FALSE(sofort.offen);
  EXPECT_EQ(sofort.fehler, "");
  ASSERT_TRUE(bis([&] { return l.bild().offen; }));
  l.schliessen();
  EXPECT_FALSE(l.laeuft());
}

TEST(Mithoerer, TheNewest400BlocksStay) {
  Mithoerer m;
  std::vector<float> block(480);
  for (int i = 0; i < 401; ++i) {
    block[0] = static_cast<float>(i);
    m._callback(block.data(), block.size(), 1, {});
  }
  const auto bloecke = m.hole_bloecke();
  ASSERT_EQ(bloecke.size(), 400u);
  EXPECT_EQ(bloecke.front()[0], 1.0f);  // the first one is lost
  EXPECT_EQ(bloecke.back()[0], 400.0f);
  EXPECT_EQ(bloecke.back().size(), 480u);
  for (std::size_t i = 1; i < bloecke.size(); ++i) EXPECT_EQ(bloecke[i][0], bloecke[i - 1][0] + 1);
  platform::audio::StatusFlags flag;
  flag.input_overflow = true;
  m._callback(block.data(), block.size(), 1, flag);
  EXPECT_EQ(m.aussetzer.load(), 1);
  EXPECT_EQ(m.hole_bloecke().size(), 1u);
  EXPECT_GT(m.samplerate(), 0);
}

TEST(MikrofonWahl, TheStoredChoiceFindsItsRow) {
  using mikro_geraete::Eingang;
  std::vector<Eingang> zeilen(3);
  zeilen[0].schluessel = "ep:a";
  zeilen[0].endpunkt_id = "a";
  zeilen[0].pa_wasapi = 5;
  zeilen[0].name = "Alpha";
  zeilen[1].schluessel = "ep:b";
  zeilen[1].endpunkt_id = "b";
  zeilen[1].pa_mme = 7;
  zeilen[1].name = "Beta";
  zeilen[2].schluessel = "ep:c";
  zeilen[2].name = "Gamma";
  const nlohmann::ordered_json kennung = {{"name", "gamma"}};
  const nlohmann::ordered_json keine = "gamma";
  EXPECT_EQ(gewaehlter(zeilen, std::nullopt, "a").first, "standard");
  EXPECT_EQ(gewaehlter(zeilen, 5, "b").first, "ep:b");
  EXPECT_EQ(gewaehlter(zeilen, 7).first, "ep:b");
  EXPECT_EQ(gewaehlter(zeilen, 9, "", &kennung).first, "ep:c");
  EXPECT_EQ(gewaehlter(zeilen, 9, "", &keine).first, "");
  EXPECT_EQ(gewaehlter(zeilen, 9).second, nullptr);
  EXPECT_EQ(eingaenge({}, {{"X", 0, 0, 1}}, {"Windows WASAPI"}).front().schluessel, "name:x");
  EXPECT_EQ(eingaenge({{"e", "X", 4, "USB", false}}, {}, {}).front().schluessel, "ep:e");
  EXPECT_EQ(platform::audio::wasapi_ersatz("ALSA"), "Windows WASAPI");
  EXPECT_EQ(platform::audio::wasapi_ersatz("OSS"), "OSS");
}

}  // namespace
}  // namespace quorvel::lauscher
