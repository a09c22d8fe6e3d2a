#include "update/update_richtlinie.h"

#include <mutex>

namespace quorvel::update_richtlinie {
namespace {

constexpr std::array<const char*, 19> OBERFLAECHE = {
    "art",     "id",   "ziel",  "zeigen", "sperren", "spaeter_moeglich", "offline_warnung", "install_ab", "frist",
    "tage_bis", "vorwarnung", "grund", "titel", "text", "aufschub_rest", "still_einspielen", "unterdrueckt",
    "rueckkehr_auf", "ausweg"};

Regeln eigene() {
  Regeln r;
  r.aus_payload = [](const Json& pay) { return aus_payload(pay); };
  r.lage = [](const Json& pay, const Eingaben& e) { return lage(pay, e); };
  r.merk_kenntnis = [](const Json& merk, const Json& block, std::optional<double> jetzt) {
    return merk_kenntnis(merk, block, jetzt);
  };
  r.vorwarnung_gezeigt = [](const Json& merk, const Json& block, int tage) {
    return vorwarnung_gezeigt(merk, block, Json(tage));
  };
  r.aufschieben = [](const Json& merk, const Json& block, std::optional<double> jetzt) {
    return aufschieben(merk, block, jetzt);
  };
  return r;
}

std::mutex regeln_sperre;
Regeln& aktuell() {
  static Regeln r = eigene();
  return r;
}

template <class F>
void uebernehmen(F& ziel, F neu) {
  if (neu) ziel = std::move(neu);
}

}  // namespace

Json ohne_richtlinie() {
  Json lage = Json::object();
  lage["art"] = "keine";
  for (const char* text : {"id", "ziel"}) lage[text] = "";
  for (const char* flag : {"zeigen", "laden", "still_einspielen", "sperren", "spaeter_moeglich", "offline_warnung",
                           "unterdrueckt"}) {
    lage[flag] = false;
  }
  lage["rueckkehr_auf"] = "";
  for (const char* zahl : {"install_ab", "frist", "tage_bis", "vorwarnung"}) lage[zahl] = 0;
  for (const char* text : {"grund", "titel", "text", "ziel_sha256"}) lage[text] = "";
  lage["ziel_groesse"] = 0;
  lage["aufschub_rest"] = 0;
  lage["ausweg"] = false;
  return lage;
}

Json ausweg(const Json& lage) {
  if (!lage.is_object()) return lage;
  const auto it = lage.find("art");
  if (it == lage.end() || it->is_null() || *it == "" || *it == "keine") return lage;
  Json neu = lage;
  for (const char* aus : {"sperren", "still_einspielen", "offline_warnung", "spaeter_moeglich"}) neu[aus] = false;
  neu["zeigen"] = true;
  neu["ausweg"] = true;
  return neu;
}

Json fuer_oberflaeche(const Json& lage) {
  Json form = Json::object();
  for (const char* feld : OBERFLAECHE) {
    form[feld] = lage.is_object() && lage.contains(feld) ? lage[feld] : Json(nullptr);
  }
  return form;
}

Regeln regeln() {
  std::lock_guard lock(regeln_sperre);
  return aktuell();
}

void set_regeln(Regeln neu) {
  std::lock_guard lock(regeln_sperre);
  Regeln r = eigene();
  uebernehmen(r.aus_payload, std::move(neu.aus_payload));
  uebernehmen(r.lage, std::move(neu.lage));
  uebernehmen(r.merk_kenntnis, std::move(neu.merk_kenntnis));
  uebernehmen(r.vorwarnung_gezeigt, std::move(neu.vorwarnung_gezeigt));
  uebernehmen(r.aufschieben, std::move(neu.aufschieben));
  aktuell() = std::move(r);
}

}  // namespace quorvel::update_richtlinie
