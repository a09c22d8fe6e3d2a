#include "app/verdrahtung/nachbarn.h"

#include "account/woerter_buch.h"
#include "app/start/extern_client.h"
#include "app/verdrahtung/verdrahtung.h"
#include "app/start/versionstor.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "core/logging.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "files/eingaenge/explorer_umwandeln/prozess.h"
#include "files/eingaenge/qt/von_aussen.h"
#include "records/diktat_journal/journal.h"
#include "sessions/screen/bild_kind/kind.h"
#include "sessions/screen/sitzung_bild/anschluss.h"
#include "sessions/sitzung_kind/aufnehmer.h"
#include "ui/qml/umwandeln_fenster.h"
#include "watch/absturz.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::verdrahtung::nachbarn {
namespace {

Rollen rollen_vorgabe() {
  Rollen r;
  static_cast<start::ohne_qt::Haken&>(r) = start::ohne_qt::haken_vorgabe();
  r.rollen["--extern"] = start::extern_client::client_main;
  r.rollen["--ton-waechter"] = start::ohne_qt::ton_waechter;
  r.rollen[std::string(anlauf::FAEHIGKEITEN_SCHALTER)] = start::ohne_qt::faehigkeiten_messen;
  r.rollen["--bild-kind"] = [](const std::vector<std::string>& argumente) {
    // A fatal fault leaves every thread's stack in the child's log, which
    // is where the parent put this process's error output.
    absturz::faulthandler_auf_fehlerausgabe();
    return bild_kind::main(argumente);
  };
  r.rollen["--sitzung-kind"] = [](const std::vector<std::string>& argumente) {
    sitzung_bild::anschliessen();
    return sitzung_kind::kind_main(argumente);
  };
  // The start program loads its own small module for this role; the program
  // module answers it the same way when it is entered with the switch.
  r.rollen["--umwandeln-nach"] = [](const std::vector<std::string>& argumente) -> int {
    // Qt is loaded in this module anyway: the collector shows its notice.
    quorvel::eingaenge::explorer_umwandeln::ProzessOptionen opt;
    opt.fenster = ui_qml::umwandeln_fenster::hinweis_fenster_bauer();
    quorvel::eingaenge::explorer_umwandeln::prozess(argumente, opt);
  };
  r.probe_validate = [](const std::vector<std::string>&) {
    throw std::runtime_error("the packaging self-test is not part of this build");
  };
  r.probe_main = [](const std::vector<std::string>&) -> int {
    throw std::runtime_error("the packaging self-test is not part of this build");
  };
  return r;
}

Update update_vorgabe() {
  Update u;
  // No verified notice ever reaches the cache of this build, and a version
  // the cache knows nothing about is allowed.
  u.evaluate = [](const std::string&, config::Einstellungen&) -> std::pair<std::string, Json> {
    return {start::ALLOWED, Json{{"safe", ""}, {"latest", ""}, {"latest_url", ""}, {"latest_sha256", ""}}};
  };
  u.fetch_and_cache = [](config::Einstellungen&) { return Json(); };
  u.sperrfenster = [](const std::string&, const std::string&, config::Einstellungen*, update::Aktualisierer*,
                      const std::function<void()>&) -> bool {
    throw std::runtime_error("the lock window is not part of this build");
  };
  u.startup_hook = [] {};
  u.cached_payload = [] { return Json(); };
  // No starter of this build leaves an update picture standing.
  u.rueckgabe_anzeige = [] { return std::optional<std::uintptr_t>(); };
  u.rueckgabe = [](QObject&, std::uintptr_t, std::uintptr_t, app_update::AppUpdate*) { return false; };
  return u;
}

Oberflaeche oberflaeche_vorgabe() {
  Oberflaeche o;
  // The texts are there from the first message on, before the start wires
  // anything else.
  oberflaeche_verdrahten(o);
  return o;
}

Dienste dienste_vorgabe() {
  Dienste d;
  d.whispercpp_cleanup_orphans = [] {};
  d.modell_waisen_aufraeumen = [] {};
  d.ton_nachstart_heilen = [] { return std::string(); };
  d.fehlermodus_still = [] {};
  d.zeichnen_umgebung_setzen = [](const Json&, const std::vector<std::string>&, const std::filesystem::path&) {};
  d.sammelwache = [](QApplication&) {};
  d.sammelwache_ruhig = [](std::function<bool()>) {};
  d.szenengraph_wache = [](QApplication&) {};
  d.haengerwache = [](QApplication&, const std::filesystem::path&) {};
  d.fadenwache = [](const std::filesystem::path& log) { fadenwache::einrichten(log); };
  d.sitzungsende_einhaengen = [](QApplication&) {};
  d.hotkeys_protokoll = [](std::function<std::string(std::string_view, std::exception_ptr)> sink) {
    hotkeys::setze_protokoll([sink = std::move(sink)](std::string_view kontext, std::exception_ptr fehler) {
      sink(kontext, std::move(fehler));
    });
  };
  // The journal lives below the start, so its hook is set right here.
  d.journal_protokoll = [](std::function<void(const std::string&, const std::string&)> zeile) {
    diktat_journal::JOURNAL().setze_protokoll(std::move(zeile));
  };
  // So is the word ledger's.
  d.buch_protokoll = [](std::function<void(const std::string&, const std::string&)> zeile) {
    woerter_buch::BUCH().setze_protokoll(std::move(zeile));
  };
  d.buch_laden = [] { woerter_buch::BUCH().laden(); };
  return d;
}

// The crash module's nets, latch and crash-dump settings.
Absturz absturz_vorgabe() {
  Absturz a;
  a.faulthandler_einschalten = [](const std::filesystem::path& pfad) { absturz::faulthandler_einschalten(pfad); };
  a.localdumps_registrieren = [](const std::string& exe) { absturz::localdumps_registrieren(exe); };
  a.neustart_erlaubt = [](const std::filesystem::path& appdata) { return absturz::neustart_erlaubt(appdata); };
  a.neustart_vermerken = [](const std::filesystem::path& appdata) { absturz::neustart_vermerken(appdata); };
  a.neustart_registrieren = [] { return absturz::neustart_registrieren(); };
  a.lauf_beenden = [](const std::filesystem::path& appdata) { absturz::lauf_beenden(appdata); };
  return a;
}

Eingaenge eingaenge_vorgabe() {
  Eingaenge e;
  e.von_aussen = [](const std::vector<std::string>& dateien, const std::string& quelle) {
    eingaenge::bruecke::von_aussen(dateien, quelle);
  };
  return e;
}

Parakeet parakeet_vorgabe() {
  auto fehlt = []() -> std::string { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  Parakeet p;
  p.modell_dir = fehlt;
  p.laufzeit_dir = fehlt;
  p.ist_bereit = []() -> bool { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  p.platzbedarf_mb = []() -> double { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  p.ensure_parakeet = [](const downloader::Progress&) -> std::pair<std::string, std::string> {
    throw std::runtime_error("the Parakeet provisioning is not part of this build");
  };
  p.fehlt = []() -> std::vector<std::string> {
    throw std::runtime_error("the Parakeet provisioning is not part of this build");
  };
  p.groesse_bytes = []() -> std::int64_t {
    throw std::runtime_error("the Parakeet provisioning is not part of this build");
  };
  p.reste_entfernen = [] { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  return p;
}

Alle vorgabe() {
  return Alle{rollen_vorgabe(),   update_vorgabe(),    oberflaeche_vorgabe(), dienste_vorgabe(),
              absturz_vorgabe(), eingaenge_vorgabe(), parakeet_vorgabe()};
}

}  // namespace

Alle& alle() {
  static Alle instanz = vorgabe();
  return instanz;
}

void zuruecksetzen() { alle() = vorgabe(); }

std::optional<std::string> katalogtext(std::string_view key) {
  const auto& o = alle().oberflaeche;
  const std::string k(key);
  if (!o.hat || !o.t || !o.hat(k)) return std::nullopt;
  return o.t(k, {});
}

}  // namespace quorvel::verdrahtung::nachbarn
