#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data_folders.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "models/models_catalog.h"
#include "platform/clock.h"

namespace quorvel::asr_upgrade::testhilfe {

// A service on a legacy device that may be offered the upgrade, on a
// virtual clock, with the controller's operations recorded. Every wait of a
// test is on an event; the real-time bound only keeps a broken test from
// hanging.
class UpgradeTest : public testing::DataFolderTest {
 protected:
  static constexpr double GRENZE_S = 60.0;

  void SetUp() override {
    DataFolderTest::SetUp();
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::laden({assets / "model_pins.json", assets / "catalog.json"});
    uhr = std::make_shared<platform::VirtualClock>();
    hooks.uhr = uhr;
    hooks.provision = [this](const Json& ziel, const downloader::Progress& report) {
      {
        std::unique_lock lock(m);
        ziele.push_back(ziel);
        cv.notify_all();
        cv.wait(lock, [&] { return !laden_halten; });
      }
      if (beim_laden) beim_laden(report);
    };
    hooks.activate = [this](const Patch& patch) {
      {
        std::lock_guard lock(m);
        aktiviert.push_back(patch);
      }
      if (beim_schalten) beim_schalten(patch);
    };
    hooks.is_busy = [this] {
      std::lock_guard lock(m);
      ++busy_fragen;
      return busy_bis > uhr->now();
    };
    hooks.save = [this](const Json& werte) {
      {
        std::lock_guard lock(m);
        gespeichert.push_back(werte);
      }
      if (beim_speichern) beim_speichern(werte);
    };
    hooks.model_plan = [this](model_manager::Lang, std::string_view, std::string_view) {
      std::lock_guard lock(m);
      ++modell_plaene;
      if (plan_fehler) throw std::invalid_argument("kein Plan");
      return model_manager::Plan{.files = {}, .total = 1000, .remaining = 100, .disk = 200};
    };
    hooks.runtime_plan = [this](const std::string& variante) {
      std::lock_guard lock(m);
      laufzeit_varianten.push_back(variante);
      return Json{{"remaining", 10}, {"disk", 20}};
    };
  }

  void TearDown() override {
    svc.reset();
    asr_policy::_set_neues_pelko_for_tests(false);
    DataFolderTest::TearDown();
  }

  static Json legacy(Json mehr = Json::object()) {
    Json s = {{"asr_profile", "legacy"}, {"backend", "whispercpp"}, {"language", "de"}, {"engine_variant", "cuda"}};
    s.update(mehr);
    return s;
  }

  void bauen(Json daten = legacy()) {
    svc.reset();
    cfg = std::make_unique<config::Config>(daten);
    svc = std::make_unique<UpgradeService>(*cfg, hooks);
    svc->set_changed([this](const Status& s) {
      {
        std::lock_guard lock(m);
        zustaende.push_back(s.state);
        letzte = s;
      }
      cv.notify_all();
      if (bei_meldung) bei_meldung(s);
    });
  }

  // Waits for the n-th publication of `state` counted from the start.
  bool erreicht(const std::string& state, int n = 1) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::duration<double>(GRENZE_S), [&] {
      return std::count(zustaende.begin(), zustaende.end(), state) >= n;
    });
  }

  // The worker has ended (the service's own wait).
  void fertig() { ASSERT_TRUE(svc->warten(GRENZE_S)); }

  // Lets a provision held by `laden_halten` go on.
  void loslassen() {
    {
      std::lock_guard lock(m);
      laden_halten = false;
    }
    cv.notify_all();
  }
  bool geladen(std::size_t n = 1) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::duration<double>(GRENZE_S), [&] { return ziele.size() >= n; });
  }

  std::vector<std::string> states() {
    std::lock_guard lock(m);
    return zustaende;
  }
  // The states with repeats of the same state in a row folded into one.
  std::vector<std::string> wechsel() {
    std::vector<std::string> aus;
    for (const std::string& s : states()) {
      if (aus.empty() || aus.back() != s) aus.push_back(s);
    }
    return aus;
  }

  std::string log() {
    std::string text;
    file_ops::read(config::appdata_dir() / "quorvel.log", text);
    return text;
  }
  // How often `text` occurs in the log.
  std::size_t zeilen(std::string_view text) {
    const std::string l = log();
    std::size_t n = 0;
    for (auto pos = l.find(text); pos != std::string::npos; pos = l.find(text, pos + 1)) ++n;
    return n;
  }

  std::shared_ptr<platform::VirtualClock> uhr;
  Hooks hooks;
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<UpgradeService> svc;

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> zustaende;
  Status letzte;
  std::vector<Json> ziele;
  std::vector<Patch> aktiviert;
  std::vector<Json> gespeichert;
  int busy_fragen = 0;
  int modell_plaene = 0;
  bool plan_fehler = false;
  bool laden_halten = false;
  std::vector<std::string> laufzeit_varianten;
  platform::Micros busy_bis{0};
  std::function<void(const downloader::Progress&)> beim_laden;
  std::function<void(const Patch&)> beim_schalten;
  std::function<void(const Json&)> beim_speichern;
  std::function<void(const Status&)> bei_meldung;
};

}  // namespace quorvel::asr_upgrade::testhilfe
