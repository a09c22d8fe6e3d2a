#include "platform/cpu_info.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/table_seam.h"

namespace quorvel::platform {
namespace {

TableSeam& seam() {
  static TableSeam s("/proc/cpuinfo");
  return s;
}

struct Tafel {
  int prozessoren = 0;
  std::set<std::pair<std::string, std::string>> kerne;  // (physical id, core id)
  bool avx2 = false;
};

std::string wert_von(const std::string& zeile) {
  const auto doppelpunkt = zeile.find(':');
  if (doppelpunkt == std::string::npos) return {};
  const auto anfang = zeile.find_first_not_of(" \t", doppelpunkt + 1);
  return anfang == std::string::npos ? std::string() : zeile.substr(anfang);
}

std::string name_von(const std::string& zeile) {
  const auto ende = zeile.find_first_of("\t:");
  return zeile.substr(0, ende == std::string::npos ? zeile.size() : ende);
}

Tafel lies() {
  Tafel tafel;
  std::ifstream in(seam().path());
  std::string zeile, paket;
  bool flags_gesehen = false;
  while (std::getline(in, zeile)) {
    const std::string name = name_von(zeile);
    if (name == "processor") {
      ++tafel.prozessoren;
      paket.clear();
    } else if (name == "physical id") {
      paket = wert_von(zeile);
    } else if (name == "core id") {
      tafel.kerne.emplace(paket, wert_von(zeile));
    } else if (name == "flags" && !flags_gesehen) {
      // Every processor lists the same flags; the first line decides.
      flags_gesehen = true;
      std::istringstream flags(wert_von(zeile));
      for (std::string flag; flags >> flag;) tafel.avx2 = tafel.avx2 || flag == "avx2";
    }
  }
  return tafel;
}

}  // namespace

int physical_cores() { return static_cast<int>(lies().kerne.size()); }

int logical_cores() { return lies().prozessoren; }

bool cpu_has_avx2() { return lies().avx2; }

void set_cpu_table(std::filesystem::path table) { seam().set(std::move(table)); }

}  // namespace quorvel::platform
