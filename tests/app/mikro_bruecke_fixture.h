#pragma once

#include <memory>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/geraeteliste.h"
#include "platform/audio_simulated.h"

// A main bridge over a simulated audio system with two microphones on one
// host API: "Headset" (a sine, the default) and "Webcam" (silence unless a
// test says otherwise); the device list is read from that system, and every
// process-wide audio setting is put back after the test.
namespace quorvel::start::testing_mikro {

class MikroBrueckeTest : public testing::StartTest {
 protected:
  using Art = platform::audio::SimQuelle::Art;

  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
    audio::setze_audio_system(sys);
    const int api = sys->host_api_hinzu("MME");
    headset = geraet(api, "Headset", Art::Sinus);
    webcam = geraet(api, "Webcam", webcam_art);
    sys->setze_standard(headset);
    audio_pruefung::setze_schwellen_quelle([] { return 0.1; });
    audio::setze_geraete_leser({});
    audio::geraete_zwischenspeicher_leeren();
    vor_bruecke();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(&cfg);
  }
  void TearDown() override {
    b.reset();
    audio::geraete_leser_abwarten();
    audio::geraete_zwischenspeicher_leeren();
    audio_pruefung::setze_schwellen_quelle({});
    audio::setze_audio_system(nullptr, "kein Audio im Test");
    StartTest::TearDown();
  }
  // What a suite needs in place before the bridge is made.
  virtual void vor_bruecke() {}
  int geraet(int api, const std::string& name, Art art) {
    platform::audio::SimGeraet g;
    g.info = {name, api, 1, 48000.0};
    g.quelle.art = art;
    return sys->geraet_hinzu(g);
  }

  Art webcam_art = Art::Nullen;
  config::Config cfg;
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys;
  int headset = 0;
  int webcam = 0;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

}  // namespace quorvel::start::testing_mikro
