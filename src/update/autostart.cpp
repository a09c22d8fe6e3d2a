#include "update/autostart.h"

#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <typeinfo>

#include "core/branding.h"
#include "core/call_stack.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "core/logdatei.h"
#include "core/paths.h"
#include "platform/process.h"
#include "platform/notifications.h"
#include "platform/registry.h"
#include "platform/xdg_autostart.h"

namespace quorvel::autostart {
namespace fs = std::filesystem;
namespace {

using platform::Hive;

std::mutex exe_lock;
std::function<fs::path()> exe_fuer_tests;

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool gleich_ohne_fall(const std::string& a, const std::string& b) { return klein(a) == klein(b); }

// "Type: text" of the exception being handled.
std::string fehler_text(const std::exception& e) {
  const std::type_info* typ = abi::__cxa_current_exception_type();
  return (typ ? call_stack::demangle(typ->name()) : std::string("unknown")) + ": " + e.what();
}

std::string _app_name() {
  const std::string name = branding::APP_NAME;
  return name.empty() ? "Quorvel" : name;
}

std::string app_datei() { return _app_name() + ".exe"; }

std::string _wertname() {
  const char* wert = std::getenv("QUORVEL_AUTOSTART_WERT");
  return wert && *wert ? std::string(wert) : _app_name();
}

void _log(std::string_view text) noexcept {
  try {
    std::string zeile = "[----] autostart: ";
    zeile.append(text);
    zeile += " zeit=" + local_time::now("%Y-%m-%dT%H:%M:%S");
    logdatei::anhaengen(config::appdata_dir() / "quorvel.log", zeile);
  } catch (...) {
    // A lost line never changes what the entry holds.
  }
}

bool ist_datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool _ist_gepackt() {
  if (paths::is_frozen()) return true;
  return gleich_ohne_fall(eigene_exe().filename().string(), app_datei());
}

std::optional<fs::path> _marken_exe() {
  const fs::path exe = eigene_exe();
  if (gleich_ohne_fall(exe.filename().string(), MARKEN_EXE_NAME) && ist_datei(exe)) return exe;
  return std::nullopt;
}

// A development run is the program built from the project folder; no
// interpreter stands in front of it.
fs::path _fensterlos_starter() {
  if (auto marke = _marken_exe()) return *marke;
  const fs::path starter(ENTWICKLUNGS_STARTER);
  if (fs::path p = paths::app_root() / starter; ist_datei(p)) return p;
  const fs::path exe = eigene_exe();
  if (fs::path p = exe.parent_path() / starter.filename(); ist_datei(p)) return p;
  return exe;
}

// Prefers the framework's stub in the install root, which survives updates,
// over the program file in the version folder.
std::optional<fs::path> _ziel() {
  const fs::path exe = eigene_exe();
  const std::string name = app_datei();
  std::vector<fs::path> kandidaten{exe.parent_path().parent_path() / name, exe.parent_path() / name};
  if (gleich_ohne_fall(exe.filename().string(), name)) kandidaten.push_back(exe);
  for (const auto& k : kandidaten) {
    if (ist_datei(k)) return k;
  }
  return std::nullopt;
}

std::vector<fs::path> _soll_teile() {
  if (_ist_gepackt()) {
    auto ziel = _ziel();
    if (!ziel) throw AutostartZielFehlt("keine startbare " + _app_name() + ".exe neben " + eigene_exe().string());
    return {*ziel};
  }
  const fs::path starter = _fensterlos_starter();
  if (!ist_datei(starter)) {
    throw AutostartZielFehlt(fs::path(ENTWICKLUNGS_STARTER).filename().string() + " fehlt (" + starter.string() +
                             ")");
  }
  return {starter};
}

std::string als_wert(const std::vector<fs::path>& teile) {
  std::string wert;
  for (const auto& t : teile) {
    if (!wert.empty()) wert += ' ';
    wert += '"' + t.string() + '"';
  }
  return wert;
}

// On a Linux desktop the session starts what its autostart entry names:
// that entry is the one that counts, and its paths are this system's.
bool _eintrag_des_desktops() { return platform::xdg::autostart_entry_in_use(); }

// Windows compares paths without regard to case or slash direction, with
// "." and ".." steps resolved; this system tells case apart and takes a
// backslash for a character of the name.
std::string _norm(const fs::path& p, bool wie_windows) {
  try {
    if (!wie_windows) return fs::absolute(p).lexically_normal().string();
    std::string text = p.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return klein(fs::absolute(fs::path(text)).lexically_normal().string());
  } catch (...) {
    return p.string();
  }
}

std::vector<fs::path> _teile_aus_wert(std::string_view wert) {
  std::vector<fs::path> teile;
  for (const auto& t : zerlege(wert)) teile.emplace_back(t);
  return teile;
}

struct Eintrag {
  std::string wert;  // as the log shows it
  std::vector<fs::path> teile;
};

// The entry's command line and its arguments. The desktop's entry carries
// them as they are; only a Run value is one text that has to be split.
Eintrag _read() {
  if (_eintrag_des_desktops()) {
    const auto teile = platform::xdg::read_autostart_entry(platform::program_identity().desktop_id);
    if (!teile) return {};
    std::vector<fs::path> pfade(teile->begin(), teile->end());
    return {als_wert(pfade), std::move(pfade)};
  }
  auto r = platform::registry_read_string(Hive::CurrentUser, RUN_KEY, _wertname());
  return r.ok() ? Eintrag{r.value, _teile_aus_wert(r.value)} : Eintrag{};
}

void _write(const std::vector<fs::path>& teile) {
  platform::Result<bool> r;
  if (_eintrag_des_desktops()) {
    const auto ich = platform::program_identity();
    r = platform::xdg::write_autostart_entry(ich.desktop_id, ich.name, ich.icon,
                                             std::vector<std::string>(teile.begin(), teile.end()));
  } else {
    r = platform::registry_write_string(Hive::CurrentUser, RUN_KEY, _wertname(), als_wert(teile));
  }
  if (!r.ok()) {
    throw std::runtime_error("WinError " + std::to_string(r.last_error) + ": " + r.error_text);
  }
}

// Errors are not judged here: the caller reads back.
void _delete() {
  (void)platform::registry_delete_value(Hive::CurrentUser, RUN_KEY, _wertname());
  if (platform::xdg::autostart_entry_in_use()) {
    (void)platform::xdg::remove_autostart_entry(platform::program_identity().desktop_id);
  }
}

bool _abgeschaltet() {
  auto r = platform::registry_read_binary(Hive::CurrentUser, APPROVED_KEY, _wertname());
  return r.ok() && !r.value.empty() && (r.value.front() & 1U) != 0;
}

// Whether Windows keeps a Task Manager entry for the value at all, enabled
// or not.
bool _approved_steht() {
  auto r = platform::registry_value_names(Hive::CurrentUser, APPROVED_KEY);
  if (!r.ok()) return false;
  const std::string name = _wertname();
  return std::any_of(r.value.begin(), r.value.end(), [&](const std::string& n) { return gleich_ohne_fall(n, name); });
}

// Only the uninstall removes the user's own Task Manager decision.
void _approved_loeschen() { (void)platform::registry_delete_value(Hive::CurrentUser, APPROVED_KEY, _wertname()); }

fs::path _startup_ordner() {
  const char* appdata = std::getenv("APPDATA");
  fs::path basis;
  if (appdata && *appdata) {
    basis = appdata;
  } else {
    const char* home = std::getenv("HOME");
    basis = home ? home : "";
  }
  return basis / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
}

bool enthaelt_namen(const std::string& bytes, const std::string& name) {
  if (bytes.find(name) != std::string::npos) return true;
  std::string utf16;
  for (char c : name) {
    utf16 += c;
    utf16 += '\0';
  }
  return bytes.find(utf16) != std::string::npos;
}

void datei_weg(const fs::path& datei) {
  if (!file_ops::remove(datei)) _log("aufgeraeumt datei=" + datei.string());
}

void _cleanup_legacy() {
  const std::string name = _app_name();
  const fs::path ordner = _startup_ordner();
  try {
    if (fs::path skript = ordner / (name + ".cmd"); ist_datei(skript)) datei_weg(skript);
  } catch (...) {
  }
  try {
    if (fs::path verknuepfung = ordner / (name + ".lnk"); ist_datei(verknuepfung)) {
      std::string bytes;
      if (!file_ops::read(verknuepfung, bytes) && enthaelt_namen(bytes, name)) datei_weg(verknuepfung);
    }
  } catch (...) {
  }
  for (const char* alt : LEGACY_RUN_NAMES) {
    try {
      auto r = platform::registry_read_string(Hive::CurrentUser, RUN_KEY, alt);
      if (!r.ok()) continue;
      const auto teile = _teile_aus_wert(r.value);
      if (teile.empty()) continue;
      const std::string form = _norm(teile.front(), true);
      const bool unser = !ist_datei(teile.front()) || form.find(klein(alt)) != std::string::npos ||
                         form.find(klein(name)) != std::string::npos;
      if (unser && platform::registry_delete_value(Hive::CurrentUser, RUN_KEY, alt).ok()) {
        _log(std::string("aufgeraeumt run-wert=") + alt);
      }
    } catch (...) {
    }
  }
}

}  // namespace

std::string Befund::zeile() const {
  auto ja = [](bool b) { return b ? "ja" : "nein"; };
  std::string z = std::string("soll=") + (soll ? "an" : "aus") + " ist=" + (steht ? "an" : "aus") +
                  " ziel=" + (ziel ? ziel->string() : "-") + " vorhanden=" + ja(ziel_da) +
                  " abgeschaltet=" + ja(abgeschaltet) + " stimmt=" + ja(stimmt) +
                  " grund=" + (grund.empty() ? "-" : grund);
  if (!detail.empty()) z += " detail=" + detail;
  return z;
}

fs::path eigene_exe() {
  std::function<fs::path()> ersatz;
  {
    std::lock_guard l(exe_lock);
    ersatz = exe_fuer_tests;
  }
  if (ersatz) return ersatz();
  if (fs::path exe = platform::own_executable(); !exe.empty()) return exe;
  // The name the process was started under, as a last resort.
  return fs::absolute(fs::path(program_invocation_name));
}

void set_eigene_exe_fuer_tests(std::function<fs::path()> exe) {
  std::lock_guard l(exe_lock);
  exe_fuer_tests = std::move(exe);
}

// This system has no command-line parser of its own for Run values, so the
// plain rule splits: blanks separate, a quoted part runs to its closing
// quote, no escapes.
std::vector<fs::path> soll_teile() { return _soll_teile(); }

std::vector<std::string> zerlege(std::string_view wert) {
  const std::string_view leer = " \t\r\n";
  const auto anfang = wert.find_first_not_of(leer);
  if (anfang == std::string_view::npos) return {};
  const std::string_view text = wert.substr(anfang, wert.find_last_not_of(leer) - anfang + 1);
  auto ohne_anfuehrung = [](std::string_view t) {
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return std::string(t);
  };
  std::vector<std::string> teile;
  std::size_t i = 0;
  while (i < text.size()) {
    if (leer.find(text[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    std::size_t ende;
    if (text[i] == '"' || text[i] == '\'') {
      const auto zu = text.find(text[i], i + 1);
      if (zu == std::string_view::npos) return {ohne_anfuehrung(text)};
      ende = zu + 1;
    } else {
      ende = std::min(text.find_first_of(leer, i), text.size());
    }
    teile.push_back(ohne_anfuehrung(text.substr(i, ende - i)));
    i = ende;
  }
  return teile;
}

Befund pruefe(bool soll) {
  Befund b;
  b.soll = soll;
  std::vector<fs::path> soll_teile;
  try {
    soll_teile = _soll_teile();
    b.soll_wert = als_wert(soll_teile);
  } catch (const AutostartZielFehlt& e) {
    soll_teile.clear();
    b.detail = e.what();
  } catch (const std::exception& e) {
    soll_teile.clear();
    b.detail = fehler_text(e);
  }
  const Eintrag ist = _read();
  const std::vector<fs::path>& ist_teile = ist.teile;
  b.wert = ist.wert;
  b.steht = b.wert.find_first_not_of(" \t\r\n") != std::string::npos;
  if (!ist_teile.empty()) b.ziel = ist_teile.front();
  b.ziel_da = b.ziel && ist_datei(*b.ziel);
  for (std::size_t i = 1; b.ziel_da && i < ist_teile.size(); ++i) {
    if (klein(ist_teile[i].extension().string()) == ".exe") b.ziel_da = ist_datei(ist_teile[i]);
  }
  b.abgeschaltet = b.steht && _abgeschaltet();
  bool passt = !soll_teile.empty() && soll_teile.size() == ist_teile.size();
  const bool wie_windows = !_eintrag_des_desktops();
  for (std::size_t i = 0; passt && i < soll_teile.size(); ++i) {
    passt = _norm(soll_teile[i], wie_windows) == _norm(ist_teile[i], wie_windows);
  }

  if (!soll) {
    b.stimmt = !b.steht;
    b.grund = std::string(b.stimmt ? GRUND_OK : GRUND_STEHT_NOCH);
    return b;
  }
  b.stimmt = false;
  if (soll_teile.empty()) {
    b.grund = std::string(GRUND_KEIN_ZIEL);
  } else if (!b.steht) {
    b.grund = std::string(GRUND_NICHT_GESETZT);
  } else if (!b.ziel_da) {
    b.grund = std::string(GRUND_ZIEL_FEHLT);
    b.detail = b.ziel ? b.ziel->string() : std::string();
  } else if (!passt) {
    b.grund = std::string(GRUND_FALSCHER_PFAD);
    b.detail = b.wert;
  } else if (b.abgeschaltet) {
    b.grund = std::string(GRUND_ABGESCHALTET);
  } else {
    b.stimmt = true;
    b.grund = std::string(GRUND_OK);
  }
  return b;
}

Befund enable() {
  std::vector<fs::path> befehl;
  try {
    befehl = _soll_teile();
  } catch (const AutostartZielFehlt& e) {
    Befund b = pruefe(true);
    b.grund = std::string(GRUND_KEIN_ZIEL);
    b.detail = e.what();
    b.stimmt = false;
    _log("enable abgebrochen " + b.zeile());
    return b;
  }
  try {
    _write(befehl);
  } catch (const std::exception& e) {
    Befund b = pruefe(true);
    b.stimmt = false;
    b.grund = std::string(GRUND_SCHREIBFEHLER);
    b.detail = fehler_text(e);
    _log("enable fehlgeschlagen " + b.zeile());
    return b;
  }
  _cleanup_legacy();
  Befund b = pruefe(true);
  _log("enable " + b.zeile());
  return b;
}

Befund disable() {
  try {
    _delete();
  } catch (const std::exception& e) {
    Befund b = pruefe(false);
    b.stimmt = false;
    b.grund = std::string(GRUND_SCHREIBFEHLER);
    b.detail = fehler_text(e);
    _log("disable fehlgeschlagen " + b.zeile());
    return b;
  }
  _cleanup_legacy();
  Befund b = pruefe(false);
  _log("disable " + b.zeile());
  return b;
}

Befund aufraeumen() {
  const std::pair<const char*, void (*)()> schritte[] = {
      {"run-wert", _delete}, {"merkposten", _approved_loeschen}, {"alte-wege", _cleanup_legacy}};
  for (const auto& [name, schritt] : schritte) {
    try {
      schritt();
    } catch (const std::exception& e) {
      _log(std::string("aufraeumen schritt=") + name + " fehler=" + fehler_text(e));
    } catch (...) {
      _log(std::string("aufraeumen schritt=") + name + " fehler=unbekannt");
    }
  }
  Befund b = pruefe(false);
  if (b.stimmt && _approved_steht()) {
    b.stimmt = false;
    b.grund = std::string(GRUND_STEHT_NOCH);
    b.detail = "StartupApproved";
  }
  _log("aufraeumen " + b.zeile());
  return b;
}

Befund abgleichen(bool soll) {
  Befund b = pruefe(soll);
  if (soll && (b.grund == GRUND_NICHT_GESETZT || b.grund == GRUND_FALSCHER_PFAD || b.grund == GRUND_ZIEL_FEHLT)) {
    return enable();
  }
  if (!soll && b.grund == GRUND_STEHT_NOCH) return disable();
  _log("abgleich " + b.zeile());
  return b;
}

bool ist_aktiv() { return pruefe(true).stimmt; }

bool is_enabled() { return ist_aktiv(); }

Befund apply(bool enabled) { return abgleichen(enabled); }

std::string klartext(const Befund& b) {
  if (b.stimmt) return {};
  // The two sentences that name Windows' registry, for the desktop's entry.
  if (_eintrag_des_desktops()) {
    if (b.grund == GRUND_FALSCHER_PFAD) {
      return "Autostart wurde eingetragen, steht danach aber anders im Autostart-Eintrag des Desktops.";
    }
    if (b.grund == GRUND_SCHREIBFEHLER) {
      return "Autostart liess sich nicht speichern: kein Schreibzugriff auf den Autostart-Ordner.";
    }
  }
  static const std::pair<std::string_view, const char*> GRUND_TEXT[] = {
      {GRUND_KEIN_ZIEL,
       "Autostart nicht moeglich: Quorvel findet seine eigene Programmdatei nicht. Bitte die App neu installieren."},
      {GRUND_NICHT_GESETZT, "Autostart konnte nicht eingetragen werden. Windows hat den Eintrag nicht uebernommen."},
      {GRUND_FALSCHER_PFAD, "Autostart wurde eingetragen, steht danach aber anders in der Registry."},
      {GRUND_ZIEL_FEHLT, "Autostart-Eintrag zeigt auf eine Datei, die es nicht gibt."},
      {GRUND_ABGESCHALTET,
       "Windows hat den Autostart von Quorvel abgeschaltet. Im Task-Manager unter „Autostart“ wieder "
       "aktivieren."},
      {GRUND_STEHT_NOCH, "Der Autostart-Eintrag liess sich nicht entfernen."},
      {GRUND_SCHREIBFEHLER, "Autostart liess sich nicht speichern: kein Schreibzugriff auf die Registry."},
  };
  for (const auto& [grund, satz] : GRUND_TEXT) {
    if (b.grund == grund) return satz;
  }
  return "Autostart liess sich nicht einrichten.";
}

}  // namespace quorvel::autostart
