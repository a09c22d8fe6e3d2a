#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "core/path_key.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/whispercpp/ordner_vertrauen.h"
#include "dictation/engines/whispercpp/protokoll.h"
#include "models/engine_provision/engine_provision.h"
#include "models/engine_provision/intern.h"

namespace fs = std::filesystem;

namespace quorvel::engine_provision {

namespace {

// (modification time in ns, size) of a status query that follows links.
using Punkt = std::optional<std::pair<std::int64_t, std::int64_t>>;
using Stempel = std::array<Punkt, 4>;

struct Urteil {
  Stempel stempel;
  double zeit = 0.0;
  std::string grund;
};

// Held only for single lookups and stores, never while a folder is examined.
std::mutex merker_mutex;
std::map<std::string, Urteil> merker;

Punkt punkt(const fs::path& pfad) {
  struct stat st {};
  if (pfad.empty() || ::stat(pfad.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                        static_cast<std::int64_t>(st.st_size));
}

Stempel stempel(const fs::path& ordner) {
  return {punkt(ordner / _EXE_NAME), punkt(ordner / _INSTALLED_MARKER), punkt(ordner),
          punkt(paths::shared_root())};
}

}  // namespace

std::string _eigener_whisper_dir() { return (paths::data_root() / "whisper").string(); }

std::string whisper_dir() {
  std::string eigen = _eigener_whisper_dir();
  std::string gemeinsam = _gemeinsam_oder_leer(paths::gemeinsam_fuer("whisper"));
  return paths::waehle(eigen, gemeinsam, [](const std::string& pfad) { return _engine_da(pfad); });
}

std::string _gemeinsam_oder_leer(const std::string& ordner) {
  if (ordner.empty() || !paths::ist_gemeinsam(ordner)) return ordner;
  std::string schluessel = path_key::form(ordner);
  Stempel jetzt_stempel = stempel(ordner);
  double jetzt = _uhr()->seconds();
  std::optional<Urteil> alt;
  {
    std::lock_guard lock(merker_mutex);
    if (auto it = merker.find(schluessel); it != merker.end()) alt = it->second;
  }
  std::string grund;
  if (alt && alt->stempel == jetzt_stempel && jetzt - alt->zeit < _SICHER_TTL) {
    grund = alt->grund;
  } else {
    grund = _gemeinsam_unsicher_pruefen(ordner);
    if (!grund.empty() && (!alt || alt->grund != grund)) {
      whispercpp::protokoll("engine_provision: gemeinsamer Engine-Ordner wird nicht benutzt, eigene Kopie im Profil: " +
                            grund);
    }
    std::lock_guard lock(merker_mutex);
    merker[schluessel] = Urteil{jetzt_stempel, jetzt, grund};
  }
  return grund.empty() ? ordner : std::string();
}

std::string _gemeinsam_unsicher_pruefen(const std::string& ordner) noexcept {
  try {
    std::error_code ec;
    if (_engine_da(ordner) || fs::exists(fs::path(ordner) / _INSTALLED_MARKER, ec)) {
      return whispercpp::gemeinsamer_ordner_unsicher(ordner);
    }
    std::string wurzel = paths::shared_root();
    if (wurzel.empty() || !fs::exists(wurzel, ec)) return {};
    std::string eigene = whispercpp::eigene_sid();
    if (eigene.empty()) return "eigene Benutzerkennung nicht lesbar";
    if (path_key::form(fs::canonical(wurzel)) != path_key::form(wurzel)) return wurzel + " ist eine Verknüpfung";
    return whispercpp::pfad_unsicher(wurzel, true, eigene, true);
  } catch (const std::exception& e) {
    return "Prüfung fehlgeschlagen (" + engines::fehlerart(e) + ")";
  } catch (...) {
    return "Prüfung fehlgeschlagen (unbekannt)";
  }
}

void unsicher_vergessen() {
  std::lock_guard lock(merker_mutex);
  merker.clear();
}

}  // namespace quorvel::engine_provision
