#include <gtest/gtest.h>

#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraeteliste.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class KennungMitschreiben : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    audio::setze_geraete_leser([] {
      return std::vector<audio::Eingabegeraet>{{3, "Mikrofon (USB A)", 48000, "Windows WASAPI", "Mikrofon (USB A)"},
                                               {4, "Headset (B)", 48000, "Windows WASAPI", "Headset (B)"}};
    });
    audio::geraete_zwischenspeicher_leeren();
    audio::geraete_auffrischen(true);
    audio::geraete_leser_abwarten();
  }
  void TearDown() override {
    audio::setze_geraete_leser({});
    audio::geraete_zwischenspeicher_leeren();
    StartTest::TearDown();
  }
};

TEST_F(KennungMitschreiben, AChoiceGetsTheIdentityOfItsDeviceFromTheCachedList) {
  fenster::Hauptbruecke b;
  struct Fall {
    Json patch;
    Json erwartet;
  };
  const Json kennung4 = *audio_wahl::kennung_von(audio_wahl::als_json(audio::geraete_zwischenspeicher())[1]);
  for (const Fall& f : {
           Fall{{{"input_device", 4}, {"input_device_kennung", nullptr}},
                {{"input_device", 4}, {"input_device_kennung", kennung4}}},
           // The default input has no identity.
           Fall{{{"input_device", nullptr}, {"input_device_kennung", {{"name", "alt"}}}},
                {{"input_device", nullptr}, {"input_device_kennung", nullptr}}},
           // Unplugged meanwhile: the patch stays as it is.
           Fall{{{"input_device", 9}, {"input_device_kennung", nullptr}},
                {{"input_device", 9}, {"input_device_kennung", nullptr}}},
           Fall{{{"fluestermodus", true}}, {{"fluestermodus", true}}},
       }) {
    Json patch = f.patch;
    b._kennung_mitschreiben(patch);
    EXPECT_EQ(patch, f.erwartet) << f.patch.dump();
  }
  EXPECT_EQ(kennung4.value("name", ""), "Headset (B)");
}

}  // namespace
}  // namespace quorvel::start
