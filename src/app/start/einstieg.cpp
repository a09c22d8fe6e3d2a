#include "app/start/einstieg.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/start/fehler.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/prioritaet.h"
#include "app/start/start_ablauf.h"
#include "app/start/vorschaltmeldung.h"
#include "core/dll_suche.h"
#include "core/hauptmodul.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/qt/external_qt.h"
#include "dictation/correction/ki_dictation_corrector/vorwaermen.h"
#include "dictation/guards/speech_guard/protokoll.h"
#include "platform/known_folders.h"
#include "platform/qt/qt_message_box.h"

namespace quorvel::start {
namespace {

// The warm-up threads run beside the staged loading; nothing waits for them
// and they end on their own within moments.
struct Vorlauf {
  std::jthread ton;
  std::jthread uname;
  std::jthread korrektur;
  // The word ledger is read here, off the interface thread.
  std::jthread buch;
};

Vorlauf& vorlauf() {
  static Vorlauf v;
  return v;
}

void vorlauf_starten() {
  vorlauf().ton = std::jthread([] {
    pthread_setname_np(pthread_self(), "vorlauf-ton");
    // Loaded for the process's life: the recorder finds it mapped already.
    ::dlopen("libportaudio.so.2", RTLD_LAZY | RTLD_GLOBAL);
  });
  vorlauf().uname = std::jthread([] {
    pthread_setname_np(pthread_self(), "vorlauf-uname");
    static utsname kennung;
    ::uname(&kennung);
  });
  vorlauf().korrektur = std::jthread([] {
    pthread_setname_np(pthread_self(), "vorlauf-regeln");
    ki_dictation_corrector::vorwaermen();
  });
}

// Before the process ends: the static tables a warm-up thread fills must not
// be destroyed while it still runs (a second start leaves within moments).
void vorlauf_abwarten() {
  Vorlauf& v = vorlauf();
  for (std::jthread* t : {&v.ton, &v.uname, &v.korrektur, &v.buch}) {
    if (t->joinable()) t->join();
  }
}

int rolle_ausfuehren(std::string_view schalter, const std::vector<std::string>& argumente) {
  const auto& rollen = verdrahtung::nachbarn::alle().rollen.rollen;
  auto it = rollen.find(schalter);
  const ohne_qt::Rolle rolle = [&](const std::vector<std::string>& a) -> int {
    if (it == rollen.end()) throw std::runtime_error("role " + std::string(schalter) + " is not part of this build");
    return it->second(a);
  };
  if (schalter == "--extern") return ohne_qt::rolle_laufen(rolle, {argumente.begin() + 1, argumente.end()});
  return ohne_qt::rolle_laufen(rolle, argumente);
}

void gestuft_laden() {
  vorschaltmeldung::melde(3);
  vorschaltmeldung::status(vorschaltmeldung::T_START_TON);
  vorschaltmeldung::melde(21);
  vorschaltmeldung::status(vorschaltmeldung::T_START_ERKENNUNG);
  vorschaltmeldung::melde(33);
  vorschaltmeldung::melde(39);
  paths::app_root();
  paths::data_root();
}

void log_haken() {
  speech_guard::setze_protokoll([](const std::string& bereich, const std::string& zeile) { verdrahtung::log_zeile(bereich, zeile); });
  auto zeile = [](const std::string& kontext, const std::string& text) { verdrahtung::log_zeile(kontext, text); };
  auto& d = verdrahtung::nachbarn::alle().dienste;
  d.hotkeys_protokoll(hook_fehler_schreiben);
  d.journal_protokoll(zeile);
  d.buch_protokoll(zeile);
}

// Once the data folder is known and the ledger's log hook is set.
void buch_vorladen() {
  vorlauf().buch = std::jthread([laden = verdrahtung::nachbarn::alle().dienste.buch_laden] {
    pthread_setname_np(pthread_self(), "vorlauf-buch");
    if (laden) laden();
  });
}

}  // namespace

std::string hook_fehler_schreiben(std::string_view kontext, std::exception_ptr fehler) noexcept {
  return verdrahtung::log_internal(kontext, std::move(fehler));
}

controller::Controller* Startmodul::controller() const { return controller::Controller::laufend(); }

std::string Startmodul::log_internal(std::string_view kontext, std::exception_ptr fehler,
                                     std::source_location ort) const {
  return verdrahtung::log_internal(kontext, std::move(fehler), ort);
}

int einstieg(int& argc, char** argv, const anlauf::Uebergabe& uebergabe) {
  std::vector<std::string> argumente(argv + std::min(argc, 1), argv + argc);
  dll_suche::sichern();
  // A last-resort message before the toolkit starts is a box too.
  platform::qt::install_message_box();
  hauptmodul::anmelden(std::make_shared<Startmodul>());
  bool probe = std::any_of(argumente.begin(), argumente.end(),
                           [](const std::string& a) { return a.starts_with(PROBE_SCHALTER); });
  if (probe) {
    try {
      verdrahtung::nachbarn::alle().rollen.probe_validate(argumente);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Private product probe refused: %s\n", e.what());
      return 2;
    }
    platform::set_environment_variable("QML_DISABLE_DISK_CACHE", "1");
  }
  if (auto schalter = zweig(argumente)) return rolle_ausfuehren(*schalter, argumente);
  if (!argumente.empty() && argumente.front().starts_with(HAKEN_PRAEFIX)) {
    return ohne_qt::haken(argumente.front(), verdrahtung::nachbarn::alle().rollen);
  }
  try {
    // The start program's Qt application stands already; the Qt package
    // is chosen before one exists.
    if (!uebergabe.app) external_qt::initialize();
    if (probe) return verdrahtung::nachbarn::alle().rollen.probe_main(argumente);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", art_von(e).c_str(), e.what());
    return 1;
  }
  prioritaet_anheben();
  vorlauf_starten();
  gestuft_laden();
  log_haken();
  buch_vorladen();
  const int code = main_start(argc, argv, uebergabe);
  vorlauf_abwarten();
  return code;
}

}  // namespace quorvel::start
