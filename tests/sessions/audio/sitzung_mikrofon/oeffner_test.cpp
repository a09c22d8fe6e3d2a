#include "sessions/audio/sitzung_mikrofon/oeffner.h"

#include <gtest/gtest.h>

#include "../../../dictation/audio/sim_fixture.h"
#include "dictation/audio/eingabegeraet.h"

namespace quorvel::sitzung_mikrofon {
namespace {

using audio::testing::SimAudio;

Rueckruf nichts() {
  return [](std::span<const float>, int, double, unsigned) {};
}

TEST(MikrofonOeffner, AcceptsOnlyTheExpectedDeviceUnderItsComparableName) {
  struct Fall {
    const char* name;
    std::string erwartet;
    std::string geraet;
    bool anderes_geoeffnet;  // the driver opens a second device instead
    bool geht;
  };
  const std::vector<Fall> faelle = {
      {"no expectation takes any device", "", "Webcam", false, true},
      {"same name up to case and white space", "  headset   MIC ", "Headset Mic", false, true},
      {"the driver's other device is refused", "Headset Mic", "Headset Mic", true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    SimAudio sim;
    const int api = sim.sys->host_api_hinzu("MME");
    const int gewaehlt = sim.geraet(api, f.geraet);
    const int fremd = sim.geraet(api, "Webcam");
    if (f.anderes_geoeffnet) sim.sys->geraet(gewaehlt).oeffnet_stattdessen = fremd;
    auto oeffne = echter_oeffner(gewaehlt, f.erwartet);
    if (f.geht) {
      auto g = oeffne(nichts());
      ASSERT_TRUE(g.strom);
      EXPECT_EQ(g.name, f.geraet);
      EXPECT_EQ(g.strom->samplerate(), 48000.0);
      g.strom->close();
    } else {
      EXPECT_THROW(oeffne(nichts()), audio::FalschesGeraet);
      EXPECT_EQ(sim.sys->offene_streams(), 0);  // the wrong stream is closed at once
    }
  }
}

TEST(MikrofonOeffner, ADeviceWithoutADefaultRateIsOpenedAt16kHz) {
  SimAudio sim;
  const int api = sim.sys->host_api_hinzu("MME");
  const int g = sim.geraet(api, "Mikro", 1, 0.0);
  auto strom = echter_oeffner(g)(nichts());
  ASSERT_EQ(sim.sys->oeffnungen().size(), 1u);
  EXPECT_EQ(sim.sys->oeffnungen()[0].sample_rate, 16000.0);
  strom.strom->close();
}

TEST(MikrofonOeffner, HandsOnEveryBlockWithItsChannelsAndStatusFlags) {
  SimAudio sim;
  const int api = sim.sys->host_api_hinzu("MME");
  platform::audio::SimGeraet d;
  d.info = {"Mikro", api, 2, 16000.0};
  d.liefer_kanaele = 2;
  d.overflow_bloecke = {1};
  const int g = sim.sys->geraet_hinzu(d);
  int bloecke = 0, mit_status = 0;
  auto o = echter_oeffner(g)([&](std::span<const float> x, int kanaele, double adc, unsigned status) {
    ++bloecke;
    mit_status += status != 0;
    EXPECT_EQ(x.size() % static_cast<std::size_t>(kanaele), 0u);
    EXPECT_EQ(adc, 0.0);
  });
  o.strom->start();
  sim.sys->liefern(3);
  o.strom->stop();
  o.strom->close();
  EXPECT_EQ(bloecke, 3);
  EXPECT_EQ(mit_status, 1);
}

TEST(MikrofonOeffner, WithoutAnAudioLibraryTheOpeningSaysSo) {
  audio::setze_audio_system(nullptr, "nicht geladen");
  try {
    echter_oeffner(std::nullopt)(nichts());
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nicht verfuegbar"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvel::sitzung_mikrofon
