#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "core/config_abgeleitet.h"
#include "core/paths.h"
#include "models/asr_integrity.h"
#include "models/asr_policy.h"
#include "models/engine_provision/gepinnt.h"
#include "models/model_manager.h"
#include "models/model_manager/intern.h"
#include "models/models_catalog.h"
#include "models/optimizer.h"

// The controller with engines that record what is done with them, the data
// root in the test's folders and model files made ready by receipt.
namespace quorvel::start::testing_ctl {

using Json = nlohmann::ordered_json;

struct Ereignisse {
  std::mutex m;
  std::vector<std::string> liste;
  void add(std::string e) {
    std::lock_guard lock(m);
    liste.push_back(std::move(e));
  }
  std::vector<std::string> alle() {
    std::lock_guard lock(m);
    return liste;
  }
};

class ProbeEngine final : public recogniser::Recogniser {
 public:
  ProbeEngine(int nummer, Ereignisse& ereignisse) : nummer_(nummer), ereignisse_(ereignisse) {}
  std::string kind() const override { return "ProbeEngine"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {
    ereignisse_.add("load " + std::to_string(nummer_));
    if (beim_laden) beim_laden();
  }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const recogniser::Aufruf& aufruf) override {
    ereignisse_.add("probe " + std::to_string(nummer_) + " " + std::to_string(audio.size()) + " " +
                    aufruf.language.value_or("-") + " " + std::to_string(aufruf.beam_size.value_or(0)));
    return {antwort, std::nullopt};
  }
  void stop() override { ereignisse_.add("stop " + std::to_string(nummer_)); }

  int nummer() const { return nummer_; }
  std::string antwort = "Hallo Welt";
  std::function<void()> beim_laden;

 private:
  int nummer_;
  Ereignisse& ereignisse_;
};

class UpgradeFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ::quorvel::testing::katalog_laden();
    paths::set_frozen_for_tests(true);  // the data root in this test's folders
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    optimizer::set_bench_wav_for_tests(assets / "bench30.wav");
    config::config_path_neu_bestimmen();
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<ProbeEngine>(gebaut++, ereignisse);
      if (neue_engine) neue_engine(*e);
      return e;
    };
    // Loads only where a test asks.
    b.verwaltung.preload_model = [](controller::Controller&) {};
    b.verwaltung.engine_identity = [](const config::Quelle& c) {
      return c.get("backend", "").dump() + c.get("model_size", "").dump() + c.get("asr_profile", "").dump();
    };
  }
  void TearDown() override {
    c.reset();
    optimizer::set_bench_wav_for_tests({});
    engine_provision::set_lock_datei({});
    paths::set_frozen_for_tests(std::nullopt);
    ControllerFixture::TearDown();
  }

  static Json legacy(Json mehr = Json::object()) {
    Json s = {{"asr_profile", "legacy"}, {"backend", "whispercpp"}, {"language", "de"}, {"model", ""},
              {"model_size", ""}};
    s.update(mehr);
    return s;
  }

  void starten(Json daten = legacy()) {
    c = bauen(std::make_unique<config::Config>(daten));
    QObject::connect(c.get(), &controller::Controller::sig_state, [this](const QString& s) { ereignisse.add(s.toStdString()); });
  }

  // The language's GGML file of `profile`, present and proven by a receipt.
  static void ggml_bereit(const std::string& lang, const std::string& profile) {
    const auto& e = models_catalog::get(lang, profile);
    const std::filesystem::path datei = model_manager::ggml_local_path(lang, profile);
    std::filesystem::create_directories(datei.parent_path());
    std::ofstream(datei, std::ios::binary).put('x');
    std::filesystem::resize_file(datei, static_cast<std::uintmax_t>(e.ggml_size));
    ASSERT_TRUE(asr_integrity::record_verified(datei, e.ggml_size, e.ggml_sha256, model_manager::_receipt_root()));
  }

  ProbeEngine& aktuelle() { return dynamic_cast<ProbeEngine&>(*c->engine()); }

  Ereignisse ereignisse;
  int gebaut = 0;
  std::function<void(ProbeEngine&)> neue_engine;
  std::unique_ptr<controller::Controller> c;
};

}  // namespace quorvel::start::testing_ctl
