#include "platform/shell_open.h"

#include <mutex>

#include "platform/linux/dbus.h"
#include "platform/linux/desktop_open.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Aufzeichnung {
  std::mutex mu;
  std::vector<std::string> geoeffnet;
};

Aufzeichnung& aufzeichnung() {
  static Aufzeichnung a;
  return a;
}

bool aufgezeichnet(const std::string& eintrag) {
  if (!measurement_run()) return false;
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.geoeffnet.push_back(eintrag);
  return true;
}

linux_desktop::DesktopOpener oeffner() { return {"/usr/bin/xdg-open", dbus::session_address()}; }

}  // namespace

bool im_dateimanager_zeigen(const std::string& datei) {
  if (aufgezeichnet("select:" + datei)) return true;
  return oeffner().show_in_folder(datei);
}

bool shell_open(const std::string& ziel) {
  if (aufgezeichnet(ziel)) return true;
  return oeffner().open(ziel);
}

std::optional<std::string> explorer_auswahl(std::string_view datei) {
  if (datei.empty()) return std::nullopt;
  for (const unsigned char c : datei) {
    if (c == '"' || c < 0x20 || c == 0x7f) return std::nullopt;
  }
  return "/select,\"" + std::string(datei) + "\"";
}

std::vector<std::string> sim_shell_geoeffnet() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  return a.geoeffnet;
}

void sim_shell_leeren() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.geoeffnet.clear();
}

}  // namespace quorvel::platform
