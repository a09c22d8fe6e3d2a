#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "controller_fixture.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/audio_system.h"
#include "platform/audio_simulated.h"
#include "records/rettung/rettung.h"

// The controller on a simulated microphone world: one host API with a USB
// microphone, a headset and a built-in microphone as the Windows default.
// Blocks flow only when a test pumps them; the timers run on the virtual
// clock.
namespace quorvel::start::testing_ctl {

using Json = nlohmann::ordered_json;

class StartFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    const int mme = sys->host_api_hinzu("MME");
    usb = geraet(mme, "Mikrofon (USB)");
    headset = geraet(mme, "Headset");
    eingebaut = geraet(mme, "Eingebaut");
    sys->setze_standard(eingebaut);
    audio::setze_audio_system(sys);
    b.verwaltung.preload_model = [this](controller::Controller&) { protokoll.push_back("preload"); };
  }
  void TearDown() override {
    if (c) {
      if (auto rec = c->recorder()) rec->schliessen();
      c->set_recorder(nullptr);
      c.reset();
    }
    audio::setze_audio_system(nullptr, "kein Audio im Test");
    rettung::set_owner_quelle(nullptr);
    ControllerFixture::TearDown();
  }

  int geraet(int hostapi, const std::string& name) {
    platform::audio::SimGeraet g;
    g.info = {name, hostapi, 1, 48000.0};
    return sys->geraet_hinzu(g);
  }
  // Settings that chose the device `name` at `index`.
  static std::unique_ptr<config::Config> gewaehlt(int index, const std::string& name) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("input_device", index);
    cfg->set("input_device_kennung", Json{{"name", name}, {"hostapi", "MME"}, {"nummer", index}});
    return cfg;
  }
  void bauen_mit(std::unique_ptr<config::Config> cfg) {
    c = bauen(std::move(cfg));
    const auto merken = [](std::vector<std::string>& in) { return [&in](const QString& s) { in.push_back(s.toStdString()); }; };
    QObject::connect(c.get(), &controller::Controller::sig_state, merken(zustaende));
    QObject::connect(c.get(), &controller::Controller::sig_error, merken(fehler));
    QObject::connect(c->window()->backend(), &fenster::Hauptbruecke::mikroGeraetGeprueftChanged,
                     [this] { ++seite_frisch; });
  }
  void starten(std::unique_ptr<config::Config> cfg) {
    bauen_mit(std::move(cfg));
    c->_start_recording();
  }
  std::string banner_quelle() const { return c->window()->backend()->error_banner_quelle().toStdString(); }
  std::size_t listening() const { return std::count(zustaende.begin(), zustaende.end(), "listening"); }
  // The raw backups and archives in the rescue store's running folder.
  static std::vector<std::string> laufend(const std::string& endung) {
    std::vector<std::string> namen;
    for (const auto& e : std::filesystem::directory_iterator(rettung::laufend_ordner())) {
      if (e.path().extension() == endung) namen.push_back(e.path().filename().string());
    }
    return namen;
  }

  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
  int usb = 0, headset = 0, eingebaut = 0;
  std::unique_ptr<controller::Controller> c;
  std::vector<std::string> zustaende, fehler;
  int seite_frisch = 0;
};

}  // namespace quorvel::start::testing_ctl
