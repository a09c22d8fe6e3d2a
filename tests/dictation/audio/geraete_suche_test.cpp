#include "dictation/audio/geraete_suche.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace quorvel::audio {
namespace {

// MME and WASAPI list the same microphones under other indices; MME cuts
// names at 31 characters.
class GeraeteSucheTest : public ::testing::Test {
 protected:
  GeraeteSucheTest() {
    mme = sim.sys->host_api_hinzu("MME");
    wasapi = sim.sys->host_api_hinzu("Windows WASAPI");
    mme_usb = sim.geraet(mme, "Mikrofon (USB Audio Device) Pr");  // cut by MME
    mme_mic = sim.geraet(mme, "Mic In (Mic In)");
    lautsprecher = sim.geraet(mme, "Lautsprecher", 0);
    wasapi_headset = sim.geraet(wasapi, "Headset");
    wasapi_usb = sim.geraet(wasapi, "Mikrofon (USB Audio Device) Pro");
    wasapi_mic = sim.geraet(wasapi, "mic  in");
    wasapi_mic2 = sim.geraet(wasapi, "Mic In");
    sim.sys->setze_standard(mme_mic);
    sim.sys->setze_hostapi_standard(wasapi, wasapi_headset);
  }
  testing::SimAudio sim;
  int mme = 0, wasapi = 0;
  int mme_usb = 0, mme_mic = 0, lautsprecher = 0, wasapi_headset = 0, wasapi_usb = 0,
      wasapi_mic = 0, wasapi_mic2 = 0;
};

TEST_F(GeraeteSucheTest, ListHoldsInputsWithReadableAndFullDisplayNames) {
  const auto liste = list_input_devices();
  ASSERT_EQ(liste.size(), 6u) << "the output-only device is left out";
  EXPECT_EQ(liste[0], (Eingabegeraet{mme_usb, "Mikrofon (USB Audio Device) Pr", 48000, "MME",
                                     "Mikrofon (USB Audio Device) Pro"}));
  EXPECT_EQ(liste[1].name, "Mic In");
  EXPECT_EQ(liste[1].anzeige, "Mic In");
  EXPECT_EQ(liste[2].hostapi, "Windows WASAPI");
}

TEST_F(GeraeteSucheTest, DefaultAndRawNames) {
  EXPECT_EQ(default_input_index(), mme_mic);
  EXPECT_EQ(geraet_name(), "Mic In (Mic In)") << "the raw name, not the readable one";
  EXPECT_EQ(geraet_name(wasapi_usb), "Mikrofon (USB Audio Device) Pro");
  EXPECT_EQ(geraet_name(99), "");
  sim.sys->setze_standard(-1);
  EXPECT_EQ(default_input_index(), std::nullopt);
  EXPECT_EQ(geraet_name(), "");
}

TEST_F(GeraeteSucheTest, WasapiCandidate) {
  // An explicit choice cut by MME finds no twin and never the WASAPI default.
  EXPECT_EQ(wasapi_kandidat(mme_usb, geraet_name(mme_usb)), std::nullopt);
  // Same comparison name: the lower WASAPI index wins.
  EXPECT_EQ(wasapi_kandidat(mme_mic, "Mic In (Mic In)"), wasapi_mic);
  EXPECT_EQ(wasapi_kandidat(wasapi_mic2), wasapi_mic);
  EXPECT_EQ(wasapi_kandidat(wasapi_usb), wasapi_usb);
  // Without expectation: the twin, else the WASAPI default.
  EXPECT_EQ(wasapi_kandidat(mme_mic), wasapi_mic);
  EXPECT_EQ(wasapi_kandidat(mme_usb), wasapi_headset);
  EXPECT_EQ(wasapi_kandidat(std::nullopt), wasapi_headset);
  EXPECT_EQ(wasapi_kandidat(99), std::nullopt);
}

TEST_F(GeraeteSucheTest, WasapiDefaultMustBeAnInput) {
  sim.sys->setze_hostapi_standard(wasapi, lautsprecher);
  EXPECT_EQ(_wasapi_standardgeraet(wasapi), std::nullopt);
  sim.sys->setze_hostapi_standard(wasapi, -1);
  EXPECT_EQ(_wasapi_standardgeraet(wasapi), std::nullopt);
  EXPECT_EQ(wasapi_kandidat(std::nullopt), std::nullopt);
}

TEST(GeraeteSucheOhneWasapiTest, EveryWasapiLookupIsNone) {
  testing::SimAudio sim;
  const int mme = sim.sys->host_api_hinzu("MME");
  const int dev = sim.geraet(mme, "Mic");
  sim.sys->setze_hostapi_standard(mme, dev);
  EXPECT_EQ(_wasapi_hostapi_index(), std::nullopt);
  EXPECT_EQ(_wasapi_geraet("Mic"), std::nullopt);
  EXPECT_EQ(wasapi_kandidat(dev), std::nullopt);
  EXPECT_EQ(wasapi_kandidat(std::nullopt), std::nullopt);
}

TEST(GeraeteSucheOhneAudioTest, EverythingAnswersEmpty) {
  setze_audio_system(nullptr, "keine Bibliothek");
  EXPECT_TRUE(list_input_devices().empty());
  EXPECT_EQ(default_input_index(), std::nullopt);
  EXPECT_EQ(geraet_name(0), "");
  EXPECT_EQ(wasapi_kandidat(std::nullopt), std::nullopt);
}

// The library's start is its search for devices: the refreshed listing that
// chose the system does not search again; every later one does, so devices
// plugged in since are seen.
TEST(GeraeteSucheAuffrischenTest, TheListingThatChoseTheSystemDoesNotSearchAgain) {
  auto sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
  platform::audio::SimGeraet g;
  g.info = {"Eingebaut", sys->host_api_hinzu("ALSA"), 1, 48000.0};
  sys->geraet_hinzu(g);
  int gewaehlt = 0;
  setze_audio_waehler([&](std::string&) {
    ++gewaehlt;
    return sys;
  });
  ASSERT_EQ(list_input_devices_aufgefrischt().size(), 1u);
  EXPECT_EQ(gewaehlt, 1);
  EXPECT_EQ(sys->neu_gelesen(), 0) << "chosen by this listing: searched already";
  g.info.name = "USB-Headset";
  sys->geraet_hinzu(g);
  const auto danach = list_input_devices_aufgefrischt();
  EXPECT_EQ(sys->neu_gelesen(), 1) << "a later listing searches again";
  ASSERT_EQ(danach.size(), 2u);
  EXPECT_EQ(danach[1].name, "USB-Headset");
  EXPECT_EQ(gewaehlt, 1);

  // Chosen by another caller first: the first refreshed listing searches.
  setze_audio_waehler([&](std::string&) { return sys; });
  ASSERT_NE(audio_system(), nullptr);
  (void)list_input_devices_aufgefrischt();
  EXPECT_EQ(sys->neu_gelesen(), 2);

  // No library: nothing to search, an empty list, the reason kept.
  setze_audio_waehler([](std::string& fehler) {
    fehler = "keine Bibliothek";
    return std::shared_ptr<platform::audio::AudioSystem>();
  });
  EXPECT_TRUE(list_input_devices_aufgefrischt().empty());
  EXPECT_EQ(audio_system_fehler(), "keine Bibliothek");
  setze_audio_waehler({});
  setze_audio_system(nullptr, "kein Audio im Test");
}

class FesterStream : public platform::audio::InputStream {
 public:
  explicit FesterStream(std::optional<int> idx) : idx_(idx) {}
  platform::Result<bool> start() override { return {}; }
  platform::Result<bool> stop() override { return {}; }
  platform::Result<bool> close() override { return {}; }
  bool active() const override { return true; }
  double actual_sample_rate() const override { return 0; }
  std::optional<int> device_index() const override { return idx_; }

 private:
  std::optional<int> idx_;
};

TEST_F(GeraeteSucheTest, OpenedDevice) {
  const FesterStream vier(4), minus(-1), nichts(std::nullopt);
  EXPECT_EQ(_geoeffneter_index(&vier, 1), 4);
  EXPECT_EQ(_geoeffneter_index(&minus, 2), 2);
  EXPECT_EQ(_geoeffneter_index(&nichts, std::nullopt), std::nullopt);
  EXPECT_EQ(_geoeffnetes_geraet(&nichts, std::nullopt), "Mic In (Mic In)");
}

TEST(FalschesGeraetTest, MessageQuotesBothNames) {
  const FalschesGeraet e("Headset", std::nullopt);
  EXPECT_EQ(e.bekommen, "");
  EXPECT_STREQ(e.what(), "Aufnahme sollte auf 'Headset' laufen, PortAudio oeffnete aber ''");
  EXPECT_EQ(zitiert("Bob's \"Mic\""), "'Bob\\'s \"Mic\"'");
  EXPECT_EQ(zitiert("Bob's\tMic\x01"), "\"Bob's\\tMic\\x01\"");
  const std::runtime_error& basis = e;
  EXPECT_NE(dynamic_cast<const FalschesGeraet*>(&basis), nullptr);
}

}  // namespace
}  // namespace quorvel::audio
