#include "files/tonwerk/schnitt.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>

namespace quorvel::tonwerk::schnitt {
namespace {

using J = nlohmann::ordered_json;

// Python's float() on text: white space around, an optional sign, no locale.
std::optional<double> text_zahl(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\n\r\f\v");
  if (a == std::string::npos) return std::nullopt;
  const auto e = s.find_last_not_of(" \t\n\r\f\v") + 1;
  const char* p = s.data() + a;
  const char* ende = s.data() + e;
  if (*p == '+') {
    ++p;
    if (p < ende && *p == '-') return std::nullopt;
  }
  double v = 0;
  const auto r = std::from_chars(p, ende, v);
  if (r.ec != std::errc() || r.ptr != ende) return std::nullopt;
  return v;
}

// Neumaier's compensated sum, in the order given.
class Summe {
 public:
  void add(double x) {
    const double t = s_ + x;
    c_ += std::fabs(s_) >= std::fabs(x) ? (s_ - t) + x : (x - t) + s_;
    s_ = t;
  }
  double wert() const { return s_ + c_; }

 private:
  double s_ = 0.0, c_ = 0.0;
};

// Start and end of a cut list entry: a sequence first, then a record.
std::optional<std::pair<J, J>> eintrag(const J& x) {
  if (x.is_array() && x.size() >= 2) return std::pair<J, J>{x[0], x[1]};
  if (x.is_object() && x.contains("start") && x.contains("ende")) return std::pair<J, J>{x["start"], x["ende"]};
  return std::nullopt;
}

// A sentence: a record first, then a sequence.
std::optional<std::pair<J, J>> satz(const J& x) {
  if (x.is_object() && x.contains("start") && x.contains("ende")) return std::pair<J, J>{x["start"], x["ende"]};
  if (x.is_array() && x.size() >= 2) return std::pair<J, J>{x[0], x[1]};
  return std::nullopt;
}

// Python's int() on a sentence index.
std::optional<std::int64_t> ganzzahl(const J& x) {
  if (x.is_boolean()) return x.get<bool>() ? 1 : 0;
  if (x.is_number_integer()) return x.get<std::int64_t>();
  if (x.is_number_float()) {
    const double d = x.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (x.is_string()) {
    std::string s = x.get<std::string>();
    const auto a = s.find_first_not_of(" \t\n\r\f\v");
    if (a == std::string::npos) return std::nullopt;
    s = s.substr(a, s.find_last_not_of(" \t\n\r\f\v") + 1 - a);
    const char* p = s.data();
    if (*p == '+') ++p;
    std::int64_t v = 0;
    const auto r = std::from_chars(p, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || p == s.data() + s.size()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

std::int64_t naechste(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }

}  // namespace

std::optional<double> zahl(const J& x) {
  std::optional<double> v;
  if (x.is_boolean()) v = x.get<bool>() ? 1.0 : 0.0;
  else if (x.is_number()) v = x.get<double>();
  else if (x.is_string()) v = text_zahl(x.get<std::string>());
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

Bereiche normalisieren(const Bereiche& entfernen, std::optional<double> dauer) {
  Bereiche gut;
  for (auto [a, e] : entfernen) {
    if (!std::isfinite(a) || !std::isfinite(e)) continue;
    if (e < a) std::swap(a, e);
    a = std::max(0.0, a);
    if (dauer) e = std::min(e, *dauer);
    if (e - a > MIN_BEREICH_S) gut.emplace_back(a, e);
  }
  std::sort(gut.begin(), gut.end());
  Bereiche aus;
  for (const auto& r : gut) {
    if (!aus.empty() && r.first <= aus.back().second + MIN_BEREICH_S)
      aus.back().second = std::max(aus.back().second, r.second);
    else
      aus.push_back(r);
  }
  return aus;
}

Bereiche normalisieren(const J& entfernen, std::optional<double> dauer) {
  if (!entfernen.is_array()) return {};
  Bereiche roh;
  for (const auto& x : entfernen) {
    const auto p = eintrag(x);
    if (!p) continue;
    const auto a = zahl(p->first), e = zahl(p->second);
    if (a && e) roh.emplace_back(*a, *e);
  }
  if (dauer && std::isnan(*dauer)) dauer.reset();
  return normalisieren(roh, dauer);
}

double entfernte_summe(const Bereiche& entfernen) {
  Summe s;
  for (const auto& [a, e] : entfernen) s.add(e - a);
  return s.wert();
}

double entfernt_bis(const Bereiche& entfernen, double t) {
  Summe s;
  for (const auto& [a, e] : entfernen) s.add(std::max(0.0, std::min(e, t) - a));
  return s.wert();
}

double neue_dauer(double dauer, const Bereiche& entfernen) {
  return std::max(0.0, dauer - entfernte_summe(normalisieren(entfernen, dauer)));
}

double neue_dauer(double dauer, const J& entfernen) {
  return std::max(0.0, dauer - entfernte_summe(normalisieren(entfernen, dauer)));
}

Zeitkarte::Zeitkarte(const Bereiche& entfernen, std::optional<double> dauer) : n_(normalisieren(entfernen, dauer)) {
  vorher_.push_back(0.0);
  for (const auto& [a, e] : n_) {
    starts_.push_back(a);
    vorher_.push_back(vorher_.back() + (e - a));
  }
}

Zeitkarte::Zeitkarte(const J& entfernen, std::optional<double> dauer)
    : Zeitkarte(normalisieren(entfernen, dauer), dauer) {}

std::optional<double> Zeitkarte::operator()(double t) const {
  if (!std::isfinite(t)) return std::nullopt;
  const auto i = static_cast<std::ptrdiff_t>(std::upper_bound(starts_.begin(), starts_.end(), t) - starts_.begin()) - 1;
  if (i >= 0 && t < n_[static_cast<std::size_t>(i)].second) return std::nullopt;
  return t - vorher_[static_cast<std::size_t>(i + 1)];
}

std::optional<double> Zeitkarte::operator()(const J& t) const {
  const auto z = zahl(t);
  if (!z) return std::nullopt;
  return (*this)(*z);
}

Bereiche bereiche_aus_saetzen(const J& saetze, const J& markiert, double puffer_s) {
  Bereiche roh;
  if (!saetze.is_array() || !markiert.is_array()) return {};
  std::set<std::int64_t> gesehen;
  for (const auto& m : markiert) {
    const auto i = ganzzahl(m);
    if (!i || *i < 0 || static_cast<std::size_t>(*i) >= saetze.size() || !gesehen.insert(*i).second) continue;
    const auto s = satz(saetze[static_cast<std::size_t>(*i)]);
    if (!s) continue;
    const auto a = zahl(s->first), e = zahl(s->second);
    if (a && e) roh.emplace_back(*a - puffer_s, *e + puffer_s);
  }
  return normalisieren(roh);
}

Bereiche auf_bilder_runden(const Bereiche& entfernen, std::optional<double> fps, std::optional<double> dauer) {
  const Bereiche n = normalisieren(entfernen, dauer);
  if (!fps || !(*fps > 0) || !std::isfinite(*fps)) return n;
  Bereiche r;
  for (const auto& [a, e] : n) r.emplace_back(std::nearbyint(a * *fps) / *fps, std::nearbyint(e * *fps) / *fps);
  return normalisieren(r, dauer);
}

Schnitte schnitt_samples(const Bereiche& entfernen, int rate, double t_start, std::optional<std::int64_t> gesamt) {
  Schnitte aus;
  for (const auto& [a, e] : entfernen) {
    const std::int64_t von = std::max<std::int64_t>(0, naechste((a - t_start) * rate));
    std::int64_t bis = naechste((e - t_start) * rate);
    if (gesamt) bis = std::min(bis, *gesamt);
    if (bis > von) aus.emplace_back(von, bis);
  }
  return aus;
}

std::vector<float> blenden(std::size_t laenge, std::int64_t start, const Schnitte& schnitte, std::int64_t blende) {
  std::vector<float> g(laenge, 1.0F);
  if (blende <= 0 || schnitte.empty()) return g;
  const std::int64_t ende = start + static_cast<std::int64_t>(laenge);
  std::vector<float> r(static_cast<std::size_t>(blende));
  for (std::int64_t k = 0; k < blende; ++k)
    r[static_cast<std::size_t>(k)] =
        static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * static_cast<double>(k) / static_cast<double>(blende))));
  for (const auto& [von, bis] : schnitte) {
    if (von > start && von - blende < ende && von > 0) {
      for (std::int64_t x = std::max(von - blende, start); x < std::min(von, ende); ++x)
        g[static_cast<std::size_t>(x - start)] *= r[static_cast<std::size_t>(x - (von - blende))];
    }
    if (bis + blende > start && bis < ende) {
      for (std::int64_t x = std::max(bis, start); x < std::min(bis + blende, ende); ++x)
        g[static_cast<std::size_t>(x - start)] *= r[static_cast<std::size_t>(blende - 1 - (x - bis))];
    }
  }
  return g;
}

Proben ton_stueck_schneiden(const Proben& stueck, std::int64_t start, const Schnitte& schnitte, std::int64_t blende) {
  const std::size_t n = stueck.laenge();
  if (n == 0 || schnitte.empty()) return stueck;
  const auto g = blenden(n, start, schnitte, blende);
  std::vector<bool> weg(n, false);
  bool etwas = false;
  for (const auto& [von, bis] : schnitte) {
    const std::int64_t lo = std::max(von, start), hi = std::min(bis, start + static_cast<std::int64_t>(n));
    for (std::int64_t x = lo; x < hi; ++x) weg[static_cast<std::size_t>(x - start)] = true;
    etwas = etwas || hi > lo;
  }
  Proben aus(stueck.kanaele());
  for (int c = 0; c < stueck.kanaele(); ++c) {
    const auto& ein = stueck.zeile(c);
    auto& z = aus.zeile(c);
    z.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      if (!etwas || !weg[i]) z.push_back(ein[i] * g[i]);
  }
  return aus;
}

Proben schneide_array(const Proben& daten, int rate, const J& entfernen, double uebergang_ms) {
  if (rate <= 0) throw std::invalid_argument("Abtastrate");
  const auto n = static_cast<std::int64_t>(daten.laenge());
  const Bereiche b = normalisieren(entfernen, static_cast<double>(n) / rate);
  const Schnitte sch = schnitt_samples(b, rate, 0.0, n);
  const std::int64_t blende = std::max<std::int64_t>(0, naechste(uebergang_ms / 1000.0 * rate));
  return ton_stueck_schneiden(daten, 0, sch, blende);
}

}  // namespace quorvel::tonwerk::schnitt
