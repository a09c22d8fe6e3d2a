#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/verdrahtung/nachbarn.h"
#include "core/json_wert.h"
#include "engines_fixture.h"
#include "models/downloader/fehler.h"
#include "models/downloader/netz.h"

// The controller with the Parakeet engine chosen, over package answers the
// test gives, a connection probe it sets, and card sentences that name their
// key so a message shows which one it carries.
namespace quorvel::start::testing_ctl {

class ParakeetFixture : public EnginesFixture {
 protected:
  void SetUp() override {
    EnginesFixture::SetUp();
    // The notices are compared in the program's first language.
    verdrahtung::nachbarn::alle().oberflaeche.init(std::string("de"));
    downloader::set_probe([this](const std::string&, int, double) { return online; });
    auto& pk = verdrahtung::nachbarn::alle().parakeet;
    pk.ist_bereit = [this] { return bereit.load(); };
    pk.modell_dir = [] { return std::string("/pk/modell"); };
    pk.laufzeit_dir = [] { return std::string("/pk/laufzeit"); };
    pk.platzbedarf_mb = [] { return 700.0; };
    pk.ensure_parakeet = [this](const downloader::Progress& p) {
      schritt("parakeet");
      if (holen) holen(p);
      bereit = true;
      return std::make_pair(std::string("/pk/modell"), std::string("/pk/laufzeit"));
    };
    auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
    const auto t_vorher = ui.t;
    const auto hat_vorher = ui.hat;
    ui.hat = [hat_vorher](const std::string& key) { return key.starts_with("set.pk.err.") || hat_vorher(key); };
    ui.t = [t_vorher](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
      return key.starts_with("set.pk.err.") ? "Karte " + key.substr(11) + "." : t_vorher(key, werte);
    };
  }
  void TearDown() override {
    EnginesFixture::TearDown();
    downloader::set_probe({});
  }

  // Settings of a user who switched the Parakeet engine on from `vorher`
  // and agreed to its download.
  static std::unique_ptr<config::Config> parakeet_an(const std::string& vorher = "faster-whisper") {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("backend", "parakeet");
    cfg->set("parakeet_bestaetigt", true);
    cfg->set("parakeet_backend_vorher", vorher);
    return cfg;
  }
  std::string wert(const char* key) const { return json_wert::als_text(c->config().get(key, "")); }

  std::atomic<bool> bereit{false};
  std::function<void(const downloader::Progress&)> holen;
  bool online = true;
};

}  // namespace quorvel::start::testing_ctl
