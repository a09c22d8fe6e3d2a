#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

#include "app/controller/controller.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/clock.h"

// The controller built from the program's collaborators, with a silent
// engine, shortcuts without an input facility, the virtual clock as its
// timer service and the crash module's run marker recorded.
namespace quorvel::start::testing_ctl {

class StillerErkenner final : public recogniser::Recogniser {
 public:
  explicit StillerErkenner(bool geladen = true) : geladen_(geladen) {}
  std::string kind() const override { return "StillerErkenner"; }
  bool loaded() const override { return geladen_; }
  void ensure_loaded() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  void stop() override {}

 private:
  bool geladen_;
};

struct Fehlschlag : std::runtime_error {
  Fehlschlag() : std::runtime_error("kaputt") {}
};

class ControllerFixture : public ::quorvel::testing::StartTest {
 protected:
  void SetUp() override {
    ::quorvel::testing::StartTest::SetUp();
    // The engine identity reads the model catalogue, as in the program.
    ::quorvel::testing::katalog_laden();
    b = controller::programm_bausteine();
    b.zeitgeber = [this](QObject&) { return verdrahtung::uhr_zeitgeber(uhr); };
    b.verwaltung.build_engine = [](const config::Quelle&) { return std::make_unique<StillerErkenner>(); };
    // The silent engine needs no files; the real preload would fetch them.
    b.verwaltung.preload_model = [](controller::Controller&) {};
    // The real warm-keeping asks this machine's graphics inventory.
    b.verwaltung.warmhalten_starten = [](config::Config&) {};
    b.verwaltung.warmhalten_beenden = [] {};
    b.hotkeys = [](const std::string& ptt, const std::string& toggle) {
      return std::make_unique<hotkeys::GlobalHotkeys>(ptt, toggle, hotkeys::Umgebung{});
    };
    b.absturz.lauf_beginnen = [this](const std::filesystem::path&, const std::string&) { protokoll.push_back("beginnen"); };
    b.absturz.lauf_lebenszeichen = [this](const std::filesystem::path&) { protokoll.push_back("lebenszeichen"); };
    b.absturz.lauf_beenden = [this](const std::filesystem::path&) { protokoll.push_back("beenden"); };
    // The journal is the process's; a quit in one test must not close it for the next.
    b.journal_abschliessen = [this] { protokoll.push_back("journal"); };
    b.verwaltung.reoptimize_after_hw_change = [this](controller::Controller&) { protokoll.push_back("reoptimize"); };
    b.verwaltung.sync_account_settings = [this](controller::Controller&) { protokoll.push_back("sync"); };
  }
  std::unique_ptr<controller::Controller> bauen(std::unique_ptr<config::Config> cfg = std::make_unique<config::Config>()) {
    return std::make_unique<controller::Controller>(::quorvel::testing::widget_app(), std::move(cfg), b);
  }
  static std::string log() { return ::quorvel::testing::datei_lesen(config::appdata_dir() / "quorvel.log"); }
  void vor(int ms) { uhr->advance(std::chrono::milliseconds(ms)); }
  std::size_t zahl(const std::string& was) const { return std::count(protokoll.begin(), protokoll.end(), was); }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  controller::Bausteine b;
  std::vector<std::string> protokoll;
};

}  // namespace quorvel::start::testing_ctl
