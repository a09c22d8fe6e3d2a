#include "sessions/steuerung/mikrofone.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

audio::Eingabegeraet g(int index, const char* name, const char* hostapi, const char* anzeige = "") {
  audio::Eingabegeraet e;
  e.index = index;
  e.name = name;
  e.hostapi = hostapi;
  e.anzeige = anzeige;
  return e;
}

TEST(SitzungMikrofone, OneGroupPerDeviceWithTheWasapiEntryStandingForIt) {
  const std::vector<audio::Eingabegeraet> geraete{
      g(0, "Microsoft Sound Mapper - Input", "MME"),
      g(1, "Mikrofon (USB Audio Device", "MME", "Mikrofon (USB Audio Device)"),
      g(2, "Headset (Bluetooth)", "MME"),
      g(3, "Primärer Soundaufnahmetreiber", "Windows DirectSound"),
      g(4, "Mikrofon (USB Audio Device)", "Windows DirectSound"),
      g(5, "Mikrofon (USB Audio Device)", "Windows WASAPI"),
      g(6, "Headset (Bluetooth)", "Windows WDM-KS"),
      g(7, "  MIKROFON  (usb audio device) ", "Windows WASAPI"),
      g(8, "   ", "MME"),
      g(9, "Kamera Microsoft Sound", "MME"),
  };
  const auto gruppen = mikro_gruppen(geraete);
  ASSERT_EQ(gruppen.size(), 3u);
  EXPECT_EQ(gruppen[0].anzeige, "Mikrofon (USB Audio Device)");
  EXPECT_EQ(gruppen[0].index, 5);  // the first WASAPI entry, at the place of the first entry
  EXPECT_TRUE(gruppen[0].wasapi);
  EXPECT_EQ(gruppen[0].name, "Mikrofon (USB Audio Device)");
  EXPECT_EQ(gruppen[1].anzeige, "Headset (Bluetooth)");
  EXPECT_EQ(gruppen[1].index, 2);
  EXPECT_FALSE(gruppen[1].wasapi);
  EXPECT_EQ(gruppen[2].anzeige, "Kamera Microsoft Sound");

  EXPECT_EQ(mikro_von(" mikrofon (usb   AUDIO device) ", gruppen)->index, 5);
  EXPECT_FALSE(mikro_von("Webcam", gruppen));
  EXPECT_FALSE(mikro_von("", gruppen));
  EXPECT_TRUE(mikro_gruppen({}).empty());
}

// Without a microphone of its own a session opens the dictation's: the
// stored choice found among the devices there are now, else the system's
// default input with no name expected.
TEST(SitzungMikrofone, TheDictationsMicrophoneResolvedAgainstTheDevicesThereAre) {
  using J = nlohmann::ordered_json;
  const std::vector<audio::Eingabegeraet> da{g(1, "USB Mikro", "MME"), g(4, "USB Mikro", "Windows WASAPI"),
                                             g(2, "Headset", "MME")};
  struct Fall {
    const char* name;
    J einstellungen;
    std::vector<audio::Eingabegeraet> geraete;
    std::optional<int> nummer;
    const char* erwartet;
    const char* gewuenscht;
  };
  const Fall faelle[] = {
      {"nothing chosen", J::object(), da, std::nullopt, "", ""},
      {"a number", {{"input_device", 4}}, da, 4, "USB Mikro", "USB Mikro"},
      {"the device moved", {{"input_device", 7}, {"input_device_kennung", {{"name", "Headset"}, {"hostapi", "MME"}}}},
       da, 2, "Headset", "Headset"},
      {"unplugged", {{"input_device", 9}, {"input_device_kennung", {{"name", "Headset Pro"}, {"nummer", 9}}}}, da,
       std::nullopt, "", "Headset Pro"},
      {"no devices at all", {{"input_device", 4}}, {}, std::nullopt, "", ""},
      {"a number that is no number", {{"input_device", "vier"}}, da, std::nullopt, "", ""},
  };
  for (const auto& f : faelle) {
    const config::ObjektQuelle cfg(f.einstellungen);
    const DiktatMikro m = diktat_mikro(cfg, f.geraete);
    EXPECT_EQ(m.nummer, f.nummer) << f.name;
    EXPECT_EQ(m.name, f.erwartet) << f.name;
    EXPECT_EQ(m.gewuenscht, f.gewuenscht) << f.name;
  }
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
