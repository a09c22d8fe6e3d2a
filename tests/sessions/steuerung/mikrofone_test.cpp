#include "sessions/steuerung/mikrofone.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
