// The display's start with the full picture: whether the existing starter
// can take it, the switches it gets, the clean-up of earlier pictures, where
// the new program finds the description again, and the log line.

#include <algorithm>
#include <string>
#include <system_error>

#include "core/file_ops.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "update/app_update/app_update.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;
namespace uebergabe = ui_qml::update_uebergabe;

// A display job's folder is named by its id: 32 lower-case hex digits.
bool ist_auftragsname(const std::string& name) {
  return name.size() == 32 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool ist_datei(const fs::path& pfad) {
  std::error_code ec;
  return fs::is_regular_file(pfad, ec);
}

// One removal; a file that is absent or cannot go is skipped.
bool entfernt(const fs::path& datei) {
  try {
    return !file_ops::remove(datei);
  } catch (...) {
    return false;
  }
}

}  // namespace

void protokoll(std::string_view text) noexcept {
  try {
    asr_upgrade::protokoll("grosses bild: " + std::string(text));
  } catch (...) {
    // A lost line never touches the update.
  }
}

bool starter_kennt_schalter(std::string_view starter) {
  std::string breit;
  for (char c : SCHALTER) {
    breit.push_back(c);
    breit.push_back('\0');
  }
  return starter.find(breit) != std::string_view::npos;
}

std::vector<std::string> argumente(const fs::path& daten_pfad, const std::optional<fs::path>& schrift) {
  std::vector<std::string> liste = {std::string(SCHALTER), daten_pfad.string()};
  if (schrift) {
    liste.emplace_back(SCHALTER_SCHRIFT);
    liste.push_back(schrift->string());
  }
  return liste;
}

std::optional<fs::path> schriftordner(const std::optional<fs::path>& wurzel) {
  try {
    const fs::path ordner = (wurzel ? *wurzel : paths::app_root()) / "assets" / "fonts";
    for (std::string_view name : SCHRIFTEN) {
      if (!ist_datei(ordner / name)) return std::nullopt;
    }
    return ordner;
  } catch (...) {
    return std::nullopt;
  }
}

int alte_bilder_entfernen(const fs::path& wurzel, const std::optional<std::string>& ausser) {
  int geloescht = 0;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(wurzel, ec), ende; !ec && it != ende; it.increment(ec)) {
      std::error_code art;
      const std::string name = it->path().filename().string();
      if (!it->is_directory(art) || !ist_auftragsname(name) || (ausser && name == *ausser)) continue;
      const fs::path bild = it->path() / uebergabe::BILD_NAME;
      geloescht += entfernt(bild) ? 1 : 0;
      geloescht += entfernt(fs::path(bild.native() + std::string(uebergabe::NEU))) ? 1 : 0;
    }
  } catch (...) {
    // The walk ends; what went is counted.
  }
  return geloescht;
}

std::optional<fs::path> daten_pfad(app_update::AppUpdate& app_update) {
  try {
    const nlohmann::ordered_json job = app_update.job();
    const auto id = job.is_object() ? job.find("id") : job.end();
    const std::string name = id != job.end() ? json_wert::text_oder_leer(*id) : std::string();
    const auto anzeige = app_update.anzeige();
    const std::optional<fs::path> wurzel = anzeige ? anzeige->root() : std::nullopt;
    if (name.empty() || !wurzel) return std::nullopt;
    const fs::path pfad = *wurzel / name / uebergabe::DATEN_NAME;
    if (ist_datei(pfad)) return pfad;
  } catch (...) {
  }
  return std::nullopt;
}

std::vector<std::string> start_argumente(const Anfrage& grossbild, const fs::path& ordner, std::string_view starter,
                                         const std::optional<fs::path>& wurzel) {
  if (!grossbild) return {};
  try {
    if (!starter_kennt_schalter(starter)) {
      protokoll("der vorhandene Starter kennt den Schalter nicht, kleines Fenster");
      return {};
    }
    alte_bilder_entfernen(ordner.parent_path(), ordner.filename().string());
    const std::optional<fs::path> pfad = grossbild(ordner);
    if (!pfad) return {};
    if (!ist_datei(*pfad) || !ist_datei(pfad->parent_path() / uebergabe::BILD_NAME)) {
      protokoll("Übergabedatei oder Bild fehlt, kleines Fenster");
      return {};
    }
    return argumente(*pfad, schriftordner(wurzel));
  } catch (...) {
    protokoll("Fehler " + fehlerart() + " beim Vorbereiten, kleines Fenster");
    return {};
  }
}

}  // namespace quorvel::update_grossbild
