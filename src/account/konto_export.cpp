#include "account/konto_export.h"

#include <string_view>
#include <system_error>

#include "account/konto_sicherheit.h"
#include "core/local_time.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/shell_open.h"

namespace quorvel::account::konto_export {
namespace {

namespace fs = std::filesystem;

// Two writers may pick the same free name at once; the loser of the race
// takes the next one. A folder that refuses every name still ends.
constexpr int NAMENSVERSUCHE = 1000;

bool ist_ordner(const fs::path& pfad) {
  std::error_code ec;
  return !pfad.empty() && fs::is_directory(pfad, ec);
}

bool belegt(const fs::path& pfad) {
  std::error_code ec;
  return fs::symlink_status(pfad, ec).type() != fs::file_type::not_found || (ec && ec != std::errc::no_such_file_or_directory);
}

Json ergebnis(bool ok, std::string code, std::string pfad = {}) {
  return Json{{"ok", ok}, {"code", std::move(code)}, {"pfad", std::move(pfad)}};
}

}  // namespace

fs::path downloads_ordner() {
  try {
    if (const auto xdg = platform::downloads_folder(); xdg && ist_ordner(*xdg)) return *xdg;
  } catch (...) {
  }
  const fs::path profil = platform::known_folder_path(platform::KnownFolder::Profile);
  if (ist_ordner(profil / "Downloads")) return profil / "Downloads";
  return profil;
}

std::optional<fs::path> gewaehlter_ordner(const std::string& ordner) {
  try {
    if (ordner.empty() || ordner.find('\0') != std::string::npos) return std::nullopt;
    fs::path pfad = fs::path(ordner).lexically_normal();
    if (!pfad.has_filename() && pfad.has_relative_path()) pfad = pfad.parent_path();
    if (!pfad.is_absolute() || !ist_ordner(pfad)) return std::nullopt;
    return pfad;
  } catch (...) {
    return std::nullopt;
  }
}

fs::path ziel_pfad(const fs::path& ordner, const std::optional<std::string>& heute) {
  const std::string datum = heute ? *heute : local_time::now("%Y-%m-%d");
  const std::string stamm = "Quorvel-Kontodaten-" + datum;
  fs::path kandidat = ordner / (stamm + ".json");
  for (long n = 2; belegt(kandidat); ++n) kandidat = ordner / (stamm + " (" + std::to_string(n) + ").json");
  return kandidat;
}

Json exportieren(const AccountState& st, const std::string& passwort, const std::string& ordner,
                 const std::string& code) {
  try {
    const std::optional<fs::path> gewaehlt =
        text::strip_utf8(ordner).empty() ? std::optional<fs::path>(downloads_ordner()) : gewaehlter_ordner(ordner);
    if (!gewaehlt || !ist_ordner(*gewaehlt)) return ergebnis(false, "ordner");
    const fs::path& ziel_ordner = *gewaehlt;
    const konto_sicherheit::Ergebnis e = konto_sicherheit::daten_exportieren(st, passwort, code);
    if (!e.ok) return ergebnis(false, e.code.empty() ? "keine_verbindung" : e.code);
    const Json daten = e.daten.value("export", Json::object());
    for (int versuch = 0; versuch < NAMENSVERSUCHE; ++versuch) {
      try {
        return ergebnis(true, "", konto_sicherheit::export_speichern(daten, ziel_pfad(ziel_ordner)).string());
      } catch (const std::system_error& fehler) {
        if (fehler.code() != std::errc::file_exists) break;
      } catch (...) {
        break;
      }
    }
    return ergebnis(false, "ordner");
  } catch (...) {
    return ergebnis(false, "keine_verbindung");
  }
}

void im_explorer_zeigen(const std::string& pfad) noexcept {
  try {
    std::string rein = fs::path(pfad).lexically_normal().string();
    std::erase(rein, '"');
    (void)platform::im_dateimanager_zeigen(rein);
  } catch (...) {
  }
}

}  // namespace quorvel::account::konto_export
