#include "audio/mikro_windows.h"

#include <cmath>
#include <typeinfo>

#include "audio/winaudio/com.h"
#include "audio/winaudio/geraete.h"
#include "audio/winaudio/lautstaerke.h"
#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "platform/registry.h"
#include "platform/shell_open.h"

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

// A stable name of the error's kind: never its text, which may carry a
// device name.
std::string art_von(const std::exception& e) {
  if (dynamic_cast<const ton_daza::ComFehler*>(&e)) return "ComFehler";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "bad_alloc";
  if (dynamic_cast<const std::system_error*>(&e)) return "system_error";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "runtime_error";
  if (dynamic_cast<const std::logic_error*>(&e)) return "logic_error";
  return "exception";
}

void melde(const char* anfang, const std::string& art) { logging::get("mikro_windows").debug("{}: {}", anfang, art); }

Zustand zustand_von(platform::com::IMMDevice* dev) {
  Zustand z;
  ton_daza::Ref<platform::com::IAudioEndpointVolume> regler = ton_daza::endpunkt_regler(dev);
  if (!regler) return z;
  const float pegel = ton_daza::ep_get(regler.get());
  const int stumm = ton_daza::ep_get_mute(regler.get());
  if (pegel >= 0.0F && pegel <= 1.0F) z.pegel = pegel;
  if (stumm == 0) z.stumm = false;
  if (stumm == 1) z.stumm = true;
  return z;
}

}  // namespace

Bild lies(const std::string& endpunkt_id) {
  Bild fehlschlag;
  fehlschlag.lesbar = false;
  platform::com::HRESULT com_antwort = -1;
  ton_daza::Ref<platform::com::IMMDeviceEnumerator> en;
  Bild bild;
  bool ok = false;
  try {
    com_antwort = ton_daza::co_init();
    en = ton_daza::enumerator();
    std::string standard_id;
    if (ton_daza::Ref<platform::com::IMMDevice> standard =
            ton_daza::standard_geraet(en.get(), ton_daza::eConsole, ton_daza::eCapture)) {
      standard_id = ton_daza::geraet_id(standard.get());
    }
    const std::string ziel = endpunkt_id.empty() ? standard_id : endpunkt_id;
    for (ton_daza::Ref<platform::com::IMMDevice>& dev : ton_daza::alle_geraete(en.get(), ton_daza::eCapture)) {
      try {
        mikro_geraete::Endpunkt ep;
        ep.id = ton_daza::geraet_id(dev.get());
        ep.name = ton_daza::geraet_name(dev.get());
        ep.bauform = static_cast<int>(ton_daza::geraet_bauform(dev.get()));
        ep.enumerator = ton_daza::geraet_enumerator(dev.get());
        ep.standard = !ep.id.empty() && ep.id == standard_id;
        bild.endpunkte.push_back(ep);
        if (!ep.id.empty() && ep.id == ziel) bild.zustand = zustand_von(dev.get());
      } catch (const std::exception& e) {
        melde("Eingang nicht lesbar", art_von(e));
      } catch (...) {
        melde("Eingang nicht lesbar", "unbekannt");
      }
      ton_daza::release(dev);
    }
    ok = true;
  } catch (const std::exception& e) {
    melde("Core Audio nicht lesbar", art_von(e));
  } catch (...) {
    melde("Core Audio nicht lesbar", "unbekannt");
  }
  try {
    ton_daza::release(en);
  } catch (...) {
  }
  try {
    if (ton_daza::verpflichtet_zu_uninit(com_antwort)) ton_daza::co_uninit();
  } catch (...) {
  }
  return ok ? bild : fehlschlag;
}

bool einstellung_oeffnen(const std::string& seite) {
  bool bekannt = false;
  for (const char* s : SEITEN) bekannt = bekannt || seite == s;
  if (!bekannt) return false;
  try {
    return platform::shell_open(seite);
  } catch (const std::exception& e) {
    melde("Windows-Einstellung nicht zu oeffnen", art_von(e));
  } catch (...) {
    melde("Windows-Einstellung nicht zu oeffnen", "unbekannt");
  }
  return false;
}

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
