#include "update/update_schonend.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "platform/presence.h"

namespace quorvel::update_schonend {
namespace {

double jetzt_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool pausiert(const Vorbehalt& v) { return v.pause_bis > jetzt_s(); }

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

std::string modus_laden(const std::string& wert) {
  const auto anfang = wert.find_first_not_of(" \t\r\n");
  std::string modus = anfang == std::string::npos ? std::string() : wert.substr(anfang);
  modus.erase(modus.find_last_not_of(" \t\r\n") + 1);
  std::transform(modus.begin(), modus.end(), modus.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* m : LADEN_MODI) {
    if (modus == m) return modus;
  }
  return "auto";
}

bool pause_laeuft(double pause_bis, std::optional<double> jetzt) { return pause_bis > jetzt.value_or(jetzt_s()); }

int akku_min(std::optional<double> wert) {
  if (!wert || !std::isfinite(*wert)) return AKKU_MIN_STANDARD;
  return static_cast<int>(std::clamp(*wert, 0.0, 100.0));
}

long long pause_bis_berechnen(double stunden, std::optional<double> jetzt) {
  if (std::isnan(stunden) || stunden <= 0.0) return 0;
  const double dauer = std::min(stunden * 3600.0, static_cast<double>(PAUSE_MAX_S));
  return static_cast<long long>(jetzt.value_or(jetzt_s()) + dauer);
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
