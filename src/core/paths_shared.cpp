#include "core/paths_shared.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/file_ops.h"
#include "core/logging.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "core/paths_intern.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/user_account.h"

namespace quorvel::paths {
namespace {

namespace fs = std::filesystem;

struct Proben {
  std::mutex mutex;
  std::map<std::string, bool> urteile;
  // Two threads probing one folder would share one probe file name.
  std::mutex probe;
};

Proben& proben() {
  static Proben p;
  return p;
}

std::optional<bool> erinnertes_urteil(const std::string& key) {
  std::lock_guard lock(proben().mutex);
  auto found = proben().urteile.find(key);
  if (found == proben().urteile.end()) return std::nullopt;
  return found->second;
}

void urteil_merken(const std::string& key, bool urteil) {
  std::lock_guard lock(proben().mutex);
  proben().urteile[key] = urteil;
}

std::string benutzername() {
  auto set = [](const char* name) {
    auto value = platform::raw_environment_variable(name);
    return value && !value->empty() ? value : std::nullopt;
  };
  std::string name(text::strip_utf8(set("USERNAME").value_or(set("USER").value_or(""))));
  if (!name.empty()) return name;
  auto login = platform::login_name();
  return login.ok() ? login.value : "unbekannt";
}

bool eintrag_vertraut(const fs::path& pfad, Nutzung nutzung) {
  auto rights = platform::entry_rights(pfad);
  if (!rights.ok() || rights.value.link) return false;
  if (rights.value.others_may_write && !(rights.value.folder && rights.value.sticky)) return false;
  return nutzung == Nutzung::Lesen || rights.value.owner_trusted;
}

bool inhalt_vertraut(const fs::path& ordner, Nutzung nutzung) {
  std::error_code ec;
  fs::recursive_directory_iterator it(ordner, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!eintrag_vertraut(it->path(), nutzung)) return false;
  }
  return !ec;
}

// All of `gemeinsam` before its last separator, or `gemeinsam` itself.
std::string ordner_teil(const std::string& gemeinsam) {
  auto cut = gemeinsam.find_last_of('/');
  return cut == std::string::npos ? gemeinsam : gemeinsam.substr(0, cut);
}

bool existiert(const std::string& pfad) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(pfad, ec));
}

}  // namespace

fs::path data_root() {
  if (is_frozen()) return nutzerordner("LOCALAPPDATA", branding::APP_NAME);
  return app_root();
}

std::string shared_root() {
  if (!is_frozen()) return {};
  std::string basis = platform::environment_variable("PROGRAMDATA").value_or("");
  if (basis.empty()) return {};
  return (fs::path(basis) / branding::APP_NAME).string();
}

fs::path unter(const fs::path& basis, std::string_view rel) {
  fs::path pfad = basis;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = std::min(rel.find('/', start), rel.size());
    if (end > start) pfad /= std::string(rel.substr(start, end - start));
    start = end + 1;
  }
  return pfad;
}

std::string gemeinsam_fuer(std::string_view rel) {
  std::string wurzel = shared_root();
  if (wurzel.empty()) return {};
  return unter(wurzel, rel).string();
}

bool ist_gemeinsam(std::string_view pfad) {
  std::string wurzel = shared_root();
  if (wurzel.empty() || pfad.empty()) return false;
  return path_key::within(path_key::form(fs::path(pfad)), path_key::form(wurzel));
}

std::string benutzer_kuerzel() {
  return sha256::hex(text::lower_utf8(benutzername())).substr(0, 8);
}

bool beschreibbar(const std::string& ordner, bool neu_pruefen) {
  if (ordner.empty()) return false;
  std::string key = path_key::form(ordner);
  if (!neu_pruefen) {
    if (auto urteil = erinnertes_urteil(key)) return *urteil;
  }
  fs::path probe = fs::path(ordner) / (std::string(SCHREIBPROBE_MARKE) + benutzer_kuerzel() + "-" +
                                       std::to_string(platform::current_process_id()));
  std::lock_guard serial(proben().probe);
  bool urteil = false;
  try {
    urteil = !file_ops::create_directories(ordner) && !atomic_file::replace(probe, "1");
  } catch (...) {
    file_ops::remove(probe);
    throw;
  }
  file_ops::remove(probe);
  urteil_merken(key, urteil);
  return urteil;
}

void schreibprobe_vergessen() {
  std::lock_guard lock(proben().mutex);
  proben().urteile.clear();
}

bool vertraut(const std::string& pfad, Nutzung nutzung) {
  if (!ist_gemeinsam(pfad)) return true;
  try {
    fs::path voll = fs::absolute(fs::path(pfad)).lexically_normal();
    fs::path wurzel = fs::path(shared_root()).lexically_normal();
    auto tiefe = static_cast<std::size_t>(
        std::count_if(wurzel.begin(), wurzel.end(), [](const fs::path& t) { return !t.empty(); }));
    fs::path kette;
    std::size_t stufe = 0;
    for (const auto& teil : voll) {
      if (teil.empty()) continue;
      kette /= teil;
      if (++stufe >= tiefe && !eintrag_vertraut(kette, nutzung)) return false;
    }
    std::error_code ec;
    return !fs::is_directory(fs::symlink_status(voll, ec)) || inhalt_vertraut(voll, nutzung);
  } catch (...) {
    return false;
  }
}

std::string waehle(const std::string& eigen, const std::string& gemeinsam, const Da& da,
                   Nutzung nutzung) {
  const Da& test = da ? da : Da(existiert);
  if (test(eigen)) return eigen;
  if (gemeinsam.empty()) return eigen;
  if (test(gemeinsam)) {
    if (vertraut(gemeinsam, nutzung)) return gemeinsam;
    logging::get("paths").warning(
        "[gemeinsam] eine Ablage im gemeinsamen Ordner ist nicht vertrauenswuerdig "
        "(fremder Besitzer, fremde Schreibrechte oder Verknuepfung); der eigene Ordner gilt");
    return eigen;
  }
  if (beschreibbar(ordner_teil(gemeinsam))) return gemeinsam;
  return eigen;
}

std::string neben(const std::string& ziel, std::string_view endung) {
  if (ist_gemeinsam(ziel)) return ziel + "." + benutzer_kuerzel() + std::string(endung);
  return ziel + std::string(endung);
}

}  // namespace quorvel::paths
