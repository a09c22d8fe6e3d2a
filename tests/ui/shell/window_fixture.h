#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "fakes.h"
#include "ui/shell/window.h"
#include "widgets_app.h"

namespace quorvel::ui_qml::testfakes {

// A main window object over fake bridge and tools, loading from the
// build's QML folder unless a test points it elsewhere.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    _set_qml_dir_for_tests(std::filesystem::path(QUORVEL_QML_BUILD));
  }
  void TearDown() override {
    fenster.reset();
    _set_qml_dir_for_tests(std::nullopt);
    if (!eigener_ordner.empty()) std::filesystem::remove_all(eigener_ordner);
  }

  FakeWerkzeug* werkzeug(QObject* parent, const std::string& name) {
    auto* w = new FakeWerkzeug(parent, name, &protokoll);
    werkzeuge_[name] = w;
    if (name == wirft_beim_bauen) throw std::runtime_error("baut nicht");
    return w;
  }

  Werkzeuge werkzeuge() {
    Werkzeuge w;
    w.backend = [this](QObject* parent, std::function<std::string()> token) {
      backend = new FakeBackend(parent, std::move(token), &protokoll);
      return backend;
    };
    w.ki_app = [this](QObject* p, const std::filesystem::path&) { return werkzeug(p, "ki_app"); };
    w.ziziru_app = [this](QObject* p, QObject&, QObject&) { return werkzeug(p, "ziziru_app"); };
    w.vorlagen_app = [this](QObject* p, QObject&, QObject&) { return werkzeug(p, "vorlagen_app"); };
    w.vorlagen_welt = [this](QObject* p, QObject&) { return werkzeug(p, "vorlagen_welt"); };
    w.dolmetscher_app = [this](QObject* p, QObject&) { return werkzeug(p, "dolmetscher_app"); };
    w.discord_verfuegbar = [this] { return discord_da; };
    w.discord_bot_app = [this](QObject* p, QObject&) { return werkzeug(p, "discord_bot_app"); };
    w.legal_gate = [this](QObject* p) { return werkzeug(p, "legal_gate"); };
    return w;
  }

  QmlWindow& baue(FensterOptionen optionen = {.hauptfenster_spaeter = true, .bei_ladefehler = nullptr}) {
    fenster = std::make_unique<QmlWindow>(werkzeuge(), nullptr, std::move(optionen));
    return *fenster;
  }

  // A QML folder of the test's own, with the files given.
  void eigene_qml(const std::map<std::string, std::string>& dateien) {
    eigener_ordner = std::filesystem::temp_directory_path() /
                     ("qml_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(eigener_ordner);
    for (const auto& [name, text] : dateien) {
      std::filesystem::create_directories((eigener_ordner / name).parent_path());
      std::ofstream(eigener_ordner / name) << text;
    }
    _set_qml_dir_for_tests(eigener_ordner);
  }

  bool hat(const std::string& eintrag) const {
    return std::find(protokoll.eintraege.begin(), protokoll.eintraege.end(), eintrag) != protokoll.eintraege.end();
  }

  Protokoll protokoll;
  FakeBackend* backend = nullptr;
  std::map<std::string, FakeWerkzeug*> werkzeuge_;
  std::string wirft_beim_bauen;
  bool discord_da = true;
  std::unique_ptr<QmlWindow> fenster;
  std::filesystem::path eigener_ordner;
};

}  // namespace quorvel::ui_qml::testfakes
