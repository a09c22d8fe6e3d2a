#include "discord/profil/manager.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/logdatei.h"
#include "core/schreibsperre.h"
#include "core/log_schwaerzen.h"
#include "discord/leveldb/fehler.h"
#include "discord/leveldb/keybinds.h"
#include "discord/leveldb/snapshot.h"
#include "discord/leveldb/wertcodec.h"
#include "discord/push_mute.h"
#include "platform/byte_lock.h"
#include "platform/known_folders.h"

namespace quorvel::discord::profil {
namespace {

namespace fs = std::filesystem;
using discord_pushmute::PushMuteError;
using leveldb::JsWert;

[[noreturn]] void fehler(const std::string& suffix) { throw PushMuteError("discord.setup.error." + suffix); }

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

fs::path aufgeloest(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

// Windows compares paths without regard to letter case.
bool gleicher_pfad(const fs::path& a, const fs::path& b) { return klein(a.string()) == klein(b.string()); }

fs::path zwei_hoch(const fs::path& p) { return p.parent_path().parent_path(); }

struct Spaet {
  std::mutex guard;
  bool waiting = false;
  std::jthread faden;
};

Spaet& spaet() {
  static Spaet s;
  return s;
}

void faden_name(const char* name) {
  // Linux keeps 15 bytes of a thread's name.
  char kurz[16] = {};
  std::snprintf(kurz, sizeof kurz, "%.15s", name);
  pthread_setname_np(pthread_self(), kurz);
}

const std::map<std::string, std::string>& fehler_suffix() {
  static const std::map<std::string, std::string> m{{"conflict", "conflict"},
                                                    {"changed", "profile_changed"},
                                                    {"ownership", "profile_changed"},
                                                    {"schema", "profile_schema"},
                                                    {"missing", "discord"}};
  return m;
}

std::optional<JsWert> json_datei(const fs::path& pfad) noexcept {
  try {
    std::string text;
    if (file_ops::read(pfad, text)) return std::nullopt;
    return leveldb::js_parse(leveldb::aus_utf8(text));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::mutex& profil_lock() {
  static std::mutex m;
  return m;
}

void spaetstart_beenden() noexcept {
  std::jthread faden;
  {
    const std::lock_guard lock(spaet().guard);
    faden = std::move(spaet().faden);
  }
  if (faden.joinable()) {
    faden.request_stop();
    faden.join();
  }
}

bool spaetstart_laeuft() noexcept {
  const std::lock_guard lock(spaet().guard);
  return spaet().waiting;
}

std::optional<fs::path> storage_dir(const std::optional<fs::path>& exe, const fs::path& roaming) {
  if (!exe || roaming.empty()) return std::nullopt;
  return roaming / klein(zwei_hoch(*exe).filename().string()) / "Local Storage" / "leveldb";
}

std::optional<fs::path> profile_target(Umgebung& u) {
  const fs::path roaming = u.roaming_folder();
  if (roaming.empty()) return std::nullopt;
  return roaming / "discord" / "Local Storage" / "leveldb";
}

bool is_protected(const fs::path& target) noexcept {
  try {
    const auto echt = platform::raw_environment_variable(std::string(schreibsperre::GESICHERT_PRAEFIX) + "APPDATA");
    if (!echt || echt->empty()) return false;
    const fs::path wurzel = aufgeloest(*echt);
    const fs::path ziel = aufgeloest(target);
    const auto [w, z] = std::mismatch(wurzel.begin(), wurzel.end(), ziel.begin(), ziel.end());
    return w == wurzel.end();
  } catch (...) {
    return false;
  }
}

bool nur_variante(Umgebung& u) {
  const fs::path roaming = u.roaming_folder();
  if (roaming.empty()) return false;
  std::error_code ec;
  if (fs::exists(roaming / "discord" / "Local Storage" / "leveldb" / "CURRENT", ec)) return false;
  for (const char* name : VARIANTEN) {
    if (fs::is_directory(roaming / name / "Local Storage" / "leveldb", ec)) return true;
  }
  return false;
}

ProfileManager::ProfileManager(fs::path ort, std::shared_ptr<Umgebung> umgebung)
    : local(std::move(ort)),
      receipt(local / RECEIPT_DATEI),
      fremd(local / FREMD_DATEI),
      target(profile_target(*umgebung)),
      u_(std::move(umgebung)) {}

void ProfileManager::step(int nummer) noexcept {
  try {
    if (on_step) on_step(nummer);
  } catch (...) {
  }
}

// Processes of this install: named discord.exe and running from two
// levels below `base`. A process whose path cannot be resolved is skipped.
bool ProfileManager::mitglied(const Prozess& p, const fs::path& base) const {
  if (klein(p.name) != "discord.exe" || !p.exe) return false;
  try {
    return gleicher_pfad(zwei_hoch(aufgeloest(*p.exe)), aufgeloest(base));
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

std::vector<Prozess> ProfileManager::members(const fs::path& base) {
  std::vector<Prozess> out;
  for (Prozess& p : u_->prozesse()) {
    if (mitglied(p, base)) out.push_back(std::move(p));
  }
  return out;
}

bool ProfileManager::discord_running(const fs::path& base) {
  for (const Prozess& p : u_->prozesse()) {
    if (mitglied(p, base)) return true;
  }
  return false;
}

bool ProfileManager::stop(const fs::path& base, std::vector<Prozess> procs) {
  const double deadline = u_->jetzt() + STOP_TIMEOUT;
  if (procs.empty()) return true;
  // Asked first to close by itself, as its own quit would, so its storage
  // and log are not torn; the forced end follows for what is left.
  for (const Prozess& p : procs) u_->schliessen_bitten(p);
  if (u_->warten(procs, std::min(CLOSE_GRACE, std::max(0.1, deadline - u_->jetzt())))) procs = members(base);
  while (!procs.empty()) {
    for (const Prozess& p : procs) u_->beenden(p);
    const double remaining = deadline - u_->jetzt();
    u_->warten(procs, std::max(0.1, std::min(2.0, remaining)));
    procs = members(base);
    if (!procs.empty() && u_->jetzt() >= deadline) return false;
  }
  return true;
}

bool ProfileManager::storage_free(const std::optional<fs::path>& folder) {
  if (!folder) return false;
  const fs::path lock = *folder / "LOCK";
  std::error_code ec;
  if (!fs::exists(lock, ec)) return !ec;
  try {
    platform::ByteLock probe(lock);
    const bool frei = probe.try_lock();
    probe.unlock();
    return frei;
  } catch (...) {
    return false;
  }
}

bool ProfileManager::safe_to_start(const fs::path& base) { return !discord_running(base) && storage_free(target); }

void ProfileManager::launch(const fs::path& exe) {
  const fs::path root = zwei_hoch(exe);
  std::error_code ec;
  std::vector<std::string> befehl;
  if (fs::is_regular_file(root / "Update.exe", ec)) {
    befehl = {(root / "Update.exe").string(), "--processStart", exe.filename().string()};
  } else if (fs::is_regular_file(root / exe.filename(), ec)) {
    befehl = {(root / exe.filename()).string()};
  } else {
    befehl = {exe.string()};
  }
  try {
    u_->starten(befehl, root, true);
  } catch (const StartFehler&) {
    u_->starten(befehl, root, false);
  }
}

bool ProfileManager::window_ready(const fs::path& base) {
  const std::set<int> sichtbar = u_->sichtbare_fenster();
  if (sichtbar.empty()) return false;
  for (const Prozess& p : u_->prozesse()) {
    if (sichtbar.contains(p.pid) && mitglied(p, base)) return true;
  }
  return false;
}

bool ProfileManager::reopen(const fs::path& exe) {
  const fs::path base = zwei_hoch(exe);
  const double start = u_->jetzt();
  int launches = 0;
  std::optional<double> last;
  while (u_->jetzt() - start < REOPEN_TIMEOUT) {
    if (window_ready(base)) return true;
    const bool due = !last || u_->jetzt() - *last >= RETRY_AFTER;
    if (launches < 2 && due && safe_to_start(base)) {
      ++launches;
      last = u_->jetzt();
      try {
        launch(exe);
      } catch (const StartFehler&) {
      }
    }
    u_->schlafen(0.2);
  }
  if (window_ready(base)) return true;
  if (launches == 0) start_later(exe);
  return false;
}

void ProfileManager::start_later(const fs::path& exe) {
  Spaet& s = spaet();
  const std::lock_guard guard(s.guard);
  if (s.waiting) return;
  s.waiting = true;
  // A finished waiter of before is joined here; it ended its loop already.
  if (s.faden.joinable()) s.faden.join();
  ProfileManager kopie = *this;
  s.faden = std::jthread([kopie, exe](std::stop_token halt) mutable {
    faden_name("discord-spaetstart");
    const fs::path base = zwei_hoch(exe);
    bool fertig = false;
    try {
      const double deadline = kopie.u_->jetzt() + LATE_START_TIMEOUT;
      while (!halt.stop_requested() && kopie.u_->jetzt() < deadline) {
        if (kopie.window_ready(base)) {
          fertig = true;
          break;
        }
        if (profil_lock().try_lock()) {
          const std::lock_guard lock(profil_lock(), std::adopt_lock);
          if (kopie.safe_to_start(base)) {
            fertig = true;
            try {
              kopie.launch(exe);
              kopie.log("Discord spaet gestartet, Speicher war frei");
            } catch (const StartFehler&) {
            }
          }
        }
        if (fertig) break;
        kopie.u_->schlafen(1.0);
      }
      if (!fertig && !halt.stop_requested()) kopie.log("Discord nicht gestartet: Speicher blieb gesperrt");
    } catch (...) {
    }
    const std::lock_guard guard(spaet().guard);
    spaet().waiting = false;
  });
}

bool ProfileManager::eigenes_discord_laeuft() {
  const auto exe = u_->installed_exe();
  std::optional<fs::path> base;
  if (exe) base = aufgeloest(zwei_hoch(*exe));
  for (const Prozess& p : u_->prozesse()) {
    if (klein(p.name) != "discord.exe") continue;
    if (!base || !p.exe) return true;
    try {
      if (gleicher_pfad(zwei_hoch(aufgeloest(*p.exe)), *base)) return true;
    } catch (const fs::filesystem_error&) {
      return true;
    }
  }
  return false;
}

void ProfileManager::check_stopped() {
  if (eigenes_discord_laeuft()) throw leveldb::ProfileError("running");
}

leveldb::Ergebnis ProfileManager::write(const std::string& mode) {
  return leveldb::outcome(mode, target.value_or(fs::path()), receipt, [this] { check_stopped(); });
}

void ProfileManager::log(const std::string& text) const noexcept {
  try {
    const std::time_t t = std::time(nullptr);
    std::tm lokal{};
    localtime_r(&t, &lokal);
    char zeit[32];
    std::strftime(zeit, sizeof zeit, "%Y-%m-%dT%H:%M:%S", &lokal);
    const std::string zeile = "[----] discord-profil: " + text + " zeit=" + zeit;
    (void)logdatei::anhaengen(local / "quorvel.log", log_schwaerzen::schwaerzen(zeile) + "\r\n");
  } catch (...) {
  }
}

std::optional<unsigned long long> ProfileManager::manifest_number() const noexcept {
  try {
    if (!target) return std::nullopt;
    std::string text;
    if (file_ops::read(*target / "CURRENT", text)) return std::nullopt;
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
      return std::nullopt;
    }
    const auto anfang = text.find_first_not_of(" \t\r\n\f\v");
    if (anfang == std::string::npos) return std::nullopt;
    text = text.substr(anfang, text.find_last_not_of(" \t\r\n\f\v") - anfang + 1);
    if (!text.starts_with("MANIFEST-")) return std::nullopt;
    const std::string zahl = text.substr(9);
    if (zahl.empty() || zahl.size() > 19 ||
        !std::all_of(zahl.begin(), zahl.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    return std::stoull(zahl);
  } catch (...) {
    return std::nullopt;
  }
}

bool ProfileManager::owns_binding() const noexcept {
  try {
    const auto beleg = json_datei(receipt);
    if (!beleg || !target) return false;
    const JsWert& schema = leveldb::get(*beleg, u"schema");
    const auto* ziel = leveldb::get(*beleg, u"target").als<std::u16string>();
    const JsWert& id = leveldb::get(*beleg, u"id");
    // The number 1, never true: the script's loose equality would take both.
    if (!schema.ist<leveldb::Ganzzahl>() || !leveldb::is_num(schema, 1) || !ziel ||
        *ziel != leveldb::aus_utf8(target->string()) || !id.ist<std::u16string>()) {
      return false;
    }
    leveldb::JsObjekt erwartet = leveldb::own_binding(*id.als<std::u16string>());
    return leveldb::same(leveldb::get(*beleg, u"binding"), erwartet);
  } catch (...) {
    return false;
  }
}

Bestand ProfileManager::bestand() const noexcept {
  try {
    if (!target) return {};
    const leveldb::Snapshot snap(*target);
    const JsWert v = leveldb::decode(snap.get(leveldb::KEY()));
    const JsWert& state = leveldb::get(v, u"_state");
    if (!state.ist<leveldb::JsObjekt>()) return {};
    if (owns_binding()) {
      const auto beleg = json_datei(receipt);
      if (beleg) {
        const auto& id = *leveldb::get(*beleg, u"id").als<std::u16string>();
        const JsWert& binding = leveldb::get(*beleg, u"binding");
        if (leveldb::same(leveldb::get(state, id), binding)) return {"eigen", id, binding};
      }
    }
    const auto fid = leveldb::bestehende_stummschaltung(v);
    if (!fid) return {};
    return {"fremd", *fid, leveldb::get(state, *fid)};
  } catch (...) {
    return {};
  }
}

bool ProfileManager::already_installed() const noexcept { return bestand().kind == "eigen"; }

bool ProfileManager::binding_ready() const noexcept {
  try {
    if (owns_binding()) return true;
    const auto note = json_datei(fremd);
    if (!note || !target) return false;
    const JsWert& binding = leveldb::get(*note, u"binding");
    const auto* ziel = leveldb::get(*note, u"target").als<std::u16string>();
    return leveldb::is_num(leveldb::get(*note, u"schema"), 1) && leveldb::get(*note, u"schema").ist<leveldb::Ganzzahl>() &&
           leveldb::get(*note, u"fremd") == JsWert(true) && ziel && *ziel == leveldb::aus_utf8(target->string()) &&
           binding.ist<leveldb::JsObjekt>() && leveldb::get(*note, u"id").ist<std::u16string>() &&
           leveldb::get(binding, u"id") == leveldb::get(*note, u"id") &&
           leveldb::get(binding, u"action") == JsWert(std::u16string(u"PUSH_TO_MUTE")) &&
           leveldb::get(binding, u"enabled") == JsWert(true) &&
           leveldb::js_stringify(leveldb::get(binding, u"shortcut")) == u"[[0,135,1]]";
  } catch (...) {
    return false;
  }
}

void ProfileManager::fremd_merken(const std::u16string& ident, const JsWert& binding) {
  if (const auto f = file_ops::create_directories(local)) throw std::system_error(f, "note folder");
  // The note's own layout: ", " and ": " between members, non-ASCII raw.
  const std::u16string text = u"{\"schema\": 1, \"target\": " +
                              leveldb::js_stringify(leveldb::aus_utf8(target.value_or(fs::path()).string())) +
                              u", \"id\": " + leveldb::js_stringify(ident) + u", \"binding\": " +
                              leveldb::js_stringify(binding) + u", \"fremd\": true}";
  if (const auto f = atomic_file::replace(fremd, leveldb::nach_utf8(text))) throw std::system_error(f, "note write");
  const auto f = file_ops::remove(receipt);
  if (f && f != std::errc::no_such_file_or_directory) throw std::system_error(f, "receipt remove");
}

bool ProfileManager::change(const std::string& mode, const std::function<void(const std::string&)>& progress,
                            bool restart) {
  static const std::map<std::string, int> NUMMER{{"close", 1}, {"write", 2}, {"reopen", 3}};
  const auto report = [&](const std::string& name) {
    step(NUMMER.at(name));
    if (progress) progress(name);
  };
  if (!u_->available() || !target) fehler("profile_runtime");
  if (is_protected(*target)) fehler("profile_runtime");
  std::error_code ec;
  if (mode == "remove") {
    const auto f = file_ops::remove(fremd);
    if (f && f != std::errc::no_such_file_or_directory) throw std::system_error(f, "note remove");
    if (!fs::exists(receipt, ec)) return true;
  }
  if (mode == "install") {
    const Bestand b = bestand();
    if (b.kind == "eigen") {
      report("write");
      return true;
    }
    if (b.kind == "fremd") {
      report("write");
      fremd_merken(b.id, b.binding);
      return true;
    }
  }
  std::unique_lock lock(profil_lock(), std::try_to_lock);
  if (!lock.owns_lock()) fehler("busy");
  bool stopped = false;
  std::optional<fs::path> exe;
  const std::optional<unsigned long long> manifest = manifest_number();
  const auto zahl = [](const std::optional<unsigned long long>& n) { return n ? std::to_string(*n) : "None"; };
  const auto aufraeumen = [&] {
    if (!stopped || !exe) return;
    report("reopen");
    const bool offen = reopen(*exe);
    log(mode + ": Discord wieder offen=" + (offen ? "True" : "False"));
    const auto after = manifest_number();
    if (manifest && *manifest != 0 && after && *after < *manifest) {
      // The folder is named relative to the data folder: log lines carry no paths.
      log(mode + ": ALARM Discord-Profil neu angelegt (MANIFEST " + zahl(manifest) + " -> " + zahl(after) +
          "), Sicherung unter " + std::string(leveldb::BACKUPS_ORDNER));
    }
  };
  try {
    log(mode + ": Start, Profil MANIFEST=" + zahl(manifest));
    exe = u_->installed_exe();
    if (exe) {
      const std::string stem = klein(exe->stem().string());
      if (std::find(std::begin(VARIANTEN), std::end(VARIANTEN), stem) != std::end(VARIANTEN)) {
        fehler("discord_variant");
      }
    }
    if (!exe || klein(exe->filename().string()) != "discord.exe") fehler("discord");
    std::vector<Prozess> victims;
    try {
      const fs::path base = aufgeloest(zwei_hoch(*exe));
      for (Prozess& p : u_->prozesse()) {
        if (klein(p.name) != "discord.exe") continue;
        if (!p.exe || !gleicher_pfad(zwei_hoch(aufgeloest(*p.exe)), base)) fehler("permissions");
        victims.push_back(std::move(p));
      }
      if (!victims.empty() && !restart) fehler("restart_needed");
      stopped = !victims.empty();
      if (stopped) {
        report("close");
        if (!stop(base, std::move(victims))) {
          log(mode + ": Discord liess sich nicht ganz beenden");
          fehler("stop");
        }
      }
      if (eigenes_discord_laeuft()) fehler("busy");
    } catch (const ProzessInfoFehler&) {
      fehler("permissions");
    }
    const double free_by = u_->jetzt() + STORAGE_GRACE;
    while (!storage_free(target)) {
      if (u_->jetzt() >= free_by) {
        log(mode + ": Discords Speicher noch gesperrt");
        fehler("stop");
      }
      u_->schlafen(0.2);
    }
    report("write");
    const leveldb::Ergebnis data = write(mode);
    if (!data.ok) {
      const auto it = fehler_suffix().find(data.error);
      fehler(it != fehler_suffix().end() ? it->second : "storage");
    }
    if (data.fremd) {
      fremd_merken(*data.fremd, data.binding);
    } else if (mode == "install") {
      const auto f = file_ops::remove(fremd);
      if (f && f != std::errc::no_such_file_or_directory) throw std::system_error(f, "note remove");
    }
    log(mode + ": Profil geschrieben");
  } catch (...) {
    try {
      aufraeumen();
    } catch (...) {
    }
    throw;
  }
  aufraeumen();
  return true;
}

void ProfileManager::open_discord() {
  std::unique_lock lock(profil_lock(), std::try_to_lock);
  if (!lock.owns_lock()) fehler("busy");
  const auto exe = u_->installed_exe();
  if (!exe) fehler("discord");
  if (!storage_free(storage_dir(exe, u_->roaming_folder()))) fehler("stop");
  try {
    launch(*exe);
  } catch (const StartFehler&) {
    fehler("discord");
  }
}

}  // namespace quorvel::discord::profil
