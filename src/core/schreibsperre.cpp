#include "core/schreibsperre.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/branding.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/user_account.h"

#ifndef QUORVEL_APP_START
#define QUORVEL_APP_START ""
#endif

namespace quorvel::schreibsperre {
namespace {

namespace fs = std::filesystem;

// The variables whose start values are saved for children.
constexpr std::string_view GESICHERTE_NAMEN[] = {"APPDATA", "LOCALAPPDATA", "PROGRAMDATA",
                                                 "USERPROFILE"};
// A run's throw-away folders live here; nothing in them is a real folder.
constexpr std::string_view TEMP_BEREICHE[] = {"/tmp", "/var/tmp"};

struct Zustand {
  std::mutex mutex;
  std::atomic<bool> armed{false};
  // Written once, before `armed` turns true; read-only afterwards.
  std::vector<fs::path> roh;
  std::vector<std::string> flach;
  std::string marke;
  std::vector<std::string> scharf_von;
};

Zustand& zustand() {
  // Never destroyed: the pending repeat counts are appended at exit, after
  // the static destructors, and every such write is checked here.
  static auto* z = new Zustand;
  return *z;
}

std::optional<std::string> umgebung(std::string_view name) {
  return platform::raw_environment_variable(name);
}

bool geerbt() {
  static const bool value = umgebung(UMGEBUNGSMARKE).value_or("") == "1";
  return value;
}

std::string konto_name() { return std::string(branding::APP_NAME) + "-Konto"; }

// A profile and the places below it where the data folder variables point.
void profil_basen(const fs::path& profil, std::vector<fs::path>& basen) {
  basen.push_back(profil);
  for (const char* variable : {"APPDATA", "LOCALAPPDATA"}) {
    if (auto relative = platform::profile_relative_folder(variable)) basen.push_back(profil / *relative);
  }
  basen.push_back(profil / "AppData" / "Roaming");
  basen.push_back(profil / "AppData" / "Local");
}

Quellen jetzt() {
  Quellen q;
  if (!geerbt()) {
    for (auto folder : {platform::KnownFolder::RoamingAppData, platform::KnownFolder::LocalAppData,
                        platform::KnownFolder::ProgramData}) {
      q.start_basen.push_back(platform::known_folder_path(folder));
    }
    q.start_profil = platform::known_folder_path(platform::KnownFolder::Profile);
  }
  q.konto_home = platform::account_home();
  for (auto name : GESICHERTE_NAMEN) {
    std::string variable = std::string(GESICHERT_PRAEFIX) + std::string(name);
    if (auto value = umgebung(variable); value && !value->empty()) q.gesichert.emplace_back(variable, *value);
  }
  return q;
}

// Children inherit a redirected environment; they learn the real folders here.
void basen_sichern() {
  if (geerbt()) return;
  const platform::KnownFolder folders[] = {
      platform::KnownFolder::RoamingAppData, platform::KnownFolder::LocalAppData,
      platform::KnownFolder::ProgramData, platform::KnownFolder::Profile};
  for (std::size_t i = 0; i < std::size(folders); ++i) {
    std::string variable = std::string(GESICHERT_PRAEFIX) + std::string(GESICHERTE_NAMEN[i]);
    if (umgebung(variable).value_or("").empty()) {
      platform::set_environment_variable(variable, platform::known_folder_path(folders[i]).string());
    }
  }
}

std::string nachricht(const std::string& pfad, const fs::path& ordner, std::string_view weg) {
  return "SCHREIBSPERRE - '" + std::string(weg.empty() ? "unbekannt" : weg) +
         "' wollte in einen ECHTEN Datenordner schreiben:\n    " + pfad + "\n  liegt in " +
         ordner.string() +
         "\n  Dort liegen key.bin (Postfach-Schluessel), account.bin (seine Anmeldung)\n"
         "  und config.json.\n"
         "\n"
         "  STATTDESSEN, vor dem ersten Schreiben:\n"
         "      einen frischen Wegwerfordner anlegen, dessen Name mit quorvel-mess- beginnt,\n"
         "      APPDATA, LOCALAPPDATA und QUORVEL_APPDATA darauf setzen\n"
         "      (in Tests: quorvel::testing::DataFolderTest).\n"
         "  Ist das hier wirklich das Programm selbst, dann es als das Programm starten:\n"
         "      tools/run.sh\n";
}

void arm(std::string_view grund) {
  Zustand& z = zustand();
  platform::set_environment_variable(UMGEBUNGSMARKE, "1");
  std::lock_guard lock(z.mutex);
  z.scharf_von.emplace_back(grund.empty() ? "scharf()" : grund);
  if (z.armed) return;
  z.roh = echte_ordner(jetzt());
  if (z.roh.empty()) {
    throw SperreVerletzt("die echten Ordner (%APPDATA%\\" + std::string(branding::APP_NAME) +
                         ", %LOCALAPPDATA%\\" + std::string(branding::APP_NAME) +
                         " ...) liessen sich nicht ermitteln. Ohne sie kann die Schreibsperre "
                         "nichts sperren. Darum hier Schluss statt gruen.");
  }
  basen_sichern();
  std::string marke = text::lower_utf8(branding::APP_NAME);
  bool alle = true;
  for (const auto& ordner : z.roh) {
    z.flach.push_back(path_key::form(ordner));
    alle = alle && text::lower_utf8(z.flach.back()).find(marke) != std::string::npos;
  }
  if (alle) z.marke = marke;
  z.armed = true;
}

bool als_app_gestartet() {
  std::string_view start = QUORVEL_APP_START;
  fs::path exe = platform::own_executable();
  return !start.empty() && !exe.empty() && path_key::form(exe) == path_key::form(fs::path(start));
}

// The decision when the lock is first loaded into the process.
void laden() {
  static std::once_flag once;
  std::call_once(once, [] {
    Prozess p;
    p.geerbt = geerbt();
    p.verpackt = paths::is_frozen();
    p.testbuild = p.verpackt && !testmarke_ueber(platform::own_executable().parent_path()).empty();
    p.als_app_gestartet = als_app_gestartet();
    if (!darf_schreiben(p)) arm(IMPORT_GRUND);
  });
}

// The lock decides as the program starts, before main can redirect anything.
[[maybe_unused]] const bool GELADEN = (laden(), true);

}  // namespace

bool darf_schreiben(const Prozess& p) {
  if (p.geerbt || p.testbuild) return false;
  return p.verpackt || p.als_app_gestartet;
}

fs::path testmarke_ueber(const fs::path& ordner, std::string_view name) {
  try {
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(ordner), ec);
    if (ec) return {};
    while (true) {
      fs::path candidate = folder / name;
      if (fs::is_regular_file(candidate, ec)) return candidate;
      if (!folder.has_relative_path()) return {};
      folder = folder.parent_path();
    }
  } catch (...) {
    return {};
  }
}

std::vector<fs::path> echte_ordner(const Quellen& q) {
  std::vector<fs::path> basen = q.start_basen;
  if (q.start_profil) profil_basen(*q.start_profil, basen);
  if (q.konto_home) profil_basen(*q.konto_home, basen);
  for (const auto& [name, value] : q.gesichert) {
    if (name.find("USERPROFILE") != std::string::npos) {
      profil_basen(value, basen);
    } else {
      basen.emplace_back(value);
    }
  }
  std::vector<fs::path> result;
  std::vector<std::string> taken;
  for (const auto& base : basen) {
    if (base.empty() || !base.is_absolute()) continue;
    for (const auto& name : {std::string(branding::APP_NAME), konto_name()}) {
      fs::path entry = base / name;
      std::string form = path_key::form(entry);
      bool in_temp = false;
      for (auto temp : TEMP_BEREICHE) in_temp = in_temp || path_key::within(form, temp);
      if (in_temp || std::find(taken.begin(), taken.end(), form) != taken.end()) continue;
      taken.push_back(form);
      result.push_back(entry);
    }
  }
  return result;
}

void scharf(std::string_view grund) {
  laden();
  arm(grund);
}

bool ist_scharf() {
  laden();
  return zustand().armed;
}

std::vector<fs::path> geschuetzte() {
  laden();
  if (!zustand().armed) return {};
  return zustand().roh;
}

void pruefen(const fs::path& target, std::string_view weg) {
  laden();
  Zustand& z = zustand();
  if (!z.armed) return;
  std::string text = target.string();
  if (text.empty()) return;
  if (!z.marke.empty() && text::lower_utf8(text).find(z.marke) == std::string::npos) return;
  std::string form = path_key::form(target);
  for (std::size_t i = 0; i < z.flach.size(); ++i) {
    if (path_key::within(form, z.flach[i])) throw SperreVerletzt(nachricht(text, z.roh[i], weg));
  }
}

}  // namespace quorvel::schreibsperre
