#include <gtest/gtest.h>

#include <map>

#include "app/diktat/mikrofon.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/guards/speech_guard/stille.h"
#include "discord/push_mute.h"
#include "start_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

class StartMikrofon : public StartFixture {
 protected:
  diktat::mikrofon::Oeffnen wie(bool discord = false) {
    diktat::mikrofon::Oeffnen w;
    w.fabrik = [](std::optional<int> g) { return std::make_shared<audio::AudioRecorder>(g); };
    w.t = [](const std::string& key) {
      static const std::map<std::string, std::string> texte{{"mikro.lage.rueckfall", "{fehlt} fehlt, {laeuft} hört"},
                                                            {"set.mic.default", "Standardgerät"},
                                                            {"main.mic.fallback", "Standardgerät statt Wahl"}};
      return texte.at(key);
    };
    w.discord_scharf = discord;
    w.seite_frisch = [this] { ++seite_frisch; };
    return w;
  }
};

// Every road away from the chosen device ends on the Windows default with
// one sentence and a running finding that says so.
TEST_F(StartMikrofon, EachRoadToTheFallbackSaysSo) {
  struct Fall {
    const char* name;
    Json nummer, kennung;
    std::function<void(platform::audio::SimulatedAudioSystem&)> welt;
    int geoeffnet;
    std::string hinweis;
    std::string befund_name, befund_erwartet;
    bool fehlt;
  };
  const Json usb_kennung{{"name", "Mikrofon (USB)"}, {"hostapi", "MME"}, {"nummer", usb}};
  const std::vector<Fall> faelle{
      {"as chosen", usb, usb_kennung, {}, usb, "", "Mikrofon (USB)", "Mikrofon (USB)", false},
      {"windows default, no check", nullptr, nullptr, {}, eingebaut, "", "Eingebaut", "", false},
      {"unplugged", 9, Json{{"name", "Studio"}, {"hostapi", "MME"}, {"nummer", 9}}, {}, eingebaut,
       "Studio fehlt, Standardgerät hört", "Eingebaut", "Studio", true},
      {"unplugged without remembered name", 9, nullptr, {}, eingebaut, "Standardgerät statt Wahl", "Eingebaut", "",
       true},
      {"open fails", usb, usb_kennung,
       [this](platform::audio::SimulatedAudioSystem& s) { s.geraet(usb).oeffnen_scheitert = "busy"; }, eingebaut,
       "Mikrofon (USB) fehlt, Standardgerät hört", "Eingebaut", "Mikrofon (USB)", true},
      {"wrong device opened", usb, usb_kennung,
       [this](platform::audio::SimulatedAudioSystem& s) { s.geraet(usb).oeffnet_stattdessen = headset; }, eingebaut,
       "Mikrofon (USB) fehlt, Headset hört", "Eingebaut", "Mikrofon (USB)", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    sys->geraet(usb).oeffnen_scheitert.reset();
    sys->geraet(usb).oeffnet_stattdessen.reset();
    if (f.welt) f.welt(*sys);
    config::Config cfg;
    cfg.set("input_device", f.nummer);
    cfg.set("input_device_kennung", f.kennung);
    seite_frisch = 0;
    const auto offen = diktat::mikrofon::oeffnen(cfg, wie());
    ASSERT_NE(offen.rec, nullptr);
    EXPECT_TRUE(offen.rec->recording);
    EXPECT_EQ(offen.name, sys->geraet(f.geoeffnet).info.name);
    EXPECT_EQ(offen.hinweis, f.hinweis);
    EXPECT_EQ(sys->offene_streams(), 1) << "a wrong stream is closed before the fallback";
    const auto befund = audio_wahl::laufend();
    EXPECT_EQ(befund.name, f.befund_name);
    EXPECT_EQ(befund.erwartet, f.befund_erwartet);
    EXPECT_EQ(befund.fehlt, f.fehlt);
    EXPECT_EQ(seite_frisch, 1);
    EXPECT_EQ(cfg.get("input_device", nullptr), f.nummer) << "no fallback overwrites the choice";
    offen.rec->schliessen();
  }
}

TEST_F(StartMikrofon, AMovedIndexIsSavedBeforeOpening) {
  sys->geraet(headset).oeffnen_scheitert = "busy";
  config::Config cfg;
  cfg.set("input_device", 5);
  cfg.set("input_device_kennung", Json{{"name", "Headset"}, {"hostapi", "MME"}, {"nummer", 5}});
  const auto offen = diktat::mikrofon::oeffnen(cfg, wie());
  EXPECT_EQ(cfg.get("input_device", nullptr), headset) << "corrected even though opening it failed";
  EXPECT_EQ(config::Config::load()->get("input_device", nullptr), headset) << "and saved";
  EXPECT_EQ(offen.name, "Eingebaut");
  offen.rec->schliessen();
}

TEST_F(StartMikrofon, NoOtherDeviceWhileTheMuteKeyIsHeldAndNoSilentEndWhenTheDefaultFails) {
  config::Config cfg;
  cfg.set("input_device", 9);
  cfg.set("input_device_kennung", Json{{"name", "Studio"}, {"hostapi", "MME"}, {"nummer", 9}});
  try {
    diktat::mikrofon::oeffnen(cfg, wie(true));
    FAIL() << "the fallback was taken";
  } catch (const discord_pushmute::PushMuteError& e) {
    EXPECT_STREQ(e.what(), "discord.setup.error.mic");
  }
  EXPECT_TRUE(sys->oeffnungen().empty());

  sys->geraet(eingebaut).oeffnen_scheitert = "kaputt";
  EXPECT_ANY_THROW(diktat::mikrofon::oeffnen(cfg, wie()));
  EXPECT_EQ(sys->offene_streams(), 0);
}

TEST_F(StartMikrofon, AnUncalibratedDeviceGetsTheStandardThreshold) {
  speech_guard::setze_stille_schwelle(std::optional<double>(0.2));
  diktat::mikrofon::stille_schwelle_setzen(config::Config(), "Mikrofon (USB)");
  EXPECT_EQ(speech_guard::stille_schwelle(), speech_guard::STILLE_SAMPLE_SPITZE)
      << "never the previous device's value";
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
