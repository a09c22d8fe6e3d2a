#include "app/start/ohne_desktop.h"

#include <fmt/format.h>

#include <cstdio>

#include "app/start/crash_nets.h"
#include "app/start/start_log.h"
#include "app/verdrahtung/app_log.h"
#include "core/branding.h"
#include "core/einstellungen.h"
#include "dictation/triggers/hotkeys/kuerzel.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {

std::string kuerzel_anzeige(const config::Quelle& cfg, const std::string& key) {
  const std::string gespeichert = config::text_von(cfg, key);
  try {
    const std::string anzeige = hotkeys::taste_anzeige(nlohmann::json(gespeichert), true, ui::i18n::current());
    return anzeige.empty() ? gespeichert : anzeige;
  } catch (...) {
    return gespeichert;
  }
}

std::string ohne_desktop_hinweis(std::string_view plattform, const config::Quelle& cfg) {
  if (plattform == "xcb") return {};
  return fmt::format(
      "Kein X11-Desktop (Qt-Plattform {}): Quorvel hört hier keine Tastenkürzel und tippt in kein anderes "
      "Programm. Diktiert wird auf einem X11-Desktop (DISPLAY gesetzt, auch Xvfb): {} halten zum Diktieren, "
      "{} drücken für das freihändige Diktat (Kürzel in den Einstellungen).",
      plattform.empty() ? "unbekannt" : plattform, kuerzel_anzeige(cfg, "ptt_key"), kuerzel_anzeige(cfg, "toggle_key"));
}

std::string laeuft_hinweis(const config::Quelle& cfg, bool infobereich) {
  const auto taste = [&](const char* schluessel) { return kuerzel_anzeige(cfg, schluessel); };
  return fmt::format("{} läuft: im Fenster „{}“{}. Zum Diktieren {} halten, für das freihändige Diktat {} drücken "
                     "(Kürzel in den Einstellungen).",
                     branding::APP_NAME, branding::APP_NAME, infobereich ? " und als Symbol im Infobereich" : "",
                     taste("ptt_key"), taste("toggle_key"));
}

void ohne_desktop_melden(std::string_view plattform, const config::Quelle& cfg, bool infobereich) noexcept {
  try {
    std::string hinweis = ohne_desktop_hinweis(plattform, cfg);
    if (hinweis.empty()) hinweis = laeuft_hinweis(cfg, infobereich);
    verdrahtung::log_zeile("start", hinweis);
    std::fprintf(stderr, "%s\n", hinweis.c_str());
    std::fflush(stderr);
  } catch (...) {
  }
}

std::string kein_infobereich_text(const Uebersetzung& t, const config::Quelle& cfg) {
  return t("main.no_tray", {}) + "\n\n" +
         t("main.running.body", {{"ptt", kuerzel_anzeige(cfg, "ptt_key")}, {"toggle", kuerzel_anzeige(cfg, "toggle_key")}});
}

void kein_infobereich_melden(const Uebersetzung& t, const config::Quelle& cfg) noexcept {
  try {
    const std::string text = kein_infobereich_text(t, cfg);
    if (!flacher_hinweis(branding::APP_NAME, text)) notfall_meldung(branding::APP_NAME, text);
  } catch (...) {
  }
}

}  // namespace quorvel::start
