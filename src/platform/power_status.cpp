#include "platform/power_status.h"

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/table_seam.h"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

TableSeam& seam() {
  static TableSeam s("/sys/class/power_supply");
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
  try {
    const fs::path ordner = seam().path();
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

std::optional<int> battery_percent() {
  try {
    int summe = 0;
    int zahl = 0;
    std::error_code fehler;
    for (const auto& eintrag : fs::directory_iterator(seam().path(), fehler)) {
      if (erste_zeile(eintrag.path() / "type") != "Battery") continue;
      if (erste_zeile(eintrag.path() / "present") == "0") continue;
      const std::string text = erste_zeile(eintrag.path() / "capacity");
      if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) continue;
      const int wert = std::stoi(text);
      if (wert > 100) continue;
      summe += wert;
      ++zahl;
    }
    if (zahl == 0) return std::nullopt;
    return (summe + zahl / 2) / zahl;
  } catch (...) {
    return std::nullopt;
  }
}

void set_power_supply_folder(fs::path folder) { seam().set(std::move(folder)); }

}  // namespace quorvel::platform
