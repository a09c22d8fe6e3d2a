#include "core/erststart.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::erststart {
namespace {

using Json = nlohmann::ordered_json;

std::mutex aufloesung_mutex;
MikroAufloesung registriert;

std::string gespeichert(const config::Quelle& cfg, const char* key) {
  return std::string(text::strip_utf8(json_wert::text_oder_leer(cfg.get(key, ""))));
}

}  // namespace

void set_mikro_aufloesung(MikroAufloesung aufloesung) {
  std::lock_guard lock(aufloesung_mutex);
  registriert = std::move(aufloesung);
}

std::string mikro_stand(const Json& geraete) {
  if (!geraete.is_array()) return {};
  std::set<std::string> namen;
  for (const auto& g : geraete) {
    const Json name = g.is_object() ? g.value("name", Json()) : g;
    std::string text = std::string(text::strip_utf8(json_wert::text_oder_leer(name)));
    if (!text.empty()) namen.insert(std::move(text));
  }
  std::string out;
  for (const auto& name : namen) out += (out.empty() ? "" : "|") + name;
  return out;
}

bool gewaehltes_fehlt(const config::Quelle& cfg, const Json& geraete) {
  if (!geraete.is_array() || geraete.empty()) return false;
  try {
    MikroAufloesung aufloesung;
    {
      std::lock_guard lock(aufloesung_mutex);
      aufloesung = registriert;
    }
    if (!aufloesung) return false;
    const Json kopie = geraete;
    return aufloesung(cfg, kopie) == STAND_WEG;
  } catch (const std::exception&) {
    return false;
  }
}

bool notiz_passt(std::string_view notiz, std::string_view version) {
  return !notiz.empty() && text::strip_utf8(notiz) == text::strip_utf8(version);
}

std::string pruefe(config::Einstellungen& cfg, std::string_view version_roh, bool hw_gewechselt,
                   const Json& geraete) {
  const std::string version = std::string(text::strip_utf8(version_roh));
  const std::string letzte = gespeichert(cfg, K_LETZTE_VERSION);
  const std::string notiz = gespeichert(cfg, K_UPDATE_NOTIZ);
  const std::string neuer_stand = mikro_stand(geraete);
  std::string grund = NORMAL;
  if (!letzte.empty() && !version.empty() && letzte != version) {
    if (notiz_passt(notiz, version)) {
      cfg.set(K_UPDATE_FERTIG, version);
    } else {
      grund = NEUINSTALLATION;
    }
  } else if (hw_gewechselt) {
    grund = HARDWARE;
  } else if (gewaehltes_fehlt(cfg, geraete)) {
    grund = MIKROFON;
  }
  if (!version.empty()) cfg.set(K_LETZTE_VERSION, version);
  // The note speaks of exactly one start, whatever the outcome.
  if (!notiz.empty()) cfg.set(K_UPDATE_NOTIZ, "");
  if (!neuer_stand.empty()) cfg.set(K_MIKRO_STAND, neuer_stand);
  return grund;
}

std::string hole_update_fertig(config::Einstellungen& cfg) {
  std::string fertig;
  try {
    fertig = gespeichert(cfg, K_UPDATE_FERTIG);
  } catch (const std::exception&) {
    return {};
  }
  if (fertig.empty()) return {};
  try {
    cfg.set(K_UPDATE_FERTIG, "");
    cfg.save();
  } catch (const std::exception&) {
  }
  return fertig;
}

void notiere_update(config::Einstellungen& cfg, std::string_view zielversion) {
  const std::string ziel = std::string(text::strip_utf8(zielversion));
  if (ziel.empty()) return;
  try {
    cfg.set(K_UPDATE_NOTIZ, ziel);
    cfg.save();
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::erststart
