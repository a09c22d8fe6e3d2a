#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "controller_fixture.h"
#include "warten.h"

// The controller with its real preload, provisioning and healing, over an
// engine whose load does what the test says and over provisioning answers
// the test gives; nothing is fetched from anywhere.
namespace quorvel::start::testing_ctl {

class Probeengine final : public recogniser::Recogniser {
 public:
  explicit Probeengine(std::function<void()> laden = {}) : laden_(std::move(laden)) {}
  std::string kind() const override { return "Probeengine"; }
  bool loaded() const override { return geladen_; }
  void ensure_loaded() override {
    if (geladen_) return;
    ++ladungen;
    if (laden_) laden_();
    geladen_ = true;
  }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  // Like a real engine, a stopped one loads again at its next use.
  void stop() override {
    ++stopps;
    geladen_ = false;
  }

  std::atomic<int> ladungen{0};
  std::atomic<int> stopps{0};

 private:
  std::function<void()> laden_;
  std::atomic<bool> geladen_{false};
};

// Where the model management would fetch a language's model file from.
inline const std::string MODELL_ADRESSE = "https://modelle.example/";

class EnginesFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // The construction's preload waits until the test listens.
    b.verwaltung.preload_model = [this](controller::Controller& c) {
      if (hoert_zu_) c._preload_model();
    };
    b.verwaltung.build_engine = [this](const config::Quelle& cfg) -> std::unique_ptr<recogniser::Recogniser> {
      ++gebaut;
      return bauen_engine ? bauen_engine(cfg) : std::make_unique<Probeengine>();
    };
    auto& w = b.verwaltung.bereitstellung;
    w.frozen = [this] { return frozen; };
    w.needs_provision = [this](const config::Quelle&, bool, bool) { return laufzeit_fehlt; };
    w.provision_for_config = [this](config::Einstellungen& cfg, const downloader::Progress& p, bool) {
      schritt("laufzeit");
      if (laufzeit_holen) return laufzeit_holen(cfg, p);
      return std::string("/engine/whisper-server");
    };
    w.chosen_variant = [](const config::Quelle&) { return std::string("vulkan"); };
    w.fehlende_funktionen = [this](std::string_view) { return fehlende; };
    w.lader_tauglich = [this] { return tauglich; };
    w.lader_kennung = [this] { return kennung; };
    w.ggml_da = [this](const std::string&, const std::string&) { return modell_da; };
    w.ggml_pfad = [](const std::string& sprache, const std::string&) { return "/modelle/" + sprache + ".bin"; };
    w.ggml_url = [](const std::string& sprache, const std::string&) { return MODELL_ADRESSE + sprache + ".bin"; };
    w.ensure_ggml = [this](const std::string& sprache, const downloader::Progress& p, const std::string&) {
      schritt("modell:" + sprache);
      if (modell_holen) modell_holen(p);
      return "/modelle/geholt-" + sprache + ".bin";
    };
    w.qwen_modelle_da = [this] { return qwen_modelle; };
    w.qwen_runtime_da = [this](const std::string&) { return qwen_laufzeit; };
    w.qwen_runtime_holen = [this](const std::string& variante, const downloader::Progress& p) {
      schritt("qwen-laufzeit:" + variante);
      if (modell_holen) modell_holen(p);
    };
  }
  void TearDown() override {
    if (c) {
      c->preloads_abwarten(60.0);
      c.reset();
    }
    ControllerFixture::TearDown();
  }

  // Builds the controller, records what its signals say and starts its
  // first preload.
  void starten(std::unique_ptr<config::Config> cfg = std::make_unique<config::Config>()) {
    hoert_zu_ = false;
    c = bauen(std::move(cfg));
    const auto merken = [](std::vector<std::string>& in) {
      return [&in](const QString& s) { in.push_back(s.toStdString()); };
    };
    QObject::connect(c.get(), &controller::Controller::sig_state, merken(zustaende));
    QObject::connect(c.get(), &controller::Controller::sig_error, merken(fehler));
    QObject::connect(c.get(), &controller::Controller::sig_preview, merken(vorschau));
    hoert_zu_ = true;
    b.verwaltung.preload_model(*c);
  }
  // Waits for every preload and delivers what the workers queued.
  void fertig() {
    ASSERT_TRUE(c->preloads_abwarten(60.0));
    QCoreApplication::processEvents();
  }
  void nochmal_laden() {
    c->_preload_model();
    fertig();
  }
  Probeengine& probe() { return dynamic_cast<Probeengine&>(*c->engine()); }
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }

  void schritt(const std::string& was) {
    schritte_.mit([&](std::vector<std::string>& v) { v.push_back(was); });
  }
  std::vector<std::string> schritte() const { return schritte_.get(); }

  std::unique_ptr<controller::Controller> c;
  std::vector<std::string> zustaende, fehler, vorschau;
  std::function<std::unique_ptr<recogniser::Recogniser>(const config::Quelle&)> bauen_engine;
  std::atomic<int> gebaut{0};

  // The provisioning's answers.
  bool frozen = true;
  bool laufzeit_fehlt = false;
  std::function<std::string(config::Einstellungen&, const downloader::Progress&)> laufzeit_holen;
  std::vector<std::string> fehlende;
  bool tauglich = true;
  std::string kennung = "lader#treiber";
  bool modell_da = true;
  std::function<void(const downloader::Progress&)> modell_holen;
  bool qwen_modelle = true;
  bool qwen_laufzeit = true;

 private:
  bool hoert_zu_ = false;
  diktat::Gesperrt<std::vector<std::string>> schritte_;
};

}  // namespace quorvel::start::testing_ctl
