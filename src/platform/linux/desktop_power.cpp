#include "platform/linux/desktop_power.h"

#include <dbus/dbus.h>

#include <cmath>

#include "platform/linux/dbus.h"
#include "platform/power_status.h"

namespace quorvel::platform::linux_desktop {
namespace {

constexpr const char* UPOWER = "org.freedesktop.UPower";
constexpr int FRAGE_MS = 1000;
// UPower's device type of a battery.
constexpr std::int64_t TYP_AKKU = 2;

std::optional<dbus::Value> eigenschaft(dbus::Connection& c, const char* ziel, const char* pfad,
                                       const char* schnittstelle, const char* name) {
  dbus::Message ruf = dbus::method_call(ziel, pfad, DBUS_INTERFACE_PROPERTIES, "Get");
  if (!ruf || !dbus_message_append_args(ruf.get(), DBUS_TYPE_STRING, &schnittstelle, DBUS_TYPE_STRING, &name,
                                        DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }
  dbus::Message a = c.call(ruf, FRAGE_MS);
  auto werte = dbus::arguments(a.get());
  if (werte.empty() || werte[0].kind == dbus::Value::Kind::None) return std::nullopt;
  return werte[0];
}

}  // namespace

std::optional<PowerStatus> upower_status(const std::string& system_bus) {
  auto c = dbus::Connection::open(system_bus);
  if (!c) return std::nullopt;
  const auto akku = eigenschaft(*c, UPOWER, "/org/freedesktop/UPower", UPOWER, "OnBattery");
  if (!akku || akku->kind != dbus::Value::Kind::Bool) return std::nullopt;
  PowerStatus status;
  status.on_battery = akku->b;
  constexpr const char* ANZEIGE = "/org/freedesktop/UPower/devices/DisplayDevice";
  constexpr const char* GERAET = "org.freedesktop.UPower.Device";
  const auto da = eigenschaft(*c, UPOWER, ANZEIGE, GERAET, "IsPresent");
  const auto typ = eigenschaft(*c, UPOWER, ANZEIGE, GERAET, "Type");
  const auto prozent = eigenschaft(*c, UPOWER, ANZEIGE, GERAET, "Percentage");
  if (da && da->kind == dbus::Value::Kind::Bool && da->b && typ && typ->kind == dbus::Value::Kind::Int &&
      typ->i == TYP_AKKU && prozent && prozent->kind == dbus::Value::Kind::Double && std::isfinite(prozent->d) &&
      prozent->d >= 0.0 && prozent->d <= 100.0) {
    status.battery_percent = static_cast<int>(std::lround(prozent->d));
  }
  // Either name of the power-profiles daemon, the newer first.
  for (const auto& [name, pfad] : {std::pair{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
                                   std::pair{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}}) {
    const auto profil = eigenschaft(*c, name, pfad, name, "ActiveProfile");
    if (profil && profil->kind == dbus::Value::Kind::String) {
      status.saver_on = profil->s == "power-saver";
      break;
    }
  }
  return status;
}

PowerStatus power_supply_status() {
  PowerStatus status;
  if (const auto netz = on_mains_power()) status.on_battery = !*netz;
  status.battery_percent = battery_percent();
  return status;
}

}  // namespace quorvel::platform::linux_desktop
