#include "notes/sprachnotizen/mikrofon/quelle.h"

#include "platform/audio_simulated.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

using platform::audio::SimGeraet;
using platform::audio::SimulatedAudioSystem;

struct Aufbau {
  std::shared_ptr<SimulatedAudioSystem> sys = std::make_shared<SimulatedAudioSystem>();
  int api = sys->host_api_hinzu("Windows WASAPI");
  int hinzu(const std::string& name, double rate) {
    SimGeraet g;
    g.info = {name, api, 1, rate};
    g.block_frames = static_cast<std::size_t>(rate * 0.02);
    return sys->geraet_hinzu(g);
  }
  std::vector<hoeren::Audio> bloecke;
  std::vector<std::string> enden;
  std::function<void(hoeren::Audio)> bei_block() {
    return [this](hoeren::Audio a) { bloecke.push_back(std::move(a)); };
  }
  std::function<void(const std::string&)> bei_ende() {
    return [this](const std::string& g) { enden.push_back(g); };
  }
};

TEST(NotizMikrofonQuelle, FallsBackToTheOwnRateResampled) {
  Aufbau a;
  const int usb = a.hinzu("USB-Mikrofon", 44100);
  a.sys->geraet(usb).oeffnen_scheitert_bei = {16000};
  MikrofonQuelle q(a.sys, std::string("USB-Mikrofon"), [&](std::optional<int>, const std::optional<std::string>&) {
    return std::optional(usb);  // the twin is the device itself: tried twice at 16 kHz
  });
  EXPECT_EQ(q.name(), "USB-Mikrofon");
  q.starten(a.bei_block(), a.bei_ende());
  EXPECT_TRUE(q.offen());
  const auto versuche = a.sys->oeffnungen();
  ASSERT_EQ(versuche.size(), 3u);
  EXPECT_EQ(versuche[0].sample_rate, 16000);
  EXPECT_EQ(versuche[1].sample_rate, 16000);
  EXPECT_EQ(versuche[2].sample_rate, 44100);
  EXPECT_EQ(versuche[2].frames_per_buffer, 882u);
  a.sys->liefern(3);
  ASSERT_EQ(a.bloecke.size(), 3u);
  for (const auto& b : a.bloecke) EXPECT_EQ(b.size(), 320u);
  q.stoppen();
  EXPECT_FALSE(q.offen());
  EXPECT_EQ(a.sys->offene_streams(), 0);
  q.stoppen();  // closed already: nothing happens
}

TEST(NotizMikrofonQuelle, NamesTheDeviceOpenedAndReportsOnlyItsOwnEnd) {
  Aufbau a;
  a.hinzu("Headset", 16000);
  const int zweites = a.hinzu("Tischmikrofon", 16000);
  a.sys->setze_standard(zweites);
  MikrofonQuelle q(a.sys);
  EXPECT_EQ(q.name(), "Standardmikrofon");
  q.starten(a.bei_block(), a.bei_ende());
  EXPECT_EQ(q.name(), "Tischmikrofon");
  EXPECT_EQ(a.sys->oeffnungen().size(), 1u);  // 16 kHz is its own rate: no third way
  q.starten(a.bei_block(), a.bei_ende());     // held: nothing happens
  EXPECT_EQ(a.sys->oeffnungen().size(), 1u);
  // Unplugged: reported once; the stream stays held until stoppen.
  a.sys->geraet(zweites).weg_nach_bloecken = 2;
  a.sys->liefern(5);
  EXPECT_EQ(a.enden, std::vector<std::string>{"Mikrofon getrennt"});
  EXPECT_TRUE(q.offen());
  EXPECT_ANY_THROW(q.stoppen());  // the lost device refuses the stop; the stream is closed all the same
  EXPECT_FALSE(q.offen());
  EXPECT_EQ(a.sys->offene_streams(), 0);
}

TEST(NotizMikrofonQuelle, NoWayOpens) {
  Aufbau a;
  const int d = a.hinzu("Kaputt", 48000);
  a.sys->geraet(d).oeffnen_scheitert = std::string("Gerät belegt");
  MikrofonQuelle q(a.sys, d);
  EXPECT_EQ(q.name(), std::to_string(d));
  try {
    q.starten(a.bei_block(), a.bei_ende());
    FAIL();
  } catch (const std::system_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Kein Mikrofon lässt sich öffnen (Gerät belegt)")) << e.what();
  }
  EXPECT_FALSE(q.offen());
  EXPECT_EQ(geraete_index(*a.sys, std::string("Kaputt")), d);
  EXPECT_EQ(geraete_index(*a.sys, std::string("kaputt")), std::nullopt);
}

TEST(NotizMikrofonQuelle, ABlockReceiverThatThrowsLosesOnlyThatBlock) {
  Aufbau a;
  a.sys->setze_standard(a.hinzu("Headset", 16000));
  MikrofonQuelle q(a.sys);
  int n = 0;
  q.starten([&](hoeren::Audio) {
    if (++n == 1) throw std::runtime_error("voll");
  }, {});
  a.sys->liefern(3);
  EXPECT_EQ(n, 3);
  q.stoppen();
}

}  // namespace
}  // namespace quorvel::sprachnotizen::mikrofon
