#include "platform/machine_facts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

#include "platform/known_folders.h"

namespace quorvel::platform {
namespace {

std::string getrimmt(std::string_view text) {
  const auto anfang = text.find_first_not_of(" \t\r\n");
  if (anfang == std::string_view::npos) return {};
  const auto ende = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(anfang, ende - anfang + 1));
}

// A value the environment sets (a Windows process inherits these), else
// what this system answers.
std::string aus_umgebung(std::string_view name) {
  const auto wert = environment_variable(name);
  return wert ? getrimmt(*wert) : std::string();
}

}  // namespace

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return getrimmt(name);
}

std::string processor_architecture() {
  if (std::string a = aus_umgebung("PROCESSOR_ARCHITECTURE"); !a.empty()) return a;
  utsname u{};
  if (::uname(&u) != 0) return "";
  const std::string m = u.machine;
  if (m == "x86_64") return "AMD64";
  if (m == "aarch64") return "ARM64";
  if (m == "i686" || m == "i386") return "x86";
  return m;
}

std::string processor_identifier() {
  if (std::string id = aus_umgebung("PROCESSOR_IDENTIFIER"); !id.empty()) return id;
  // The family and the maker, as the kernel's processor table names them.
  std::ifstream info("/proc/cpuinfo");
  std::string zeile, familie, hersteller;
  while (std::getline(info, zeile) && (familie.empty() || hersteller.empty())) {
    const auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string::npos) continue;
    const std::string key = getrimmt(std::string_view(zeile).substr(0, doppelpunkt));
    const std::string wert = getrimmt(std::string_view(zeile).substr(doppelpunkt + 1));
    if (key == "cpu family" && familie.empty()) familie = "Family " + wert;
    if (key == "vendor_id" && hersteller.empty()) hersteller = wert;
  }
  if (familie.empty()) return hersteller;
  return hersteller.empty() ? familie : familie + ", " + hersteller;
}

}  // namespace quorvel::platform
