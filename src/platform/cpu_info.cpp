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

}  // namespace

CpuFacts cpu_facts() {
  CpuFacts fakten;
  std::set<std::pair<std::string, std::string>> kerne;  // (physical id, core id)
  std::ifstream in(seam().path());
  std::string zeile, paket;
  bool flags_gesehen = false;
  while (std::getline(in, zeile)) {
    const std::string name = name_von(zeile);
    if (name == "processor") {
      ++fakten.logical_cores;
      paket.clear();
    } else if (name == "physical id") {
      paket = wert_von(zeile);
    } else if (name == "core id") {
      kerne.emplace(paket, wert_von(zeile));
    } else if (name == "flags" && !flags_gesehen) {
      // Every processor lists the same flags; the first line decides.
      flags_gesehen = true;
      std::istringstream flags(wert_von(zeile));
      for (std::string flag; flags >> flag;) fakten.avx2 = fakten.avx2 || flag == "avx2";
    } else if (name == "model name" && fakten.model_name.empty()) {
      fakten.model_name = wert_von(zeile);
    }
  }
  fakten.physical_cores = static_cast<int>(kerne.size());
  return fakten;
}

int physical_cores() { return cpu_facts().physical_cores; }

int logical_cores() { return cpu_facts().logical_cores; }

bool cpu_has_avx2() { return cpu_facts().avx2; }

void set_cpu_table(std::filesystem::path table) { seam().set(std::move(table)); }

}  // namespace quorvel::platform
