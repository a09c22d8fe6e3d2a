#include "app/fenster/downloads_ordner.h"

#include <cstdlib>
#include <system_error>

namespace quorvel::fenster {

std::filesystem::path _downloads_dir() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* wert = std::getenv(name);
    if (wert == nullptr || *wert == '\0') continue;
    const std::filesystem::path profil(wert);
    std::error_code fehler;
    if (std::filesystem::is_directory(profil / "Downloads", fehler)) return profil / "Downloads";
    return profil;
  }
  std::error_code fehler;
  return std::filesystem::current_path(fehler);
}

}  // namespace quorvel::fenster
