#include "sessions/audio/sitzung_ton/pegel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace quorvel::sitzung_ton {
namespace {

void lade(const nlohmann::json& stand, const char* name, std::array<std::int64_t, PegelZaehler::ANZAHL>& ziel) {
  if (!stand.is_object() || !stand.contains(name)) return;
  const auto& teil = stand.at(name);
  if (!teil.is_object()) throw UngueltigerPegelstand(std::string("Pegelstand ohne Zählung: ") + name);
  for (const auto& [schluessel, wert] : teil.items()) {
    int stufe = -1;
    const auto* ende = schluessel.data() + schluessel.size();
    const auto [p, ec] = std::from_chars(schluessel.data(), ende, stufe);
    if (ec != std::errc() || p != ende || stufe < 0 || stufe >= PegelZaehler::ANZAHL) {
      throw UngueltigerPegelstand("Pegelstand mit ungültiger Stufe");
    }
    if (!wert.is_number_integer()) throw UngueltigerPegelstand("Pegelstand mit ungültiger Zahl");
    ziel[static_cast<std::size_t>(stufe)] = wert.get<std::int64_t>();
  }
}

nlohmann::ordered_json zaehlung(const std::array<std::int64_t, PegelZaehler::ANZAHL>& zahlen) {
  nlohmann::ordered_json raus = nlohmann::ordered_json::object();
  for (int s = 0; s < PegelZaehler::ANZAHL; ++s) {
    if (zahlen[static_cast<std::size_t>(s)] != 0) raus[std::to_string(s)] = zahlen[static_cast<std::size_t>(s)];
  }
  return raus;
}

}  // namespace

nlohmann::ordered_json als_json(const Mass& mass) {
  nlohmann::ordered_json j;
  j["laut"] = mass.laut;
  j["grund"] = mass.grund;
  j["spitze"] = mass.spitze;
  return j;
}

PegelZaehler::PegelZaehler(const nlohmann::json& stand) {
  if (stand.is_null()) return;
  if (!stand.is_object()) throw UngueltigerPegelstand("Pegelstand ist kein Objekt");
  lade(stand, "rms", rms_);
  lade(stand, "spitze", spitze_);
}

int PegelZaehler::_stufe(double pegel) {
  const double db = 20.0 * std::log10(std::max(pegel, 1e-9));
  const double stufe = std::nearbyint((db - UNTEN) * STUFEN);
  return static_cast<int>(std::clamp(stufe, 0.0, static_cast<double>(ANZAHL - 1)));
}

void PegelZaehler::nimm(std::span<const float> x) {
  const std::size_t n = x.size() / FENSTER;
  for (std::size_t w = 0; w < n; ++w) {
    const auto fenster = x.subspan(w * FENSTER, FENSTER);
    double mittel = 0.0;
    for (float v : fenster) mittel += v;
    mittel /= FENSTER;
    double quadrate = 0.0, spitze = 0.0;
    for (float v : fenster) {
      const double d = static_cast<double>(v) - mittel;
      quadrate += d * d;
      spitze = std::max(spitze, std::abs(d));
    }
    ++rms_[static_cast<std::size_t>(_stufe(std::sqrt(quadrate / FENSTER)))];
    ++spitze_[static_cast<std::size_t>(_stufe(spitze))];
  }
}

nlohmann::ordered_json PegelZaehler::stand() const {
  nlohmann::ordered_json j;
  j["rms"] = zaehlung(rms_);
  j["spitze"] = zaehlung(spitze_);
  return j;
}

double PegelZaehler::_anteil(const std::array<std::int64_t, ANZAHL>& zahlen, double prozent) {
  std::int64_t gesamt = 0;
  for (auto z : zahlen) gesamt += z;
  if (gesamt == 0) return 0.0;
  const double ziel = static_cast<double>(gesamt) * prozent / 100.0;
  std::int64_t laufend = 0;
  int stufe = ANZAHL - 1;
  for (int s = 0; s < ANZAHL; ++s) {
    laufend += zahlen[static_cast<std::size_t>(s)];
    if (static_cast<double>(laufend) >= ziel) {
      stufe = s;
      break;
    }
  }
  return std::pow(10.0, (static_cast<double>(stufe) / STUFEN + UNTEN) / 20.0);
}

Mass PegelZaehler::mass() const {
  return {_anteil(rms_, 95.0), _anteil(rms_, 10.0), _anteil(spitze_, 99.9)};
}

Mass miss_mikro(Leser& leser, const MissOptionen& optionen) {
  PegelZaehler zaehler;
  const std::int64_t schritt = std::int64_t{600} * FENSTER;
  const std::int64_t rahmen = leser.rahmen();
  std::vector<float> erster;
  for (std::int64_t a = 0; a < rahmen; a += schritt) {
    if (optionen.abbruch && optionen.abbruch()) throw SpeichernAbgebrochen();
    const std::int64_t b = std::min(rahmen, a + schritt);
    const Block stueck = leser.lies(a, b);
    erster.resize(static_cast<std::size_t>(stueck.rahmen));
    for (std::int64_t r = 0; r < stueck.rahmen; ++r) erster[static_cast<std::size_t>(r)] = stueck(r, 0);
    zaehler.nimm(erster);
    if (optionen.fortschritt) optionen.fortschritt(static_cast<double>(b) / static_cast<double>(rahmen));
  }
  return zaehler.mass();
}

double anhebung(const Mass& mass) {
  const double laut = mass.laut;
  if (!(laut >= KEINE_SPRACHE)) return 1.0;
  double g = std::min(ANHEBUNG_MAX, ANHEBUNG_ZIEL / laut);
  g = std::min(g, SPITZE_NACH / std::max(mass.spitze, 1e-9));
  g = std::min(g, RAUSCHEN_NACH / std::max(mass.grund, 1e-9));
  return std::max(1.0, g);
}

}  // namespace quorvel::sitzung_ton
