// One wake phrase to one note through a real microphone stream: PortAudio
// reads the tests' own sound server, whose default input is the monitor of
// its sink, where tone bursts play (a steady tone would soon count as the
// room's noise); the recogniser is a stand-in that hears the wake phrase
// until the recording begins and the note after it.
#include "ci_pflicht.h"
#include "dienst_fixture.h"
#include "notes/sprachnotizen/mikrofon/quelle.h"
#include "notes/sprachnotizen/titelgeber.h"
#include "platform/audio_device.h"
#include "ton_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel::sprachnotizen::dienst {
namespace {

using testing::TonServer;

class Hoerer final : public Erkenner {
 public:
  erkennung::Erkennung transkribieren(std::span<const float>, const std::string&) override {
    ++gefragt;
    return {notiz ? "Neue Notiz: Milch kaufen" : "Hey Quorvel", 0.9};
  }
  bool laeuft() const override { return true; }
  std::atomic<bool> notiz{false};
  std::atomic<int> gefragt{0};
};

class DienstTonServer : public Dienst {};

TEST_F(DienstTonServer, AWakePhraseOnTheRealMicrophoneBecomesANote) {
  std::string warum;
  auto server = TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  {
    auto k = server->programm("/usr/bin/pactl", {"set-default-source", std::string(TonServer::SENKE) + ".monitor"});
    if (!k || !k->wait(std::chrono::seconds(30)) || k->exit_code() != 0) {
      QUORVEL_SKIP_OR_FAIL_IN_CI("the sound server refused its sink's monitor as the input");
    }
  }
  std::atomic<bool> genug{false};
  std::thread spieler([&] {
    while (!genug) {
      if (auto k = server->ton("sprecher", 440.0, 1.5)) k->wait(std::chrono::seconds(30));
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
  });
  struct Ende {
    std::atomic<bool>& genug;
    std::thread& spieler;
    ~Ende() {
      genug = true;
      spieler.join();
    }
  } ende{genug, spieler};
  {
    std::string fehler;
    auto sys = platform::audio::portaudio_system(&fehler);
    ASSERT_TRUE(sys) << fehler;
    sys->geraete_neu_lesen();
    if (!mikrofon::geraete_index(*sys, std::string("pulse"))) {
      QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse input (ALSA's pulse plugin missing)");
    }
  }
  auto hoerer = std::make_shared<Hoerer>();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> zustaende;
  std::vector<std::pair<std::string, std::string>> gehoert;
  std::vector<std::string> gelernt;
  auto o = optionen();
  o.umgebung->quelle = nullptr;
  o.umgebung->haupt = [hoerer] { return hoerer; };
  o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
  o.einstellungen = mit([](Einstellungen& e) {
    e.mikrofon_modus = "Fest";
    e.mikrofon = "pulse";
    e.hoechstdauer_s = 2;
  });
  o.bei_zustand = [&](const std::string& z) {
    if (z == "nimmt_auf") hoerer->notiz = true;
    std::lock_guard l(m);
    zustaende.push_back(z);
    cv.notify_all();
  };
  o.bei_meldung = [&](const std::string& art, const std::string& text) {
    std::lock_guard l(m);
    gehoert.emplace_back(art, text);
    cv.notify_all();
  };
  o.bei_mikrofon_gelernt = [&](const std::string& name) {
    std::lock_guard l(m);
    gelernt.push_back(name);
  };
  auto d = bauen(std::move(o));
  d->zuhoeren(true);
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(2), [&] {
      return std::any_of(gehoert.begin(), gehoert.end(), [](const auto& g) { return g.first == "ok"; });
    })) << (gehoert.empty() ? std::string("no message") : gehoert.back().second) << ", recogniser asked " << hoerer->gefragt
       << " times, state " << (zustaende.empty() ? std::string("none") : zustaende.back());
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return zustaende.back() == "lauscht"; }));
    const auto start = std::find(zustaende.begin(), zustaende.end(), "nimmt_auf");
    ASSERT_NE(start, zustaende.end());
    EXPECT_EQ(std::vector<std::string>(start, zustaende.end()),
              (std::vector<std::string>{"nimmt_auf", "wertet_aus", "lauscht"}));
    EXPECT_EQ(gelernt, (std::vector<std::string>{"pulse"}));
  }
  d->schliessen();
  EXPECT_EQ(ablage->notizen.size(), 1u);
  const fs::path erledigt = d->unverarbeitet() / "erledigt";
  ASSERT_TRUE(fs::is_directory(erledigt));
  EXPECT_EQ(std::distance(fs::directory_iterator(erledigt), fs::directory_iterator()), 1);
  for (const auto& e : fs::directory_iterator(d->unverarbeitet())) {
    EXPECT_FALSE(e.is_regular_file()) << e.path();
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
