#include "audio/mikro_windows.h"

#include "core/text/utf8_text.h"
#include "platform/registry.h"

namespace quorvel::mikro_windows {
namespace {

constexpr const char* ZWEIG =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";

std::optional<std::string> _registry_wert(const std::string& wurzel, const std::string& pfad,
                                          const std::string& name) {
  try {
    const auto hive = wurzel == "HKCU" ? platform::Hive::CurrentUser : platform::Hive::LocalMachine;
    auto r = platform::registry_read_string(hive, pfad, name);
    if (r.ok()) return r.value;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

std::string zugriff(const Leser& lies_wert) {
  const Leser lesen = lies_wert ? lies_wert : Leser(_registry_wert);
  const std::string zweig = ZWEIG;
  const std::pair<const char*, std::string> schalter[] = {
      {"HKLM", zweig}, {"HKCU", zweig}, {"HKCU", zweig + "\\NonPackaged"}};
  bool erlaubt = false;
  bool gesperrt = false;
  for (const auto& [wurzel, pfad] : schalter) {
    std::optional<std::string> wert;
    try {
      wert = lesen(wurzel, pfad, "Value");
    } catch (...) {
    }
    if (!wert) continue;
    const std::string wort = text::lower_utf8(text::strip_utf8(*wert));
    gesperrt = gesperrt || wort == "deny";
    erlaubt = erlaubt || wort == "allow";
  }
  if (gesperrt) return GESPERRT;
  return erlaubt ? ERLAUBT : UNBEKANNT;
}

}  // namespace quorvel::mikro_windows
