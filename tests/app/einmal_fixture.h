#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

// One dictation on the one-shot road: a scripted engine, a target field on
// the simulated desktop, the recording's owner bound as the recording start
// binds it, and the run's state to look at afterwards.
namespace quorvel::start::testing_ctl {

// Answers each recognition through the test's script.
class Skripterkenner final : public recogniser::Recogniser {
 public:
  std::string kind() const override { return "Skripterkenner"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  void stop() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    ++aufrufe;
    return {antwort(), "de"};
  }
  std::string letzter_code() const override { return code; }
  void letzter_code_loeschen() override { code.clear(); }

  std::function<std::string()> antwort = [] { return std::string(); };
  std::string code;
  int aufrufe = 0;
};

// How often `teil` stands in `text` (log lines counted).
inline std::size_t vorkommen(const std::string& text, const std::string& teil) {
  std::size_t n = 0;
  for (auto pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1)) ++n;
  return n;
}

// A voiced take: a tone the speech probe hears as voice throughout.
inline std::shared_ptr<const audio::TakeTon> stimme(double sekunden) {
  auto ton = std::make_shared<audio::TakeTon>();
  const auto n = static_cast<std::size_t>(sekunden * 16000);
  ton->ton.resize(n);
  for (std::size_t i = 0; i < n; ++i) ton->ton[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / 16000.0));
  return ton;
}

class EinmalFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.legal_guard = [] { return true; };
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<Skripterkenner>();
      erkenner = e.get();
      return e;
    };
    b.woerterbuch_laden = [this] { return woerterbuch; };
    fenster = desk->add_window({.pid = 0, .parent = 0, .class_name = "Notiz", .style = 0, .password_char = 0,
                                .visible = true, .iconic = false, .takes_text = false, .pump = platform::sim::Pump::answers,
                                .slow_by = {}, .text = {}});
    feld = desk->add_window({.pid = 0, .parent = fenster, .class_name = "Edit", .style = platform::ES_MULTILINE,
                             .password_char = 0, .visible = true, .iconic = false, .takes_text = true,
                             .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
    desk->user_activates(fenster);
    desk->set_focus_child(fenster, feld);
  }

  std::unique_ptr<controller::Controller> bauen_mit(const std::function<void(config::Config&)>& einstellen = {}) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("ausgabeweg", "tippen");
    if (einstellen) einstellen(*cfg);
    auto c = bauen(std::move(cfg));
    QObject::connect(c.get(), &controller::Controller::sig_state, c.get(), [this](const QString& s) { zustaende.push_back(s.toStdString()); },
                     Qt::DirectConnection);
    QObject::connect(c.get(), &controller::Controller::sig_error, c.get(), [this](const QString& s) { fehler.push_back(s.toStdString()); },
                     Qt::DirectConnection);
    return c;
  }

  // The recording start's binding, then the dictation worker's call.
  std::shared_ptr<diktat::Diktatlauf> diktiere(controller::Controller& c, double sekunden = 3.0) {
    c._aufnahme_besitz_einfrieren();
    c._preview_recording_bind();
    auto lauf = c._diktatlauf_beginnen();
    c._transcribe_and_insert(stimme(sekunden), sekunden, {});
    return lauf;
  }

  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  platform::Hwnd fenster = 0;
  platform::Hwnd feld = 0;
  Skripterkenner* erkenner = nullptr;
  dictionary::Record woerterbuch = dictionary::Record::object();
  std::vector<std::string> zustaende;
  std::vector<std::string> fehler;
};

}  // namespace quorvel::start::testing_ctl
