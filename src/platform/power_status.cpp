#include "platform/power_status.h"

#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

struct Seam {
  std::mutex mutex;
  fs::path folder;
};

Seam& seam() {
  static Seam s;
  return s;
}

std::string erste_zeile(const fs::path& datei) {
  std::ifstream in(datei);
  std::string zeile;
  std::getline(in, zeile);
  while (!zeile.empty() && (zeile.back() == '\r' || zeile.back() == ' ')) zeile.pop_back();
  return zeile;
}

}  // namespace

std::optional<bool> on_mains_power() {
  fs::path ordner;
  {
    std::lock_guard lock(seam().mutex);
    ordner = seam().folder.empty() ? fs::path("/sys/class/power_supply") : seam().folder;
  }
  try {
    bool akku = false;
    std::optional<bool> adapter;  // any adapter online wins
    std::optional<bool> laden;    // the battery's own word
    std::error_code fehler;
    for (const auto& eintrag : fs::directory_iterator(ordner, fehler)) {
      const std::string art = erste_zeile(eintrag.path() / "type");
      if (art == "Battery") {
        akku = true;
        const std::string status = erste_zeile(eintrag.path() / "status");
        if (status == "Discharging") laden = laden.value_or(false);
        if (status == "Charging" || status == "Full") laden = true;
      } else if (art == "Mains" || art == "USB") {
        const std::string online = erste_zeile(eintrag.path() / "online");
        if (online == "1") adapter = true;
        if (online == "0" && !adapter) adapter = false;
      }
    }
    if (!akku) return true;
    return adapter ? adapter : laden;
  } catch (...) {
    return std::nullopt;
  }
}

void set_power_supply_folder(fs::path folder) {
  std::lock_guard lock(seam().mutex);
  seam().folder = std::move(folder);
}

}  // namespace quorvel::platform
