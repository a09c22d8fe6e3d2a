#include "app/start/umwandeln.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

#include "app/start/fehler.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/splash.h"
#include "app/start/start_log.h"
#include "app/start/zustellung.h"
#include "core/branding.h"

namespace quorvel::start {
namespace {

std::vector<std::string>& dateien() {
  static std::vector<std::string> d;
  return d;
}

std::mutex sammler_mutex;
std::unique_ptr<eingaenge::zustellung::Sammler>& sammler() {
  static std::unique_ptr<eingaenge::zustellung::Sammler> s;
  return s;
}

void an_umwandler(const std::vector<std::string>& liste, const std::string& quelle) {
  verdrahtung::nachbarn::alle().eingaenge.von_aussen(liste, quelle);
}

std::string download_adresse(const nlohmann::ordered_json* info) noexcept {
  try {
    if (info && info->is_object() && info->contains("latest_url")) {
      const auto& wert = (*info)["latest_url"];
      std::string text = wert.is_string() ? wert.get<std::string>() : (wert.is_null() ? "" : wert.dump());
      if (!text.empty()) return text;
    }
    return branding::archiv_url();
  } catch (...) {
    return {};
  }
}

}  // namespace

void umwandeln_argumente_lesen(const std::vector<std::string>& argv) noexcept {
  try {
    dateien() = eingaenge::zustellung::dateien_aus_argv(argv);
  } catch (...) {
    dateien().clear();
  }
}

const std::vector<std::string>& umwandeln_dateien() noexcept { return dateien(); }

void umwandeln_erste_instanz() noexcept {
  try {
    if (!dateien().empty()) an_umwandler(dateien(), "explorer");
  } catch (...) {
  }
}

void umwandeln_zustellen(const std::string& roh) noexcept {
  try {
    auto lieferung = eingaenge::zustellung::dekodiere(roh);
    if (!lieferung) return;
    std::lock_guard lock(sammler_mutex);
    if (!sammler()) sammler() = std::make_unique<eingaenge::zustellung::Sammler>(an_umwandler);
    sammler()->hinzu(lieferung->dateien, lieferung->quelle);
  } catch (...) {
  }
}

std::string modell_fehlt_text(const config::Quelle& cfg) {
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  auto backend = cfg.get("backend", "whispercpp");
  if (backend.is_string() && backend.get<std::string>() == "parakeet") {
    return ui.hat("main.err.parakeet_fehlt") ? ui.t("main.err.parakeet_fehlt", {})
                                              : "Das Modell der zweiten Spracherkennung fehlt.";
  }
  return ui.t("main.err.model_fehlt", {});
}

std::string notausgang_text(const std::string& app, const std::string& url) {
  std::string text = app + " kann nicht starten: diese Version wird nicht mehr unterstuetzt.";
  if (!url.empty()) text += "\n\nBitte die neueste Version hier laden:\n" + url;
  return text;
}

bool shatter_dialog(const nlohmann::ordered_json* info, Splash* splash, config::Einstellungen* cfg,
                    update::Aktualisierer* updater, const std::string& stufe,
                    const std::function<void()>& beenden) noexcept {
  std::string url = download_adresse(info);
  try {
    close_splash(splash);
    return verdrahtung::nachbarn::alle().update.sperrfenster(stufe.empty() ? STUFE_GESPERRT : stufe, url, cfg, updater, beenden);
  } catch (...) {
    Fehler f = beschreibe(std::current_exception());
    notiere_start_abbruch("Notschalter: Version gesperrt, aber der Hinweisdialog liess sich nicht bauen (" + f.art +
                              ": " + f.text + "). Notausgang: " + url + "\n" + bericht(f),
                          "S-102");
    notfall_meldung(branding::APP_NAME, notausgang_text(branding::APP_NAME, url));
    return false;
  }
}

void umwandeln_zuruecksetzen() {
  dateien().clear();
  std::lock_guard lock(sammler_mutex);
  sammler().reset();
}

}  // namespace quorvel::start
