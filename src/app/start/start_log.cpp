#include "app/start/start_log.h"

#include <QApplication>
#include <QDialog>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/controller/controller.h"
#include "ui/widgets/tray.h"
#include "app/start/fehler.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/erststart.h"
#include "core/fehlercodes.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "core/log_schwaerzen.h"
#include "core/qt/external_qt.h"
#include "platform/message_box.h"

namespace quorvel::start {
namespace {

// MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST: the splash may
// still stand above every window.
constexpr std::uint32_t NOTFALL_STIL = 0x50030;

std::string mit_code_oder_901(std::string_view meldung, std::string_view code) {
  return fehlercodes::mit_code(meldung, code.empty() ? CODE_OHNE_GRUND : code);
}

void flache_box_zeigen(const std::string& text, std::string_view code) {
  std::unique_ptr<QApplication> eigene;
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "Quorvel-Daza";
    static char* argv[] = {name, nullptr};
    eigene = std::make_unique<QApplication>(argc, argv);
  }
  external_qt::configure();
  std::unique_ptr<QDialog> box(verdrahtung::nachbarn::alle().oberflaeche.fehlerkasten(
      branding::APP_NAME, text, "", std::string(code.empty() ? CODE_OHNE_GRUND : code), nullptr));
  box->exec();
}

}  // namespace

std::filesystem::path crash_log_pfad() noexcept {
  try {
    return config::appdata_dir() / "crash.log";
  } catch (...) {
    return {};
  }
}

bool crash_log_anhaengen(std::string_view text) noexcept {
  try {
    auto pfad = crash_log_pfad();
    if (pfad.empty()) return false;
    return !file_ops::append(pfad, log_schwaerzen::schwaerzen(std::string(text)));
  } catch (...) {
    return false;
  }
}

void protokolliere_start(std::string_view art, std::string_view meldung) noexcept {
  try {
    crash_log_anhaengen("\n" + local_time::format(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M:%S") + "  " +
                        std::string(art) + ": " + std::string(meldung) + "\n");
  } catch (...) {
  }
}

void notiere_start_abbruch(std::string_view meldung, std::string_view code) noexcept {
  try {
    protokolliere_start(ART_ABBRUCH, mit_code_oder_901(meldung, code));
  } catch (...) {
  }
}

void notiere_start_notiz(std::string_view meldung) noexcept { protokolliere_start(ART_NOTIZ, meldung); }

bool notfall_meldung(std::string_view titel, std::string_view text) noexcept {
  try {
    auto antwort = platform::message_box(text, titel, NOTFALL_STIL);
    if (antwort.ok() && antwort.value != 0) return true;
  } catch (...) {
  }
  std::printf("%.*s: %.*s\n", static_cast<int>(titel.size()), titel.data(), static_cast<int>(text.size()),
              text.data());
  std::fflush(stdout);
  return false;
}

void zeige_start_abbruch(std::string_view meldung, std::string_view code) noexcept {
  std::string text;
  try {
    text = mit_code_oder_901(meldung, code);
    flache_box_zeigen(text, code);
  } catch (const std::exception& e) {
    notiere_start_abbruch("Hinweisfenster nicht baubar (" + art_von(e) + ": " + e.what() +
                              "), weiche auf das Windows-Meldungsfenster aus",
                          CODE_OHNE_GRUND);
    notfall_meldung(branding::APP_NAME, text);
  } catch (...) {
    notiere_start_abbruch("Hinweisfenster nicht baubar (unbekannt), weiche auf das Windows-Meldungsfenster aus",
                          CODE_OHNE_GRUND);
    notfall_meldung(branding::APP_NAME, text);
  }
}

std::string update_fertig_melden(controller::Controller& controller) noexcept {
  std::string version;
  try {
    if (controller.update_laeuft()) return controller.config().get(erststart::K_UPDATE_FERTIG, "").get<std::string>();
    version = erststart::hole_update_fertig(controller.config());
  } catch (const std::exception& e) {
    std::printf("[update] Fertigmeldung nicht pruefbar: %s\n", e.what());
    return {};
  }
  if (version.empty()) return {};
  try {
    auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
    controller.tray().notify(ui.t("update.done.title", {{"app", branding::APP_NAME}}),
                             ui.t("update.done.body", {{"app", branding::APP_NAME}, {"version", version}}));
  } catch (const std::exception& e) {
    std::printf("[update] Fertigmeldung nicht zeigbar: %s\n", e.what());
  }
  return version;
}

}  // namespace quorvel::start
