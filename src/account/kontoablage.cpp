#include "account/kontoablage.h"

#include <mutex>
#include <set>
#include <system_error>

#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/file_ops.h"
#include "core/logging.h"
#include "core/paths.h"

namespace quorvel::kontoablage {
namespace {

namespace fs = std::filesystem;

std::recursive_mutex& sperre() {
  static std::recursive_mutex m;
  return m;
}

void melden(const std::string& text) noexcept {
  try {
    logging::get("konto").warning("{}", text);
  } catch (...) {
  }
}

fs::path programmwurzel() { return paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME); }

// The mirror of a file of the account folder; empty for any other file.
fs::path spiegel_von(const fs::path& ziel) {
  if (ziel.parent_path().filename() != branding::KONTO_ORDNER) return {};
  return programmwurzel() / ziel.filename();
}

bool lesen(const fs::path& pfad, std::string& inhalt) { return !file_ops::read(pfad, inhalt); }

// The account folder is made once per run (ordner); one removed since is
// made again before a file is put there.
void ordner_sichern(const fs::path& ziel) {
  std::error_code fehlt;
  if (fs::exists(ziel.parent_path(), fehlt)) return;
  if (const auto ec = file_ops::create_private_directory(ziel.parent_path())) throw std::system_error(ec);
}

bool weg_oder_leer(const fs::path& pfad) {
  const std::error_code ec = file_ops::remove(pfad);
  if (!ec || ec == std::errc::no_such_file_or_directory) return true;
  file_ops::Writer leeren;
  if (!leeren.open(pfad, false, false) && !leeren.close()) return true;
  melden(pfad.filename().string() + ": ließ sich beim Abmelden weder löschen noch leeren");
  return false;
}

}  // namespace

fs::path ordner() {
  const fs::path wurzel = programmwurzel();
  // Asked at every read of an account file: a folder once made is not made
  // again for the same program root (writes make it again if it went).
  static std::mutex gemacht_sperre;
  static std::set<fs::path> gemacht;
  const fs::path konto = wurzel.parent_path() / branding::KONTO_ORDNER;
  {
    const std::lock_guard lock(gemacht_sperre);
    if (gemacht.contains(konto)) return konto;
  }
  const std::error_code ec = file_ops::create_private_directory(konto);
  if (!ec) {
    const std::lock_guard lock(gemacht_sperre);
    gemacht.insert(konto);
    return konto;
  }
  static std::mutex gemeldet_sperre;
  static std::set<std::string> gemeldet;
  const std::lock_guard lock(gemeldet_sperre);
  if (gemeldet.insert(ec.message()).second) {
    melden("Kontoordner nicht anlegbar (" + ec.message() + "), Anmeldung bleibt am bisherigen Ort");
  }
  return wurzel;
}

void schreibe_atomar(const fs::path& ziel, std::string_view daten) {
  const std::lock_guard lock(sperre());
  if (const fs::path spiegel = spiegel_von(ziel); !spiegel.empty()) {
    bool geschrieben = false;
    try {
      geschrieben = !atomic_file::replace(spiegel, daten);
    } catch (...) {
    }
    if (!geschrieben) melden("Spiegel einer Kontodatei nicht geschrieben");
  }
  ordner_sichern(ziel);
  atomic_file::replace_or_throw(ziel, daten);
}

std::string uebernehmen(const fs::path& ziel, const std::function<bool(const std::string&)>& pruefe) {
  try {
    const std::lock_guard lock(sperre());
    const fs::path spiegel = spiegel_von(ziel);
    if (spiegel.empty()) return {};
    std::error_code ec;
    const bool ziel_da = fs::exists(ziel, ec);
    if (!fs::exists(spiegel, ec)) {
      static std::set<fs::path> erneuert;
      if (ziel_da && erneuert.insert(ziel).second) {
        std::string inhalt;
        if (lesen(ziel, inhalt) && !inhalt.empty()) (void)atomic_file::replace(spiegel, inhalt);
      }
      return {};
    }
    const auto spiegel_zeit = fs::last_write_time(spiegel);
    if (ziel_da && spiegel_zeit <= fs::last_write_time(ziel)) return {};
    std::string inhalt;
    if (!lesen(spiegel, inhalt) || inhalt.empty() || (pruefe && !pruefe(inhalt))) return {};
    ordner_sichern(ziel);
    atomic_file::replace_or_throw(ziel, inhalt);
    fs::last_write_time(ziel, spiegel_zeit);
    return ziel_da ? "neuer" : "fehlte";
  } catch (...) {
    melden("Uebernahme eines Kontodatei-Spiegels gescheitert");
    return {};
  }
}

bool spiegel_liegt(const fs::path& ziel) {
  const fs::path spiegel = spiegel_von(ziel);
  if (spiegel.empty()) return false;
  std::error_code ec;
  if (fs::exists(ziel, ec)) return false;
  const auto groesse = fs::file_size(spiegel, ec);
  return !ec && groesse > 0;
}

bool entfernen(const fs::path& ziel) {
  try {
    const std::lock_guard lock(sperre());
    bool alles = true;
    if (const fs::path spiegel = spiegel_von(ziel); !spiegel.empty()) alles = weg_oder_leer(spiegel);
    return weg_oder_leer(ziel) && alles;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::kontoablage
