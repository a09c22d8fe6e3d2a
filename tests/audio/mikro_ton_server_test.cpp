// The microphone page's Windows reader on the real sound server: its
// sources are the inputs Windows would list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/lauscher.h"
#include "audio/mikro_windows.h"
#include "ton_server.h"
#include "ci_pflicht.h"

namespace quorvel::mikro_windows {
namespace {

using testing::TonServer;

Bild lies_auf_faden(const std::string& id = {}) {
  Bild b;
  std::thread([&] { b = lies(id); }).join();
  return b;
}

// PortAudio's device that carries the server's default input.
std::optional<int> pulse_eingang() {
  const auto [geraete, wege] = lauscher::portaudio_liste();
  for (const auto& g : geraete)
    if (g.name == "pulse" && g.max_input_channels > 0) return g.index;
  return std::nullopt;
}

TEST(MikroTonServer, ASourceOfTheServerIsAnInputWithLevelAndMute) {
  std::string warum;
  auto server = TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  // A null sink's monitor is no microphone; a source is.
  EXPECT_TRUE(lies_auf_faden().endpunkte.empty());
  auto laden = server->programm("/usr/bin/pactl", {"load-module", "module-sine-source", "source_name=sinus"});
  ASSERT_TRUE(laden);
  ASSERT_TRUE(laden->wait(std::chrono::seconds(30)));
  Bild b;
  ASSERT_TRUE(testing::ton_bis([&] {
    b = lies_auf_faden("sinus");
    return !b.endpunkte.empty();
  }));
  EXPECT_TRUE(b.lesbar);
  ASSERT_EQ(b.endpunkte.size(), 1u);
  EXPECT_EQ(b.endpunkte[0].id, "sinus");
  EXPECT_FALSE(b.endpunkte[0].name.empty());
  ASSERT_TRUE(b.zustand.pegel.has_value());
  EXPECT_GE(*b.zustand.pegel, 0.0);
  EXPECT_LE(*b.zustand.pegel, 1.0);
  EXPECT_EQ(b.zustand.stumm, false);
  const auto zeilen = lauscher::eingaenge(b.endpunkte, {}, {});
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0].schluessel, "ep:sinus");

  // The server gone: unreadable, no endpoints, nothing raised.
  server->server_toeten();
  const Bild weg = lies_auf_faden();
  EXPECT_TRUE(weg.endpunkte.empty());
}

// PortAudio's ALSA layer reaches only the server's default source; every
// other source is still an input with a device number, and opening it
// measures that source, not the default.
TEST(MikroTonServer, AChosenSourceThatIsNotTheDefaultIsTheOneMeasured) {
  std::string warum;
  auto server = TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  if (!pulse_eingang()) GTEST_SKIP() << "PortAudio lists no pulse device (ALSA's pulse plugin missing)";
  for (const std::vector<std::string>& schritt :
       {std::vector<std::string>{"load-module", "module-sine-source", "source_name=sinus"},
        std::vector<std::string>{"load-module", "module-null-source", "source_name=still"},
        std::vector<std::string>{"set-default-source", "still"}}) {
    auto pactl = server->programm("/usr/bin/pactl", schritt);
    ASSERT_TRUE(pactl);
    ASSERT_TRUE(pactl->wait(std::chrono::seconds(30)));
    ASSERT_EQ(pactl->exit_code(), 0) << schritt.front();
  }
  std::vector<mikro_geraete::Eingang> zeilen;
  ASSERT_TRUE(testing::ton_bis([&] {
    const Bild b = lies_auf_faden();
    const auto [geraete, wege] = lauscher::portaudio_liste();
    zeilen = lauscher::eingaenge(b.endpunkte, geraete, wege);
    return zeilen.size() == 2;
  }));
  const auto* sinus = mikro_geraete::finde(zeilen, "ep:sinus");
  const auto* still = mikro_geraete::finde(zeilen, "ep:still");
  ASSERT_NE(sinus, nullptr);
  ASSERT_NE(still, nullptr);
  EXPECT_FALSE(sinus->standard);
  EXPECT_TRUE(still->standard);
  ASSERT_TRUE(sinus->pa_nummer("auto").has_value()) << "a choice of it would write nothing";
  ASSERT_TRUE(still->pa_nummer("auto").has_value());

  lauscher::Lauscher l;
  l.start(sinus->pa_nummer("auto"));
  ASSERT_TRUE(testing::ton_bis([&] { return l.bild().offen && l.bild().pegel_db > -40.0; }))
      << l.bild().fehler << " " << l.bild().pegel_db;
  l.stop();
  l.start(still->pa_nummer("auto"));
  ASSERT_TRUE(testing::ton_bis([&] { return l.bild().offen && l.bild().sr > 0; })) << l.bild().fehler;
  // The silent source stays silent: the level followed the choice.
  EXPECT_TRUE(testing::ton_bis([&] { return l.bild().pegel_db < -60.0; })) << l.bild().pegel_db;
  l.schliessen();
}

// The server with a sine source as its default input, and PortAudio's
// device that reaches it through ALSA's pulse plugin.
class MikroTonServerQuelle : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    server = TonServer::start(warum);
    QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
    ASSERT_TRUE(server->sinus_als_eingang());
    pulse = pulse_eingang();
    if (!pulse) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse device (ALSA's pulse plugin missing)");
  }

  std::unique_ptr<TonServer> server;
  std::optional<int> pulse;
};

// PortAudio lists the server's source, and the listening worker measures
// the sine.
TEST_F(MikroTonServerQuelle, TheListeningWorkerMeasuresARealSource) {
  lauscher::Lauscher l;
  l.start(pulse);
  ASSERT_TRUE(testing::ton_bis([&] { return l.bild().offen && l.bild().pegel_db > -40.0; }))
      << l.bild().fehler << " " << l.bild().pegel_db;
  EXPECT_GT(l.bild().sr, 0);
  EXPECT_TRUE(l.bild().lesbar);
  l.schliessen();
}

// One whole four-step test on the sine source: every step is started as the
// page's click would, each ends on the samples it received, and the run
// gives a verdict. Taking the source away afterwards leaves the worker
// stoppable.
TEST_F(MikroTonServerQuelle, AFourStepTestRunsToItsVerdictOnARealSource) {
  lauscher::Lauscher l;
  l.start(pulse);
  ASSERT_TRUE(testing::ton_bis([&] { return l.bild().offen && l.bild().sr > 0; })) << l.bild().fehler;
  ASSERT_TRUE(l.probe_starten());
  const auto probe = l.probe();
  ASSERT_NE(probe, nullptr);
  for (int schritt : {mikro_probe::RUHE, mikro_probe::NORMAL, mikro_probe::LEISE, mikro_probe::KONTROLLE}) {
    SCOPED_TRACE(schritt);
    ASSERT_EQ(probe->schritt(), schritt);
    ASSERT_TRUE(l.probe_los());
    ASSERT_TRUE(testing::ton_bis([&] { return probe->schritt() != schritt || probe->fertig(); }))
        << probe->phase() << " " << probe->gehoert_s();
    EXPECT_GE(probe->ton(schritt).size(), static_cast<std::size_t>(mikro_probe::MIN_S * probe->samplerate * 0.9));
  }
  ASSERT_TRUE(probe->fertig());
  const auto ergebnis = probe->ergebnis();
  ASSERT_NE(ergebnis, nullptr);
  EXPECT_NE(std::find(mikro_probe::URTEILE.begin(), mikro_probe::URTEILE.end(), ergebnis->urteil),
            mikro_probe::URTEILE.end())
      << ergebnis->urteil;
  EXPECT_GT(ergebnis->stimme_db, -70.0) << "the sine was heard";
  l.probe_loesen();

  auto weg = server->programm("/usr/bin/pactl", {"unload-module", "module-sine-source"});
  ASSERT_TRUE(weg);
  ASSERT_TRUE(weg->wait(std::chrono::seconds(30)));
  l.stop();
  EXPECT_FALSE(l.laeuft());
  l.schliessen();
}

}  // namespace
}  // namespace quorvel::mikro_windows
