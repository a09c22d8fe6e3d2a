#pragma once

#include <QCoreApplication>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "ui/widgets/tray.h"
#include "core/json_wert.h"
#include "watch/stromsparen.h"

// The controller with an engine that can be unloaded, a tray whose balloons
// are kept, and a wall clock the test sets.
namespace quorvel::start::testing_neben {

class EntladbarerErkenner final : public recogniser::Recogniser {
 public:
  std::string kind() const override { return "EntladbarerErkenner"; }
  bool loaded() const override { return geladen.load(); }
  void ensure_loaded() override { geladen = true; }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  void stop() override {
    geladen = false;
    ++stops;
  }
  std::atomic<bool> geladen{true};
  std::atomic<int> stops{0};
};

class BallonTray final : public controller::Tray {
 public:
  BallonTray(config::Config& cfg, std::vector<std::pair<std::string, std::string>>& ballons)
      : controller::Tray(nullptr, &cfg), ballons_(ballons) {}

 protected:
  void zeige_ballon(const QString& titel, const QString& text, const QIcon&, int) override {
    ballons_.emplace_back(titel.toStdString(), text.toStdString());
  }

 private:
  std::vector<std::pair<std::string, std::string>>& ballons_;
};

class NebenFixture : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    stromsparen::vergessen();
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<EntladbarerErkenner>();
      erkenner = e.get();
      return e;
    };
    b.verwaltung.preload_model = [this](controller::Controller&) { protokoll.push_back("preload"); };
    b.tray = [this](config::Config& cfg) { return std::make_unique<BallonTray>(cfg, ballons); };
  }
  void TearDown() override {
    c.reset();
    stromsparen::vergessen();
    ControllerFixture::TearDown();
  }
  void starten(std::unique_ptr<config::Config> cfg = std::make_unique<config::Config>()) {
    c = bauen(std::move(cfg));
    c->set_wanduhr([this] { return wand; });
    c->_aktivitaet_jetzt();
    c->nebenfaeden().abwarten(60);
  }
  // The background jobs finish and what they sent arrives.
  void abwarten() {
    c->nebenfaeden().abwarten(60);
    QCoreApplication::processEvents();
  }

  double wand = 1'000'000.0;
  EntladbarerErkenner* erkenner = nullptr;
  std::vector<std::pair<std::string, std::string>> ballons;
  std::unique_ptr<controller::Controller> c;
};

}  // namespace quorvel::start::testing_neben
