#include "files/abschrift/lauf/melden.h"

#include "core/logging.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace quorvel::abschrift::lauf {

const T& PHASE_TON() {
  static const T t("abschrift.phase.ton", "Ton wird vorbereitet");
  return t;
}
const T& PHASE_PLAN() {
  static const T t("abschrift.phase.plan", "Sprechstellen werden gesucht");
  return t;
}
const T& PHASE_MODELL() {
  static const T t("abschrift.phase.modell", "Spracherkennung wird geladen");
  return t;
}
const T& PHASE_DIKTAT() {
  static const T t("abschrift.phase.diktat", "Wartet, bis dein Diktat fertig ist");
  return t;
}
const T& PHASE_FERTIG() {
  static const T t("abschrift.phase.fertig", "Fertig");
  return t;
}

void melde_an(const Melde& melde, std::optional<double> wert, const T* phase) {
  try {
    if (wert && melde.wert) melde.wert(*wert);
    if (phase && melde.phase) melde.phase(*phase);
  } catch (const std::exception& e) {
    // The receiver's text is its own and may carry anything: only its kind.
    logging::get("quorvel.abschrift").warning("melde hat geworfen ({})", typeid(e).name());
  } catch (...) {
    logging::get("quorvel.abschrift").warning("melde hat geworfen");
  }
}

T rest_text(std::optional<double> rest_s) {
  if (!rest_s || !std::isfinite(*rest_s)) return T("abschrift.phase.erkennen", "Text wird erkannt");
  if (*rest_s < 60) return T("abschrift.phase.restSek", "Text wird erkannt, gleich fertig");
  const auto minuten = static_cast<std::int64_t>(std::ceil(*rest_s / 60.0));
  if (minuten < 90) {
    return T("abschrift.phase.restMin", "Text wird erkannt, noch etwa {n} Minuten", {{"n", minuten}});
  }
  const std::int64_t gerundet = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(minuten) / 5.0)) * 5;
  return T("abschrift.phase.restStd", "Text wird erkannt, noch etwa {h} Std. {m} Min.",
           {{"h", gerundet / 60}, {"m", gerundet % 60}});
}

}  // namespace quorvel::abschrift::lauf
