#pragma once

#include <QCoreApplication>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/audio_system.h"
#include "platform/audio_simulated.h"
#include "platform/backend.h"
#include "overlays/pill/pill.h"
#include "platform/sim/desktop.h"
#include "ui/widgets/tray.h"
#include "warten.h"

// A controller whose takes run on the simulated microphone, pumped by the
// test, with the simulated desktop's virtual clock and key state, a tray that
// keeps its notices and texts that name their key and values.
namespace quorvel::start::testing_ende {

class MerkTray final : public controller::Tray {
 public:
  explicit MerkTray(config::Config& cfg) : controller::Tray(nullptr, &cfg) {}
  std::vector<std::pair<std::string, std::string>> ballons;

 protected:
  void zeige_ballon(const QString& titel, const QString& text, const QIcon&, int) override {
    ballons.emplace_back(titel.toStdString(), text.toStdString());
  }
};

// "key" or "key name=value ...": the tests see which text was asked for.
inline std::string text_von(const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
  std::string text = key;
  for (const auto& [name, wert] : werte) text += " " + name + "=" + wert;
  return text;
}

inline platform::audio::SimQuelle nullen() {
  platform::audio::SimQuelle q;
  q.art = platform::audio::SimQuelle::Art::Nullen;
  return q;
}
inline platform::audio::SimQuelle ton(double amplitude) {
  platform::audio::SimQuelle q;
  q.amplitude = amplitude;
  return q;
}

// Recorded speech, which the voice detector hears as voice where it is
// shipped and the level rule where it is not.
inline platform::audio::SimQuelle sprache() {
  return platform::audio::SimQuelle::aus_wav(std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "bench30.wav");
}

class EndeFixture : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    mme = sim->host_api_hinzu("MME");
    audio::setze_audio_system(sim);
    auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
    ui.t = text_von;
    ui.hat = [](const std::string&) { return true; };
    b.tray = [this](config::Config& cfg) {
      auto t = std::make_unique<MerkTray>(cfg);
      tray = t.get();
      return t;
    };
  }
  void TearDown() override {
    c.reset();
    audio::setze_audio_system(nullptr, "kein Audio im Test");
    ControllerFixture::TearDown();
  }

  void starten(std::unique_ptr<config::Config> cfg = std::make_unique<config::Config>()) {
    c = bauen(std::move(cfg));
    c->diktat_waechter_setzen(false);
    c->mark_ui_ready();
  }

  using Anpassung = std::function<void(platform::audio::SimGeraet&, audio::RecorderUmgebung&)>;
  // A running take on a new device hearing `quelle`, made the current one;
  // `anpassen` may change the device and the recorder's surroundings first.
  std::shared_ptr<audio::AudioRecorder> aufnehmen(platform::audio::SimQuelle quelle, const std::string& name = "Mikro",
                                                  const Anpassung& anpassen = {}) {
    platform::audio::SimGeraet g;
    g.info = {name, mme, 1, 48000.0};
    g.quelle = std::move(quelle);
    audio::RecorderUmgebung umgebung;
    umgebung.uhr = [this] { return desktop->clock().seconds(); };
    if (anpassen) anpassen(g, umgebung);
    const int nummer = sim->geraet_hinzu(g);
    auto rec = std::make_shared<audio::AudioRecorder>(nummer, name, umgebung);
    rec->start();
    c->set_recorder(rec);
    return rec;
  }
  // `sekunden` of audio in blocks of 10 ms, on the take's clock.
  void sprechen(double sekunden) {
    for (int i = 0; i < static_cast<int>(sekunden * 100 + 0.5); ++i) {
      sim->liefern(1);
      desktop->clock().advance(std::chrono::milliseconds(10));
    }
  }
  std::shared_ptr<diktat_codes::Flugschreiber> flug() const { return c->diktatlauf()->flugschreiber; }
  // The end state the worker set, once it set one.
  std::string ende_abwarten() {
    EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !c->lage().busy.load(); }));
    return flug()->code().value_or("");
  }
  // Whether the dictation run started once for the current take, after it ended.
  bool lauf_gestartet() {
    ende_abwarten();
    return ::quorvel::testing::vorkommen(flug()->bericht(), "erkennung_start ") == 1;
  }
  std::string hinweis() {
    QCoreApplication::processEvents();
    return c->pill().fehler_text();
  }

  std::shared_ptr<platform::sim::Desktop> desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desktop};
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sim =
      std::make_shared<platform::audio::SimulatedAudioSystem>();
  int mme = -1;
  std::unique_ptr<controller::Controller> c;
  MerkTray* tray = nullptr;
};

}  // namespace quorvel::start::testing_ende
