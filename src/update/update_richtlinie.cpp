#include "update/update_richtlinie.h"

#include <charconv>
#include <mutex>

namespace quorvel::update_richtlinie {
namespace {

constexpr std::array<const char*, 19> OBERFLAECHE = {
    "art",     "id",   "ziel",  "zeigen", "sperren", "spaeter_moeglich", "offline_warnung", "install_ab", "frist",
    "tage_bis", "vorwarnung", "grund", "titel", "text", "aufschub_rest", "still_einspielen", "unterdrueckt",
    "rueckkehr_auf", "ausweg"};

bool ziffern(std::string_view teil, std::size_t max, int& wert) {
  if (teil.empty() || teil.size() > max) return false;
  for (char c : teil) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(teil.data(), teil.data() + teil.size(), wert);
  return true;
}

Regeln vorsichtig() {
  Regeln r;
  r.aus_payload = [](const Json&) { return std::optional<Json>(); };
  r.lage = [](const Json&, const Eingaben&) { return ohne_richtlinie(); };
  r.merk_kenntnis = [](const Json& merk, const Json&, std::optional<double>) { return merk; };
  r.vorwarnung_gezeigt = [](const Json& merk, const Json&, int) { return merk; };
  r.aufschieben = [](const Json& merk, const Json&, std::optional<double>) { return std::pair{merk, false}; };
  return r;
}

std::mutex regeln_sperre;
Regeln& aktuell() {
  static Regeln r = vorsichtig();
  return r;
}

template <class F>
void uebernehmen(F& ziel, F neu) {
  if (neu) ziel = std::move(neu);
}

}  // namespace

std::tuple<int, int, int> fassung(std::string_view text) {
  auto p1 = text.find('.');
  auto p2 = p1 == std::string_view::npos ? p1 : text.find('.', p1 + 1);
  int a = 0, b = 0, c = 0;
  if (p2 == std::string_view::npos || !ziffern(text.substr(0, p1), 3, a) ||
      !ziffern(text.substr(p1 + 1, p2 - p1 - 1), 4, b) || !ziffern(text.substr(p2 + 1), 4, c)) {
    return {0, 0, 0};
  }
  return {a, b, c};
}

Json ohne_richtlinie() {
  Json lage = Json::object();
  for (const char* text : {"art", "id", "ziel", "install_ab", "frist", "grund", "titel", "text", "ziel_sha256",
                           "rueckkehr_auf"}) {
    lage[text] = "";
  }
  lage["art"] = "keine";
  for (const char* zahl : {"tage_bis", "vorwarnung", "ziel_groesse", "aufschub_rest"}) lage[zahl] = 0;
  for (const char* flag : {"zeigen", "laden", "still_einspielen", "sperren", "spaeter_moeglich", "offline_warnung",
                           "unterdrueckt", "ausweg"}) {
    lage[flag] = false;
  }
  return lage;
}

Json ausweg(const Json& lage) {
  const Json art = lage.value("art", Json(""));
  if (art == "" || art == "keine") return lage;
  Json neu = lage;
  for (const char* aus : {"sperren", "still_einspielen", "offline_warnung", "spaeter_moeglich"}) neu[aus] = false;
  neu["zeigen"] = true;
  neu["ausweg"] = true;
  return neu;
}

Json fuer_oberflaeche(const Json& lage) {
  Json form = Json::object();
  for (const char* feld : OBERFLAECHE) {
    if (lage.is_object() && lage.contains(feld)) form[feld] = lage[feld];
  }
  return form;
}

Regeln regeln() {
  std::lock_guard lock(regeln_sperre);
  return aktuell();
}

void set_regeln(Regeln neu) {
  std::lock_guard lock(regeln_sperre);
  Regeln r = vorsichtig();
  uebernehmen(r.aus_payload, std::move(neu.aus_payload));
  uebernehmen(r.lage, std::move(neu.lage));
  uebernehmen(r.merk_kenntnis, std::move(neu.merk_kenntnis));
  uebernehmen(r.vorwarnung_gezeigt, std::move(neu.vorwarnung_gezeigt));
  uebernehmen(r.aufschieben, std::move(neu.aufschieben));
  aktuell() = std::move(r);
}

}  // namespace quorvel::update_richtlinie
