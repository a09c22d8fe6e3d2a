#include "notes/sprachnotizen/einstellungen.h"

#include "core/config_appdata.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

#include <cstdlib>
#include <exception>

namespace quorvel::sprachnotizen::einstellungen {

namespace {

std::filesystem::path umgebungsordner(const char* name) {
  const char* wert = std::getenv(name);
  if (wert != nullptr && *wert != '\0') return wert;
  return {};
}

}  // namespace

std::filesystem::path notizordner(const Einstellungen& e) {
  const std::string ordner = text::to_utf8(text::strip(text::from_utf8(e.ordner)));
  if (!ordner.empty()) return ordner;
  std::filesystem::path profil = umgebungsordner("USERPROFILE");
  if (profil.empty()) profil = umgebungsordner("HOME");
  return profil / "Documents" / "Quorvel Notizen";
}

std::filesystem::path standard_daten() {
  try {
    return config::appdata_dir() / "Sprachnotizen";
  } catch (const std::exception&) {
    std::filesystem::path basis = umgebungsordner("APPDATA");
    if (basis.empty()) basis = umgebungsordner("HOME");
    return basis / "Quorvel" / "Sprachnotizen";
  }
}

}  // namespace quorvel::sprachnotizen::einstellungen
