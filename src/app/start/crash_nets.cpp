#include "app/start/crash_nets.h"

#include <QDialog>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/start/absturz_saetze.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/start_log.h"
#include "app/start/textbausteine.h"
#include "core/branding.h"
#include "core/fehlercodes.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "core/schreibsperre.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/unraisable.h"
#include "platform/known_folders.h"
#include "watch/fehlermelder.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::start {
namespace {

std::atomic<bool> gezeigt{false};

[[noreturn]] void zugriffsverletzung() {
  volatile int* niemand = nullptr;
  *niemand = 1;
  std::abort();
}

}  // namespace

NetzApplication::NetzApplication(int& argc, char** argv) : anlauf::StartApplication(argc, argv) {
  netz_einhaengen(*this);
}

void netz_einhaengen(anlauf::StartApplication& app) noexcept {
  app.netz_setzen([](std::exception_ptr fehler) noexcept { hook(beschreibe(std::move(fehler))); });
}

void install_crash_handler() noexcept {
  // Both nets stand by construction: NetzApplication catches what escapes
  // event handlers, im_faden what escapes worker threads, and the start
  // sequence hands its own escaping error to hook. What is left is an error
  // thrown where C++ allows none (a destructor, a noexcept function): the
  // terminate hook reports it before the process ends.
  unraisable::install_terminate_hook();
}

void hook(const Fehler& fehler) noexcept { report(fehler); }

std::string absturz_block(const Fehler& fehler) {
  return "\n" + std::string(60, '=') + "\n" + local_time::format(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M:%S") +
         "\n" + bericht(fehler);
}

void report(const Fehler& fehler) noexcept {
  try {
    // One error, one message: no notice when the crash window follows.
    const bool fenster_folgt = absturzfenster_erlaubt() && !gezeigt.load();
    fehlermelder::melden_ausnahme(fehler.art, fehlermelder::rahmen_aus_text(fehler.stapel), !fenster_folgt);
  } catch (...) {
  }
  std::string protokoll;
  try {
    if (crash_log_anhaengen(absturz_block(fehler))) protokoll = crash_log_pfad().string();
  } catch (...) {
  }
  try {
    std::string text = bericht(fehler);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
  }
  zeige_absturz(protokoll);
}

void im_faden(const std::function<void()>& arbeit) noexcept {
  try {
    arbeit();
  } catch (...) {
    report(beschreibe(std::current_exception()));
  }
}

bool absturzfenster_erlaubt() noexcept {
  try {
    if (auto lauf = platform::raw_environment_variable(paths::TESTLAUF_MARKE); lauf && !lauf->empty()) return false;
    if (platform::raw_environment_variable(schreibsperre::UMGEBUNGSMARKE) == std::optional<std::string>("1")) {
      return false;
    }
    return umgebung_getrimmt("QT_QPA_PLATFORM", true) != "offscreen";
  } catch (...) {
    return false;
  }
}

std::function<bool()> absturz_sendeweg(const std::string& code) noexcept {
  try {
    auto* controller = controller::Controller::laufend();
    if (!controller) return {};
    auto senden = controller->diagnose_senden();
    if (!senden) return {};
    std::string nachricht = "[" + code + "] " + fehlercodes::kurz(code);
    return [senden, nachricht] { return senden(nachricht); };
  } catch (...) {
    return {};
  }
}

bool absturzfenster_qt(const std::string& titel, const std::string& text, const std::string& protokoll,
                       const std::string& code) noexcept {
  try {
    std::unique_ptr<QDialog> box(
        verdrahtung::nachbarn::alle().oberflaeche.fehlerkasten(titel, text, protokoll, code, absturz_sendeweg(code)));
    box->exec();
    return true;
  } catch (...) {
    return false;
  }
}

bool flacher_hinweis(const std::string& titel, const std::string& text, const std::string& code) noexcept {
  if (!absturzfenster_erlaubt()) return true;
  try {
    // A notice, not a question: it stands beside the start and the windows
    // after it, which go on while it is open, and goes when it is closed.
    std::unique_ptr<QDialog> box(
        verdrahtung::nachbarn::alle().oberflaeche.fehlerkasten(titel, text, "", code.empty() ? "S-901" : code, nullptr));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box.release()->raise();
    return true;
  } catch (...) {
    return false;
  }
}

void zeige_absturz(const std::string& protokoll) noexcept {
  if (!absturzfenster_erlaubt() || gezeigt.exchange(true)) return;
  try {
    std::string titel = satz("start.absturz.titel", {{"app", branding::APP_NAME}});
    std::string text = fehlercodes::mit_code(absturz_text(protokoll), CODE_PROGRAMMFEHLER);
    if (fadenwache::im_gui_faden() && absturzfenster_qt(titel, text, protokoll, CODE_PROGRAMMFEHLER)) return;
    notfall_meldung(titel, text);
  } catch (...) {
  }
}

bool absturz_gezeigt() noexcept { return gezeigt.load(); }
void absturz_gezeigt_vergessen() noexcept { gezeigt.store(false); }

std::optional<double> testhaken_frist(const std::string& roh, bool gepackt) {
  std::string wert = text::to_utf8(text::strip(text::from_utf8(roh)));
  if (wert.empty() || gepackt) return std::nullopt;
  try {
    std::size_t gelesen = 0;
    double sekunden = std::stod(wert, &gelesen);
    if (gelesen != wert.size() || !std::isfinite(sekunden)) return std::nullopt;
    return std::max(0.0, sekunden);
  } catch (...) {
    return std::nullopt;
  }
}

std::string testhaken_zeile(double sekunden) {
  std::string zahl = fmt::format("{}", sekunden);
  if (zahl.find_first_of(".en") == std::string::npos) zahl += ".0";
  return "[absturz] Testhaken scharf: Absturz in " + zahl + " s";
}

void absturz_testhaken() noexcept {
  try {
    auto frist = testhaken_frist(umgebung_getrimmt("QUORVEL_TEST_ABSTURZ"),
                                 paths::is_frozen());
    if (!frist) return;
    // Written first: a drill of 0 s may end the process before a line after it.
    std::printf("%s\n", testhaken_zeile(*frist).c_str());
    std::fflush(stdout);
    // Ending the process early wakes the drill, which then does nothing, so
    // it never holds up the end.
    static std::jthread drill;
    drill = std::jthread([s = *frist](std::stop_token halt) {
      std::mutex mutex;
      std::condition_variable_any wecker;
      std::unique_lock lock(mutex);
      if (!wecker.wait_for(lock, halt, std::chrono::duration<double>(s), [] { return false; }) &&
          !halt.stop_requested()) {
        zugriffsverletzung();
      }
    });
  } catch (...) {
  }
}

}  // namespace quorvel::start
