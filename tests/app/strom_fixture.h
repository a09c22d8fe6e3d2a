#pragma once

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/diktat/diktatlauf.h"
#include "app/diktat/mitlauf.h"
#include "controller_fixture.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/audio_system.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/feldwache.h"
#include "platform/audio_simulated.h"
#include "warten.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "records/history/history.h"

// A dictation of spoken sentences with pauses between them, and an engine
// that names each sentence it hears by its loudness, so a test can tell
// which audio reached the engine and in what order.
namespace quorvel::start::testing_strom {

inline constexpr int SR = 16000;
inline const std::vector<std::string> WOERTER{"Anker", "Birke", "Chor",   "Dach",   "Esche", "Fluss", "Garten",
                                              "Hafen", "Insel", "Jacke",  "Kanal",  "Linde", "Mole",  "Nebel",
                                              "Ofen",  "Pinsel", "Quelle", "Rabe", "Sattel", "Tanne"};

// Sentence i is a tone of loudness 0.2 + 0.01 i.
inline std::vector<float> saetze(int anzahl, double satz_s = 4.2, double pause_s = 0.8) {
  std::vector<float> ton;
  for (int i = 0; i < anzahl; ++i) {
    const float hoehe = 0.2f + 0.01f * static_cast<float>(i);
    for (int k = 0; k < static_cast<int>(satz_s * SR); ++k) {
      ton.push_back(hoehe * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * k / SR)));
    }
    ton.insert(ton.end(), static_cast<std::size_t>(pause_s * SR), 0.0f);
  }
  return ton;
}

class SatzErkenner final : public recogniser::Recogniser {
 public:
  struct Aufruf {
    std::vector<int> saetze;
  };

  std::string kind() const override { return "SatzErkenner"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  void stop() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> ton,
                                                                const recogniser::Aufruf&) override {
    std::function<void(std::size_t)> dabei;
    Aufruf aufruf{hoere(ton)};
    std::size_t nr = 0;
    {
      std::lock_guard lock(mutex_);
      aufrufe_.push_back(aufruf);
      nr = aufrufe_.size();
      dabei = bei_aufruf;
    }
    if (dabei) dabei(nr);
    if (scheitern_bei == nr) throw std::runtime_error("Erkenner gestolpert");
    std::string text;
    for (const int i : aufruf.saetze) text += (text.empty() ? "" : " ") + WOERTER.at(static_cast<std::size_t>(i)) + ".";
    return {text, "de"};
  }
  std::vector<Aufruf> aufrufe() const {
    std::lock_guard lock(mutex_);
    return aufrufe_;
  }

  // Runs before the answer of call `nr` (counted from 1), on the caller's thread.
  std::function<void(std::size_t nr)> bei_aufruf;
  std::optional<std::size_t> scheitern_bei;

 private:
  static std::vector<int> hoere(std::span<const float> ton) {
    std::vector<int> saetze;
    float spitze = 0.0f;
    std::size_t still = 0;
    for (const float x : ton) {
      if (std::fabs(x) > 0.05f) {
        spitze = std::max(spitze, std::fabs(x));
        still = 0;
      } else if (++still == SR / 10 && spitze > 0.0f) {
        saetze.push_back(static_cast<int>(std::lround((spitze - 0.2f) / 0.01f)));
        spitze = 0.0f;
      }
    }
    if (spitze > 0.0f) saetze.push_back(static_cast<int>(std::lround((spitze - 0.2f) / 0.01f)));
    return saetze;
  }

  mutable std::mutex mutex_;
  std::vector<Aufruf> aufrufe_;
};

// The words of a text, without punctuation and blanks.
inline std::vector<std::string> woerter(const std::string& text) {
  std::vector<std::string> aus;
  std::string wort;
  for (const char z : text + " ") {
    if (std::isalpha(static_cast<unsigned char>(z))) {
      wort += z;
    } else if (!wort.empty()) {
      aus.push_back(wort);
      wort.clear();
    }
  }
  return aus;
}

inline std::vector<std::string> erste_woerter(int anzahl) {
  return {WOERTER.begin(), WOERTER.begin() + anzahl};
}

class StromFixture : public testing_ctl::ControllerFixture {
 protected:
  void TearDown() override {
    audio::setze_audio_system(nullptr, "kein Audio im Test");
    injector::setze_passwortfeld_frage({});
    ControllerFixture::TearDown();
  }
  void SetUp() override {
    ControllerFixture::SetUp();
    // The notices are compared in the program's first language.
    verdrahtung::nachbarn::alle().oberflaeche.init(std::string("de"));
    b.legal_guard = [] { return true; };
    // The program's start installs the password guard.
    injector::setze_passwortfeld_frage(inject_guard::is_password_field_focused);
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<SatzErkenner>();
      erkenner = e.get();
      return e;
    };
    fenster = desk->add_window({.class_name = "Notiz", .takes_text = false});
    feld = desk->add_window({.parent = fenster, .style = platform::ES_MULTILINE});
    desk->user_activates(fenster);
    desk->set_focus_child(fenster, feld);
  }
  std::unique_ptr<controller::Controller> mit(const std::string& weg, const nlohmann::ordered_json& mehr = nlohmann::ordered_json::object()) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("ausgabeweg", weg);
    for (const auto& [k, v] : mehr.items()) cfg->set(k, v);
    return bauen(std::move(cfg));
  }
  static diktat::DiktatTon ton_von(std::vector<float> samples) {
    return std::make_shared<const audio::TakeTon>(audio::TakeTon{std::move(samples), nullptr});
  }

  // A running recording of `ton` on a simulated microphone; its blocks come
  // when the test delivers them.
  std::shared_ptr<audio::AudioRecorder> mikro(controller::Controller& c, const std::vector<float>& ton,
                                              const std::function<void(audio::RecorderUmgebung&)>& anders = {}) {
    platform::audio::SimGeraet g;
    g.info = {"Mikrofon (USB)", audio_sys->host_api_hinzu("Windows WASAPI"), 1, 16000.0};
    g.quelle.art = platform::audio::SimQuelle::Art::Wav;
    g.quelle.wav = ton;
    const int nr = audio_sys->geraet_hinzu(g);
    audio_sys->setze_standard(nr);
    audio::RecorderUmgebung umgebung;
    umgebung.uhr = [this] { return aufnahme_s.load(); };
    // Blocks move when a reader asks; the ring holds the whole take.
    umgebung.abhol_takt_s = 3600.0;
    umgebung.puffer_s = 120.0;
    if (anders) anders(umgebung);
    auto rec = std::make_shared<audio::AudioRecorder>(nr, std::nullopt, umgebung);
    rec->start();
    c.set_recorder(rec);
    return rec;
  }
  // `sekunden` of the recording on the beat of the virtual clock: every
  // beat brings 750 ms of audio, and the next beat comes only once the
  // piece worker it started has ended.
  void takte(controller::Controller& c, double sekunden) {
    for (int i = 0; i < static_cast<int>(sekunden / 0.75); ++i) {
      audio_sys->liefern(25);
      geliefert += 25;
      aufnahme_s = aufnahme_s.load() + 0.75;
      vor(750);
      EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !c.mitlauf_running(); }));
    }
  }
  // The whole recording of `ton` with live pre-recognition.
  std::shared_ptr<audio::AudioRecorder> aufnehmen(controller::Controller& c, const std::vector<float>& ton) {
    auto rec = mikro(c, ton);
    c.set_mitlauf(c._mitlauf_ruesten());
    c.takt("_preview_timer")->start();
    takte(c, static_cast<double>(ton.size()) / SR);
    audio_sys->liefern((ton.size() + 479) / 480 - geliefert);
    return rec;
  }
  // The key release: the recording ends and the live run goes to the run.
  std::pair<diktat::DiktatTon, std::shared_ptr<diktat::Mitlauf>> loslassen(controller::Controller& c, audio::AudioRecorder& rec) {
    c.takt("_preview_timer")->stop();
    c.set_recorder(nullptr);
    auto lauf = c.mitlauf();
    c.set_mitlauf(nullptr);
    return {std::make_shared<const audio::TakeTon>(rec.stop()), lauf};
  }

  std::shared_ptr<platform::audio::SimulatedAudioSystem> audio_sys = [] {
    auto sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
    audio::setze_audio_system(sys);
    return sys;
  }();
  std::atomic<double> aufnahme_s{100.0};
  std::size_t geliefert = 0;
  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  SatzErkenner* erkenner = nullptr;
  platform::Hwnd fenster = 0;
  platform::Hwnd feld = 0;
};

}  // namespace quorvel::start::testing_strom
