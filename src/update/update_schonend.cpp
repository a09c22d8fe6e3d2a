#include "update/update_schonend.h"

#include <algorithm>
#include <chrono>

#include "platform/presence.h"

namespace quorvel::update_schonend {
namespace {

bool pausiert(const Vorbehalt& v) {
  const double jetzt =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return v.pause_bis > jetzt;
}

bool unter(const Stromlage& s, int grenze) { return s.prozent && *s.prozent < grenze; }

}  // namespace

std::string warum_nicht_laden(const std::string& modus, const Stromlage& strom, const Vorbehalt& vorbehalt) {
  if (vorbehalt.kritisch) return {};
  if (pausiert(vorbehalt)) return "pause";
  if (modus == "manuell") return "laden-manuell";
  const bool akku = strom.auf_akku.value_or(false);
  if (modus == "netzstrom" && akku) return "nur-netzstrom";
  if (akku && strom.sparmodus.value_or(false)) return "energiesparen";
  if (akku && unter(strom, std::clamp(vorbehalt.akku_min_pct, 0, 100))) return "akku-schwach";
  if (strom.getaktet.value_or(false)) return "getaktet";
  return {};
}

std::string warum_nicht_einspielen(const Stromlage& strom, const Vorbehalt& vorbehalt) {
  if (vorbehalt.kritisch) return {};
  if (pausiert(vorbehalt)) return "pause";
  if (strom.auf_akku.value_or(false) && unter(strom, AKKU_MIN_EINSPIELEN)) return "akku-schwach";
  return {};
}

Stromlage stromlage() noexcept {
  Stromlage lage;
  try {
    const auto status = platform::GetSystemPowerStatus();
    if (status.ok()) {
      lage.auf_akku = status.value.on_battery;
      lage.prozent = status.value.battery_percent;
      lage.sparmodus = status.value.saver_on;
    }
  } catch (...) {
  }
  // No connection-cost facility here: metered stays unknown.
  return lage;
}

}  // namespace quorvel::update_schonend
