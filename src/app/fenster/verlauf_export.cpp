#include "app/fenster/verlauf_export.h"

#include <system_error>

#include "app/fenster/downloads_ordner.h"
#include "core/branding.h"
#include "core/text/utf8_text.h"

namespace quorvel::fenster {

std::optional<std::string> export_schluessel(std::string_view fmt) {
  std::string key = text::lower_utf8(fmt.empty() ? std::string_view("txt") : fmt);
  key.erase(0, key.find_first_not_of('.'));
  for (const char* erlaubt : {"txt", "csv", "md", "markdown"})
    if (key == erlaubt) return key;
  return std::nullopt;
}

std::filesystem::path export_ordner() {
  const std::filesystem::path downloads = _downloads_dir();
  const std::filesystem::path ordner = downloads / branding::APP_NAME;
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  if (fehler || !std::filesystem::is_directory(ordner, fehler)) return downloads;
  return ordner;
}

std::filesystem::path export_datei(const std::filesystem::path& ordner, const std::string& schluessel) {
  return ordner / ("quorvel-verlauf." + schluessel);
}

std::optional<std::filesystem::path> export_ziel(const std::filesystem::path& gewaehlt) {
  namespace fs = std::filesystem;
  if (!gewaehlt.is_absolute()) return std::nullopt;
  std::error_code fehler;
  const fs::path downloads = _downloads_dir();
  const fs::path ordner = export_ordner();
  const fs::path echte_downloads = fs::weakly_canonical(downloads, fehler);
  if (fehler) return std::nullopt;
  // The product folder by its name in the real downloads folder, not by
  // where a link standing in its place would lead.
  const fs::path erlaubt = ordner == downloads ? echte_downloads : echte_downloads / ordner.filename();
  const fs::path ziel = fs::weakly_canonical(gewaehlt, fehler);
  if (fehler || ziel.filename().empty()) return std::nullopt;
  const fs::path innen = ziel.lexically_relative(erlaubt);
  if (innen.empty() || *innen.begin() == ".." || innen == ".") return std::nullopt;
  // What is left unresolved names nothing yet, or a link that leads nowhere
  // now and could lead anywhere later.
  fs::path stufe = erlaubt;
  for (const fs::path& teil : innen) {
    stufe /= teil;
    if (fs::is_symlink(fs::symlink_status(stufe, fehler))) return std::nullopt;
  }
  if (fs::is_directory(ziel, fehler)) return std::nullopt;
  return ziel;
}

}  // namespace quorvel::fenster
