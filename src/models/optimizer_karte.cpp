#include <cmath>
#include <stdexcept>

#include "core/text/utf8_text.h"
#include "models/hardware_intern.h"
#include "models/optimizer.h"
#include "models/texte.h"

namespace quorvel::optimizer {
namespace {

using Json = nlohmann::ordered_json;

// Python's float() of a stored value: missing, empty, zero and false are
// 0.0; a text that is no number raises.
double als_float(const Json& wert) {
  if (wert.is_null()) return 0.0;
  if (wert.is_boolean()) return wert.get<bool>() ? 1.0 : 0.0;
  if (wert.is_number()) return wert.get<double>();
  if (wert.is_string()) {
    if (wert.get<std::string>().empty()) return 0.0;
    if (const auto zahl = hardware::_als_zahl(wert.get<std::string>())) return *zahl;
    throw std::invalid_argument("not a number");
  }
  if (wert.empty()) return 0.0;
  throw std::invalid_argument("not a number");
}

std::string als_text(const Json& wert) {
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_null() || (wert.is_boolean() && !wert.get<bool>())) return "";
  return wert.dump();
}

const Json& feld(const Json& patch, const char* key) {
  static const Json nichts;
  if (!patch.is_object()) return nichts;
  const auto it = patch.find(key);
  return it == patch.end() ? nichts : *it;
}

bool wahr(const Json& wert) {
  if (wert.is_boolean()) return wert.get<bool>();
  if (wert.is_number()) return wert.get<double>() != 0.0;
  if (wert.is_string() || wert.is_array() || wert.is_object()) return !wert.empty();
  return false;
}

}  // namespace

bool zeigt_zahl(const Json& status) {
  const std::string s = als_text(status);
  return s == STATUS_OK || s == STATUS_BETRIEB;
}

std::string zeit_text(const Json& sekunden) {
  // NaN compares false and stays at 0.0.
  const double s = std::max(0.0, als_float(sekunden));
  if (s <= ZEIT_HALBE_SEKUNDE) return modelltexte::t("perf.zeit.halbe_sekunde");
  if (s < ZEIT_EINE_SEKUNDE) return modelltexte::t("perf.zeit.eine_sekunde");
  if (s <= ZEIT_OBERGRENZE) {
    const auto n = static_cast<long long>(std::nearbyint(s));
    return modelltexte::t("perf.zeit.sekunden", {{"n", std::to_string(n)}});
  }
  return modelltexte::t("perf.zeit.ueber_halbe_minute");
}

double wartezeit_s(const Json& patch) { return als_float(feld(patch, "t_fenster_s")); }

Karte anzeige(const Json& patch) {
  const std::string status = als_text(feld(patch, "bench_status"));
  const double t = wartezeit_s(patch);
  const std::string klasse = als_text(feld(patch, "perf_klasse"));
  Karte k;
  k.text = modelltexte::t("optimizer.desc.chosen");
  if (!zeigt_zahl(status) || !(t > 0.0)) {
    k.tempo = modelltexte::t("perf.nicht_messbar");
    return k;
  }
  const std::string zeit = zeit_text(t);
  if (wahr(feld(patch, "accuracy_reduced"))) {
    k.hinweis = modelltexte::t("perf.kleineres_modell", {{"zeit", zeit}});
  } else if (klasse == "A" || klasse == "B" || klasse == "C") {
    k.tempo = modelltexte::t("perf.tempo.fluessig", {{"zeit", zeit}});
  } else {
    k.tempo = modelltexte::t("perf.tempo.neutral", {{"zeit", zeit}});
    if (wahr(feld(patch, "angebot_kleiner"))) {
      k.angebot = true;
      k.hinweis = modelltexte::t("perf.angebot.kleiner");
    }
  }
  const double laden = als_float(feld(patch, "t_laden_s"));
  if (laden > 0.5) k.start = modelltexte::t("perf.startzeit", {{"zeit", zeit_text(laden)}});
  return k;
}

std::string describe(const Json& patch) {
  const Karte k = anzeige(patch);
  std::string zeile;
  for (const std::string* teil : {&k.text, &k.tempo, &k.hinweis}) {
    if (teil->empty()) continue;
    if (!zeile.empty()) zeile += ' ';
    zeile += *teil;
  }
  return std::string(text::strip_utf8(zeile));
}

}  // namespace quorvel::optimizer
