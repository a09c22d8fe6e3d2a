#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "controller_fixture.h"
#include "overlays/pill/pill.h"
#include "ui/widgets/tray.h"
#include "update/aktualisierer.h"

// A controller whose pill, tray and updater are recorded: every balloon,
// every error card and hint, and every step of the update feed client.
namespace quorvel::start::testing_meld {

using Ballons = std::vector<std::pair<std::string, std::string>>;

class AufgezeichneterTray final : public controller::Tray {
 public:
  AufgezeichneterTray(config::Config& cfg, Ballons& ballons) : controller::Tray(nullptr, &cfg), ballons_(ballons) {}

 protected:
  void zeige_ballon(const QString& titel, const QString& text, const QIcon&, int) override {
    ballons_.emplace_back(titel.toStdString(), text.toStdString());
  }

 private:
  Ballons& ballons_;
};

struct Karte {
  std::string text;
  std::string code;  // empty for a hint
  bool wiederholbar = false;
  std::optional<double> sekunden;
  bool operator==(const Karte&) const = default;
};

class AufgezeichnetePille final : public ui::pill::Pill {
 public:
  explicit AufgezeichnetePille(std::vector<Karte>& karten) : karten_(karten) {}
  bool scheitern = false;
  void zeige_fehler(const std::string& text, const std::string& code, bool wiederholbar,
                    std::optional<double> sekunden) override {
    if (scheitern) throw std::runtime_error("Karte kaputt");
    karten_.push_back({text, code, wiederholbar, sekunden});
  }
  void zeige_hinweis(const std::string& text, std::optional<double> sekunden) override {
    if (scheitern) throw std::runtime_error("Karte kaputt");
    karten_.push_back({text, "", false, sekunden});
  }

 private:
  std::vector<Karte>& karten_;
};

class FakeUpdater final : public update::Aktualisierer {
 public:
  std::string version = "9.9.9";
  bool bietet = true;
  bool geladen = false;
  bool paket = true;
  bool uebernimmt = true;
  std::vector<std::string> schritte;
  std::function<void(const std::string&)> fehler_weg;

  std::string available_version() const override { return version; }
  bool pending() const override { return bietet; }
  bool downloaded() const override { return geladen; }
  bool paket_bereit() override { return paket; }
  void download_quiet() override { schritte.push_back("laden"); }
  bool apply_quiet_and_restart() override {
    schritte.push_back("still");
    return uebernimmt;
  }
  bool apply_and_restart(std::function<void(const std::string&)> on_error) override {
    schritte.push_back("einspielen");
    fehler_weg = std::move(on_error);
    return true;
  }
};

class MeldungenFixture : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.tray = [this](config::Config& cfg) { return std::make_unique<AufgezeichneterTray>(cfg, ballons); };
    b.pill = [this] {
      auto p = std::make_unique<AufgezeichnetePille>(karten);
      pille = p.get();
      return p;
    };
  }
  void TearDown() override {
    c.reset();
    ControllerFixture::TearDown();
  }
  controller::Controller& starten(nlohmann::ordered_json einstellungen = nlohmann::ordered_json::object()) {
    c = bauen(std::make_unique<config::Config>(einstellungen));
    return *c;
  }
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }
  void bereit() { Q_EMIT bruecke().welcomeFinished(); }
  static void zustellen() { QCoreApplication::processEvents(); }

  std::unique_ptr<controller::Controller> c;
  Ballons ballons;
  std::vector<Karte> karten;
  AufgezeichnetePille* pille = nullptr;
};

}  // namespace quorvel::start::testing_meld
