#include "platform/cpu_info.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
      for (std::string flag; flags >> flag;) {
        fakten.avx2 = fakten.avx2 || flag == "avx2";
        fakten.avx = fakten.avx || flag == "avx";
      }
    } else if (name == "model name" && fakten.model_name.empty()) {
      fakten.model_name = wert_von(zeile);
    }
  }
  fakten.physical_cores = static_cast<int>(kerne.size());
  return fakten;
}

namespace {

// The processor numbers of a kernel CPU list such as "0-7,16".
std::vector<int> cpu_liste(const std::string& text) {
  std::vector<int> nummern;
  std::istringstream teile(text);
  for (std::string teil; std::getline(teile, teil, ',');) {
    try {
      const auto strich = teil.find('-');
      const int von = std::stoi(teil.substr(0, strich));
      const int bis = strich == std::string::npos ? von : std::stoi(teil.substr(strich + 1));
      for (int n = von; n <= bis; ++n) nummern.push_back(n);
    } catch (const std::exception&) {
      return {};
    }
  }
  return nummern;
}

std::string erste_zeile(const std::filesystem::path& pfad) {
  std::ifstream in(pfad);
  std::string zeile;
  std::getline(in, zeile);
  return zeile;
}

// (busy, total) jiffies of all processors from the kernel's first line.
std::optional<std::pair<double, double>> zeiten() {
  std::istringstream zeile(erste_zeile("/proc/stat"));
  std::string name;
  zeile >> name;
  if (name != "cpu") return std::nullopt;
  std::vector<double> felder;
  for (double wert; zeile >> wert;) felder.push_back(wert);
  if (felder.size() < 4) return std::nullopt;
  double gesamt = 0.0;
  // guest time is already inside user time
  for (std::size_t i = 0; i < std::min<std::size_t>(felder.size(), 8); ++i) gesamt += felder[i];
  const double leer = felder[3] + (felder.size() > 4 ? felder[4] : 0.0);
  return std::pair{gesamt - leer, gesamt};
}

}  // namespace

std::optional<double> system_load_percent(std::chrono::milliseconds intervall) {
  const auto vorher = zeiten();
  if (!vorher) return std::nullopt;
  std::this_thread::sleep_for(intervall);
  const auto nachher = zeiten();
  if (!nachher || nachher->second <= vorher->second) return std::nullopt;
  return 100.0 * (nachher->first - vorher->first) / (nachher->second - vorher->second);
}

int performance_cores() {
  // The kernel lists the two kinds of a hybrid processor as two devices.
  const std::filesystem::path geraete = "/sys/devices";
  std::error_code ec;
  if (!std::filesystem::exists(geraete / "cpu_atom" / "cpus", ec)) return 0;
  std::set<std::pair<std::string, std::string>> kerne;
  for (int n : cpu_liste(erste_zeile(geraete / "cpu_core" / "cpus"))) {
    const auto topo = geraete / "system" / "cpu" / ("cpu" + std::to_string(n)) / "topology";
    kerne.emplace(erste_zeile(topo / "physical_package_id"), erste_zeile(topo / "core_id"));
  }
  return static_cast<int>(kerne.size());
}

std::vector<std::uint8_t> processor_core_records() {
  const std::filesystem::path geraete = "/sys/devices";
  std::set<int> schnelle;
  std::error_code ec;
  if (std::filesystem::exists(geraete / "cpu_atom" / "cpus", ec)) {
    for (int n : cpu_liste(erste_zeile(geraete / "cpu_core" / "cpus"))) schnelle.insert(n);
  }
  // A core is fast when any of its processors is.
  std::map<std::pair<std::string, std::string>, bool> kerne;
  for (const auto& eintrag : std::filesystem::directory_iterator(geraete / "system" / "cpu", ec)) {
    const std::string name = eintrag.path().filename().string();
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    const auto topo = eintrag.path() / "topology";
    if (!std::filesystem::exists(topo / "core_id", ec)) continue;
    auto& schnell = kerne[{erste_zeile(topo / "physical_package_id"), erste_zeile(topo / "core_id")}];
    schnell = schnell || schnelle.count(std::stoi(name.substr(3))) > 0;
  }
  constexpr std::uint32_t GROESSE = 48;
  std::vector<std::uint8_t> puffer;
  for (const auto& [kern, schnell] : kerne) {
    std::vector<std::uint8_t> satz(GROESSE, 0);
    satz[4] = static_cast<std::uint8_t>(GROESSE);
    satz[9] = schnell ? 1 : 0;
    puffer.insert(puffer.end(), satz.begin(), satz.end());
  }
  return puffer;
}

int physical_cores() { return cpu_facts().physical_cores; }

int logical_cores() { return cpu_facts().logical_cores; }

bool cpu_has_avx2() { return cpu_facts().avx2; }
bool cpu_has_avx() { return cpu_facts().avx; }

void set_cpu_table(std::filesystem::path table) { seam().set(std::move(table)); }

}  // namespace quorvel::platform
