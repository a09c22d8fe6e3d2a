#include "watch/verbrauch_eimer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/text/utf8_text.h"

namespace quorvel::verbrauch {
namespace {

bool anteil(std::string_view groesse) {
  return std::find(ANTEIL_GROESSEN.begin(), ANTEIL_GROESSEN.end(), groesse) != ANTEIL_GROESSEN.end();
}

std::int64_t gerundet(double wert) { return static_cast<std::int64_t>(std::nearbyint(wert)); }

}  // namespace

std::optional<double> zahl(std::optional<double> wert) noexcept {
  if (!wert || !std::isfinite(*wert)) return std::nullopt;
  return wert;
}

std::optional<double> zahl(const Json& wert) noexcept {
  try {
    if (wert.is_number()) return zahl(std::optional<double>(wert.get<double>()));
    if (!wert.is_string()) return std::nullopt;
    std::string text(text::strip_utf8(wert.get<std::string>()));
    if (text.empty()) return std::nullopt;
    char* ende = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &ende);
    if (ende != text.c_str() + text.size()) return std::nullopt;
    return zahl(std::optional<double>(d));
  } catch (...) {
    return std::nullopt;
  }
}

std::string ampel(std::string_view groesse, std::optional<double> wert, std::optional<double> ram_gesamt_mb) {
  auto z = zahl(wert);
  if (!z) return {};
  auto grenzen = std::find_if(AMPEL.begin(), AMPEL.end(), [&](const Grenzen& g) { return g.groesse == groesse; });
  if (grenzen == AMPEL.end()) return {};
  if (groesse == "ram" || groesse == "reserviert") {
    auto gesamt = zahl(ram_gesamt_mb);
    if (!gesamt || *gesamt <= 0) return {};
    *z = *z / *gesamt * 100.0;
  }
  if (*z < grenzen->gruen_unter) return std::string(GRUEN);
  if (*z < grenzen->gelb_unter) return std::string(GELB);
  return std::string(ROT);
}

std::int64_t skaliert(std::string_view groesse, double wert) {
  return gerundet(anteil(groesse) ? wert * 100.0 : wert);
}

double unskaliert(std::string_view groesse, std::int64_t wert) {
  return anteil(groesse) ? static_cast<double>(wert) / 100.0 : static_cast<double>(wert);
}

std::optional<double> median(std::vector<double> werte) {
  if (werte.empty()) return std::nullopt;
  std::sort(werte.begin(), werte.end());
  std::size_t mitte = werte.size() / 2;
  if (werte.size() % 2 == 1) return werte[mitte];
  return (werte[mitte - 1] + werte[mitte]) / 2.0;
}

Eimer::Eimer(double start) { w[0] = static_cast<std::int64_t>(std::trunc(start)); }

void Eimer::probe(const Json& werte, bool diktat) {
  ++w[1];
  for (std::size_t i = 0; i < G; ++i) {
    std::string name(GROESSEN[i]);
    std::optional<double> z;
    if (werte.is_object()) {
      auto it = werte.find(name);
      if (it != werte.end()) z = zahl(*it);
    }
    if (!z) continue;
    std::int64_t v = skaliert(name, std::max(0.0, *z));
    std::size_t o = 2 + 5 * i;
    w[o] += v;
    ++w[o + 1];
    w[o + 2] = std::max(w[o + 2], v);
    if (diktat) {
      w[o + 3] += v;
      ++w[o + 4];
    }
  }
}

void Eimer::diktat(double warte_s) {
  std::int64_t ms = gerundet(std::max(0.0, warte_s) * 1000.0);
  ++w[D0];
  w[D0 + 1] += ms;
  w[D0 + 2] = std::max(w[D0 + 2], ms);
  std::string stufe = ampel(WARTE, warte_s);
  if (stufe == GRUEN) ++w[D0 + 3];
  if (stufe == ROT) ++w[D0 + 4];
}

std::optional<Eimer> Eimer::aus_liste(const Json& roh) {
  if (!roh.is_array() || roh.size() != FELDER) return std::nullopt;
  Zeile w{};
  for (std::size_t i = 0; i < FELDER; ++i) {
    const Json& e = roh[i];
    if (e.is_number_unsigned()) {
      auto u = e.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      w[i] = static_cast<std::int64_t>(u);
    } else if (e.is_number_integer()) {
      w[i] = e.get<std::int64_t>();
      if (w[i] < 0) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return Eimer(w);
}

void Summe::eimer(const Eimer& e, const std::vector<std::size_t>& nur) {
  const Zeile& w = e.w;
  n += w[1];
  for (std::size_t i : nur) {
    if (i >= G) continue;
    std::string_view g = GROESSEN[i];
    std::size_t o = 2 + 5 * i;
    if (w[o + 1] <= 0) continue;
    s[i] += unskaliert(g, w[o]);
    a[i] += w[o + 1];
    double spitze = unskaliert(g, w[o + 2]);
    if (!m[i] || spitze > *m[i]) m[i] = spitze;
    sd[i] += unskaliert(g, w[o + 3]);
    ad[i] += w[o + 4];
  }
  if (w[D0] > 0) {
    dn += w[D0];
    dw += static_cast<double>(w[D0 + 1]) / 1000.0;
    dm = std::max(dm, static_cast<double>(w[D0 + 2]) / 1000.0);
    ds += w[D0 + 3];
    dl += w[D0 + 4];
  }
}

void Summe::probe(const std::array<std::optional<double>, G>& werte, bool diktat) {
  ++n;
  for (std::size_t i = 0; i < G; ++i) {
    if (!werte[i]) continue;
    double z = *werte[i];
    s[i] += z;
    ++a[i];
    if (!m[i] || z > *m[i]) m[i] = z;
    if (diktat) {
      sd[i] += z;
      ++ad[i];
    }
  }
}

void Summe::diktat(double warte_s) {
  ++dn;
  dw += warte_s;
  dm = std::max(dm, warte_s);
  std::string stufe = ampel(WARTE, warte_s);
  if (stufe == GRUEN) ++ds;
  if (stufe == ROT) ++dl;
}

std::optional<double> Summe::mittel(std::size_t i) const {
  if (a[i] == 0) return std::nullopt;
  return s[i] / static_cast<double>(a[i]);
}

std::optional<double> Summe::mittel_diktat(std::size_t i) const {
  if (ad[i] == 0) return std::nullopt;
  return sd[i] / static_cast<double>(ad[i]);
}

std::optional<double> Summe::mittel_leerlauf(std::size_t i) const {
  std::int64_t k = a[i] - ad[i];
  if (k <= 0) return std::nullopt;
  return (s[i] - sd[i]) / static_cast<double>(k);
}

}  // namespace quorvel::verbrauch
