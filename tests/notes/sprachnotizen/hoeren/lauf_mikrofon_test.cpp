#include "notes/sprachnotizen/hoeren/lauf.h"

#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "protokoll.h"
#include "notes/sprachnotizen/mikrofon/verwaltung.h"
#include "platform/audio_simulated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The listening thread at the microphone manager, with its streams opened
// through MikrofonQuelle on the simulated system, each calling back on a
// thread of its own; only the recogniser is a fake, reading the word tokens
// of the devices' block scripts.
namespace quorvel::sprachnotizen::hoeren {
namespace {

using namespace std::chrono_literals;
using platform::audio::SimGeraet;
using platform::audio::SimSchritt;
using platform::audio::SimulatedAudioSystem;

constexpr double LEISE = -70.0;
constexpr double LAUT = -25.0;

// Time stands still unless the test moves it; a wait still ends after its
// length of real time, so the thread keeps collecting answers. Nothing here
// hangs on the machine's speed: the listener counts audio by samples.
class StehUhr final : public platform::Clock {
 public:
  platform::Micros now() override { return platform::Micros(t_us_.load()); }
  void sleep_for(platform::Micros d) override { t_us_ += d.count(); }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::Micros timeout,
                const std::function<bool()>& ready) override {
    return cv.wait_for(lock, timeout, ready);
  }

 private:
  std::atomic<std::int64_t> t_us_{1'000'000};
};

using testing::Protokoll;

std::string verbunden(const std::vector<std::string>& woerter) {
  std::string s;
  for (const auto& w : woerter) s += (s.empty() ? "" : " ") + w;
  return s;
}

class NotizLauschLaufMikrofon : public ::testing::Test {
 protected:
  int geraet(const std::string& name, std::vector<SimSchritt> skript, std::optional<std::size_t> weg_nach = {}) {
    SimGeraet g;
    g.info = {name, api, 1, 16000.0};
    g.block_frames = 320;
    g.skript = std::move(skript);
    g.eigener_faden = true;
    g.weg_nach_bloecken = weg_nach;
    return sys->geraet_hinzu(std::move(g));
  }

  void starten() {
    Rueckrufe r;
    r.bei_phase = [this](const std::string& p) { protokoll.add("phase " + p); };
    r.bei_ende = [this](const std::string& g) { protokoll.add("ende " + g); };
    r.bei_fehler = [this](const std::string& m) { protokoll.add("fehler " + m); };
    r.bei_spuren = [this](const std::vector<std::pair<std::string, Audio>>& s) {
      {
        std::lock_guard lock(m);
        spuren.clear();
        for (const auto& [name, audio] : s) spuren.emplace_back(name, verbunden(SimSchritt::woerter(audio)));
      }
      protokoll.add("spuren " + std::to_string(s.size()));
    };
    lauscher = std::make_unique<Lauscher>(LauschKonfig{}, pruefer, [u = uhr] { return u->seconds(); }, r);
    mikrofon::VerwaltungOptionen o;
    o.modus = "BesteZwei";
    o.maximal = 2;
    o.uhr = [u = uhr] { return u->seconds(); };
    verwaltung = std::make_unique<mikrofon::Geraeteverwaltung>(o, sys);
    LaufOptionen lo;
    lo.uhr = uhr;
    lauf = std::make_unique<LauschLauf>(*lauscher, *verwaltung, lo);
    lauf->starten();
  }

  std::vector<std::pair<std::string, std::string>> geliefert() {
    std::lock_guard lock(m);
    return spuren;
  }

  std::shared_ptr<SimulatedAudioSystem> sys = std::make_shared<SimulatedAudioSystem>();
  int api = sys->host_api_hinzu("Windows WASAPI");
  std::shared_ptr<StehUhr> uhr = std::make_shared<StehUhr>();
  FadenPruefer pruefer{[](const Audio& a) { return verbunden(SimSchritt::woerter(a)); }};
  Protokoll protokoll;
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> spuren;
  // The run goes first, then the manager with its streams, then the listener.
  std::unique_ptr<Lauscher> lauscher;
  std::unique_ptr<mikrofon::Geraeteverwaltung> verwaltung;
  std::unique_ptr<LauschLauf> lauf;
};

// Blocks: 25 quiet, 50 of the wake phrase, 40 quiet; then the note, the stop
// phrase and a pause.
std::vector<SimSchritt> notiz_skript() {
  return {SimSchritt::pegel(LEISE, 25),
          SimSchritt::sprechen("hey quorvel", LAUT, 50),
          SimSchritt::pegel(LEISE, 40),
          SimSchritt::sprechen("milch kaufen", LAUT, 75),
          SimSchritt::pegel(LEISE, 25),
          SimSchritt::sprechen("quorvel stopp", LAUT, 50),
          SimSchritt::pegel(LEISE, 60)};
}

TEST_F(NotizLauschLaufMikrofon, TheWakePhraseRecordsUntilTheStopPhrase) {
  geraet("USB Mikrofon", notiz_skript());
  starten();
  EXPECT_EQ(sys->offene_streams(), 1);
  // The wake phrase and its pause; the recording starts once the check has
  // answered, with the phrase in its look-back.
  EXPECT_EQ(sys->liefern(115), 115u);
  ASSERT_TRUE(protokoll.warte_auf("phase hoert_zu"));
  sys->liefern(210);
  ASSERT_TRUE(protokoll.warte_auf("spuren 1"));
  const auto alle = protokoll.alle();
  const auto ende = std::find(alle.begin(), alle.end(), "ende Quorvel stopp");
  ASSERT_NE(ende, alle.end());
  EXPECT_EQ(std::vector<std::string>(ende, alle.end()),
            (std::vector<std::string>{"ende Quorvel stopp", "phase wertet", "spuren 1"}));
  EXPECT_EQ(geliefert(), (std::vector<std::pair<std::string, std::string>>{
                             {"USB Mikrofon", "hey quorvel milch kaufen quorvel stopp"}}));
  lauf->befehl("fertig");
  ASSERT_TRUE(protokoll.warte_auf("phase lauscht"));
  lauf->stoppen();
  EXPECT_FALSE(lauf->laeuft());
  EXPECT_EQ(protokoll.anzahl("ende Quorvel stopp"), 1u);
  EXPECT_EQ(sys->offene_streams(), 0) << "no microphone stays open after the stop";
  EXPECT_EQ(sys->liefern(5), 0u);
}

// Two microphones record; the first unplugged leaves the other recording,
// and when that one goes too, what it heard is delivered, never dropped.
TEST_F(NotizLauschLaufMikrofon, AMicrophoneUnpluggedMidRecordingDeliversWhatItHeard) {
  geraet("Headset", notiz_skript(), 140);
  geraet("USB Mikrofon", notiz_skript(), 200);
  starten();
  EXPECT_EQ(sys->offene_streams(), 2);
  sys->liefern(115);
  ASSERT_TRUE(protokoll.warte_auf("phase hoert_zu"));
  sys->liefern(100);
  ASSERT_TRUE(protokoll.warte_auf("spuren 1"));
  EXPECT_EQ(protokoll.anzahl("ende Mikrofon weg"), 1u);
  EXPECT_EQ(geliefert(), (std::vector<std::pair<std::string, std::string>>{{"USB Mikrofon", "hey quorvel milch kaufen"}}));
  // The manager reports the loss once the recording is safe.
  ASSERT_TRUE(protokoll.warte_auf("fehler Mikrofon „USB Mikrofon“: Mikrofon getrennt"));
  EXPECT_EQ(protokoll.anzahl("fehler Mikrofon „Headset“: Mikrofon getrennt"), 1u);
  const auto ende = std::chrono::steady_clock::now() + 60s;
  while (!lauf->ohne_mikro() && std::chrono::steady_clock::now() < ende) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(lauf->ohne_mikro());
  lauf->stoppen(false);
  EXPECT_EQ(sys->offene_streams(), 0);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::hoeren
