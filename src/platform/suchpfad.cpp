#include "platform/suchpfad.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

std::mutex sperre;
std::function<bool(std::string_view)> ersatz;

std::vector<std::string> ordner_aus(const char* liste) {
  std::vector<std::string> out;
  std::stringstream text(liste ? liste : "");
  for (std::string eintrag; std::getline(text, eintrag, ':');) {
    if (!eintrag.empty()) out.push_back(eintrag);
  }
  return out;
}

bool ausfuehrbar(const fs::path& p) {
  std::error_code fehler;
  return fs::is_regular_file(p, fehler) && ::access(p.c_str(), X_OK) == 0;
}

bool im_ordner(const fs::path& ordner, const std::string& stamm) {
  std::error_code fehler;
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    const std::string datei = it->path().filename().string();
    if (datei == stamm || datei.starts_with(stamm + ".")) return true;
  }
  return false;
}

}  // namespace

fs::path programm_auf_pfad(std::string_view name) {
  for (const std::string& ordner : ordner_aus(std::getenv("PATH"))) {
    for (const std::string& datei : {std::string(name), std::string(name) + ".exe"}) {
      const fs::path kandidat = fs::path(ordner) / datei;
      if (ausfuehrbar(kandidat)) return kandidat;
    }
  }
  return {};
}

bool bibliothek_auffindbar(std::string_view name) {
  {
    std::lock_guard lock(sperre);
    if (ersatz) return ersatz(name);
  }
  std::vector<std::string> ordner = ordner_aus(std::getenv("LD_LIBRARY_PATH"));
  for (const char* system : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib",
                             "/usr/lib", "/usr/local/lib"}) {
    ordner.emplace_back(system);
  }
  const std::string stamm = "lib" + std::string(name) + ".so";
  for (const std::string& o : ordner) {
    if (im_ordner(o, stamm)) return true;
  }
  return false;
}

void set_bibliotheks_suche(std::function<bool(std::string_view)> suche) {
  std::lock_guard lock(sperre);
  ersatz = std::move(suche);
}

}  // namespace quorvel::platform
