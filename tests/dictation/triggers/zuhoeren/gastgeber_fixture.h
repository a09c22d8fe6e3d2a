#pragma once

#include <QCoreApplication>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dictation/injection/injector/uebersetzung.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "dictation/triggers/zuhoeren/anschluss/empfang.h"
#include "qt_app.h"

// A controller as the listening mode sees it: its settings, a real shortcut
// listener (no hooks), and the sounds and pill sentences it was asked for.
namespace quorvel::zuhoeren::testing {

// A PC that plays nothing.
struct StilleQuelle : Tonquelle {
  void start() override {}
  void stop() override {}
};

// A core on the silent PC that recognises nothing and inserts nowhere.
inline std::shared_ptr<Zuhoeren> stiller_kern(Gastgeber& host) {
  return baue(
      host, [](const Abschnitt&, const std::string&) { return std::string(); }, [](const std::string&) {}, {},
      [](AufTon) -> std::unique_ptr<Tonquelle> { return std::make_unique<StilleQuelle>(); });
}

class FakeHost final : public Gastgeber {
 public:
  FakeHost() { quorvel::testing::qt_app<QCoreApplication>(); }
  ~FakeHost() override { zuhoeren_loesen(); }

  nlohmann::ordered_json config = nlohmann::ordered_json::object();
  std::unique_ptr<hotkeys::GlobalHotkeys> listener = std::make_unique<hotkeys::GlobalHotkeys>();
  Injektor injektor;
  std::vector<int> klaenge;
  std::vector<std::string> hinweise;
  std::atomic<bool> beschaeftigt{false};
  bool pause = false;
  bool bereit = true;
  bool mit_app = false;

  nlohmann::ordered_json einstellung(const std::string& k, const nlohmann::ordered_json& v) override {
    auto it = config.find(k);
    return it == config.end() ? v : *it;
  }
  hotkeys::GlobalHotkeys* hotkeys() override { return listener.get(); }
  Injektor injector() override { return injektor; }
  void zeige_hinweis(const std::string& text) override { hinweise.push_back(text); }
  void play(int klang) override { klaenge.push_back(klang); }
  std::shared_ptr<void> erkennung_nebenbei(double) override { return std::make_shared<int>(0); }
  bool busy() const override { return beschaeftigt; }
  bool paused() const override { return pause; }
  bool ui_ready() const override { return bereit; }
  QCoreApplication* app() override { return mit_app ? QCoreApplication::instance() : nullptr; }
};

// The pill sentences of the catalogue, as far as a test installs them.
class Saetze {
 public:
  Saetze() {
    injector::setze_uebersetzer([this](const std::string& key, const injector::Werte&) {
      auto it = texte.find(key);
      return it == texte.end() ? key : it->second;
    });
  }
  ~Saetze() { injector::setze_uebersetzer({}); }

  std::map<std::string, std::string> texte{
      {"zuhoeren.an_halten", "Hören (halten)"}, {"zuhoeren.an_umschalten", "Hören an"},
      {"zuhoeren.aus", "Hören aus"},            {"zuhoeren.err_kein_ton", "Kein PC-Ton"},
      {"zuhoeren.err_ablage", "In der Zwischenablage"},
  };
};

}  // namespace quorvel::zuhoeren::testing
