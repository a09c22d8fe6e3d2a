#include "platform/memory_status.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/table_seam.h"

namespace quorvel::platform {
namespace {

TableSeam& seam() {
  static TableSeam s("/proc/meminfo");
  return s;
}

// One "Name:   123 kB" line of the table, in bytes.
std::uint64_t wert(std::string_view name) {
  std::ifstream in(seam().path());
  std::string zeile;
  while (std::getline(in, zeile)) {
    if (zeile.size() <= name.size() || zeile.compare(0, name.size(), name) != 0 || zeile[name.size()] != ':') continue;
    std::istringstream rest(zeile.substr(name.size() + 1));
    std::uint64_t kib = 0;
    std::string einheit;
    if (rest >> kib >> einheit && einheit == "kB") return kib * 1024;
    break;
  }
  throw std::runtime_error("memory figure unavailable");
}

TableSeam& modus_seam() {
  static TableSeam s("/proc/sys/vm/overcommit_memory");
  return s;
}

bool streng_gezaehlt() {
  std::ifstream in(modus_seam().path());
  int modus = 0;
  return in >> modus && modus == 2;
}

}  // namespace

std::uint64_t available_commit() {
  if (streng_gezaehlt()) {
    std::uint64_t grenze = wert("CommitLimit");
    std::uint64_t belegt = wert("Committed_AS");
    return grenze > belegt ? grenze - belegt : 0;
  }
  return wert("MemAvailable") + wert("SwapFree");
}

void set_overcommit_file(std::filesystem::path datei) { modus_seam().set(std::move(datei)); }

std::uint64_t total_physical_memory() { return wert("MemTotal"); }

std::uint64_t available_physical_memory() { return wert("MemAvailable"); }

void set_memory_table(std::filesystem::path table) { seam().set(std::move(table)); }

}  // namespace quorvel::platform
