#include "sessions/sitzung_abschrift/abschrift.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "sessions/besitzer_kennung.h"

namespace quorvel::sitzung_abschrift {

namespace fs = std::filesystem;

namespace {

// Python's truth of a stored value, for "counts as empty".
bool leer(const Json& w) {
  if (w.is_null()) return true;
  if (w.is_boolean()) return !w.get<bool>();
  if (w.is_number()) return w.get<double>() == 0.0;
  if (w.is_string() || w.is_array() || w.is_object()) return w.empty();
  return false;
}

std::string als_text(const Json& w) {
  if (leer(w)) return {};
  if (w.is_string()) return w.get<std::string>();
  if (w.is_boolean()) return "True";
  return w.dump();
}

const Json& feld(const Json& o, const char* k) {
  static const Json nichts;
  if (!o.is_object()) return nichts;
  const auto it = o.find(k);
  return it == o.end() ? nichts : *it;
}

// Python's str.split() joined by single blanks.
std::string ein_blank(const std::string& t) {
  const auto u = text::from_utf8(t);
  std::u32string aus;
  bool luecke = false;
  for (char32_t c : u) {
    if (text::is_space(c)) {
      luecke = !aus.empty();
      continue;
    }
    if (luecke) aus += U' ';
    luecke = false;
    aus += c;
  }
  return text::to_utf8(aus);
}

std::string getrimmt(const std::string& t) { return text::to_utf8(text::strip(text::from_utf8(t))); }

double drei(double x) {
  // Three decimals as Python's round gives them for the stored doubles.
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.3f", x);
  return std::strtod(puffer, nullptr);
}

}  // namespace

std::optional<Json> _lies(const fs::path& pfad) {
  std::ifstream ein(pfad, std::ios::binary);
  if (!ein) return std::nullopt;
  std::ostringstream s;
  s << ein.rdbuf();
  json_text::ParseOptions o;
  o.reject_bom = true;
  o.replace_invalid_utf8 = true;
  o.allow_nonfinite = true;
  const auto w = json_text::parse_or_discarded(s.str(), o);
  if (w.is_discarded() || !w.is_object()) return std::nullopt;
  return w;
}

double _zahl(const Json& wert, double ersatz) {
  std::optional<double> d;
  if (wert.is_boolean()) d = wert.get<bool>() ? 1.0 : 0.0;
  else if (wert.is_number()) d = wert.get<double>();
  else if (wert.is_string()) d = text::float_von(wert.get<std::string>());
  if (!d || !std::isfinite(*d)) return ersatz;
  return *d;
}

std::vector<Json> saetze_aus(const std::optional<Json>& ergebnis) {
  std::vector<Json> aus;
  if (!ergebnis) return aus;
  const Json& saetze = feld(*ergebnis, "saetze");
  if (!saetze.is_array()) return aus;
  for (std::size_t nr = 0; nr < saetze.size(); ++nr) {
    const Json& e = saetze[nr];
    if (!e.is_object()) continue;
    const auto t = ein_blank(als_text(feld(e, "text")));
    if (t.empty()) continue;
    const double start = std::max(0.0, _zahl(feld(e, "start_s"), 0.0));
    const double ende = std::max(start, _zahl(feld(e, "ende_s"), start));
    Json s = Json::object();
    s["nr"] = nr;
    s["start_s"] = drei(start);
    s["ende_s"] = drei(ende);
    s["text"] = t;
    s["sprecher"] = als_text(feld(e, "sprecher"));
    s["spur"] = als_text(feld(e, "spur"));
    aus.push_back(std::move(s));
  }
  std::stable_sort(aus.begin(), aus.end(), [](const Json& a, const Json& b) {
    return a["start_s"].get<double>() < b["start_s"].get<double>();
  });
  return aus;
}

Json namen_aus(const std::optional<Json>& kopf) {
  Json namen = Json::object();
  if (!kopf) return namen;
  if (const Json& liste = feld(feld(*kopf, "sprecher"), "liste"); liste.is_object())
    for (auto it = liste.begin(); it != liste.end(); ++it) {
      if (!it.value().is_object()) continue;
      const auto n = getrimmt(als_text(feld(it.value(), "name")));
      if (!n.empty()) namen[it.key()] = n;
    }
  if (const Json& eigen = feld(*kopf, "sprecher_namen"); eigen.is_object())
    for (auto it = eigen.begin(); it != eigen.end(); ++it) {
      const auto n = getrimmt(als_text(it.value()));
      if (!n.empty()) namen[it.key()] = n;
    }
  return namen;
}

std::string _normiere(const std::string& t) { return text::to_utf8(text::fold(text::from_utf8(t))); }

std::pair<std::string, std::vector<std::pair<int, int>>> ausschnitt(const std::string& satz,
                                                                     const std::vector<std::string>& woerter,
                                                                     int breite) {
  const auto t = text::from_utf8(satz);
  const auto klein = text::lower(t);
  std::vector<std::pair<int, int>> bereiche;
  for (const auto& w8 : woerter) {
    const auto w = text::lower(text::from_utf8(w8));
    // Simple mapping only: a lowered text of another length cannot be mapped back.
    if (w.empty() || klein.size() != t.size()) continue;
    for (auto pos = klein.find(w); pos != std::u32string::npos; pos = klein.find(w, pos + w.size()))
      bereiche.emplace_back(static_cast<int>(pos), static_cast<int>(pos + w.size()));
  }
  std::sort(bereiche.begin(), bereiche.end());
  const int n = static_cast<int>(t.size());
  if (n <= breite) return {satz, bereiche};
  if (bereiche.empty())
    return {text::to_utf8(text::rstrip(std::u32string_view(t).substr(0, static_cast<std::size_t>(breite)))) + "\u2026",
            {}};
  int von = std::max(0, bereiche.front().first - breite / 3);
  const int bis = std::min(n, von + breite);
  von = std::max(0, bis - breite);
  const std::u32string vorn = von > 0 ? U"\u2026" : U"";
  const std::u32string hinten = bis < n ? U"\u2026" : U"";
  std::vector<std::pair<int, int>> drin;
  const int versatz = static_cast<int>(vorn.size()) - von;
  for (const auto& [a, b] : bereiche)
    if (a >= von && b <= bis) drin.emplace_back(a + versatz, b + versatz);
  return {text::to_utf8(vorn + t.substr(static_cast<std::size_t>(von), static_cast<std::size_t>(bis - von)) + hinten),
          drin};
}

std::vector<Json> ersatz_finde(const fs::path& basis, const std::optional<std::string>& besitzer,
                               const std::string& frage, int limit) {
  std::vector<Json> treffer;
  std::vector<std::string> woerter;
  static const text::Regex wortlauf(U"[\\p{L}\\p{N}]+");
  const auto frage32 = text::from_utf8(frage);  // the matches point into it
  for (const auto& m : wortlauf.find_all(frage32)) woerter.push_back(_normiere(text::to_utf8(m.str())));
  if (woerter.empty()) return treffer;
  std::vector<fs::path> ordner;
  std::error_code ec;
  for (fs::directory_iterator it(basis, ec), ende; !ec && it != ende; it.increment(ec))
    if (std::error_code e2; fs::is_directory(it->path(), e2)) ordner.push_back(it->path());
  if (ec) return treffer;
  std::sort(ordner.begin(), ordner.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
  for (const auto& o : ordner) {
    const auto kopf = _lies(o / META);
    if (!kopf) continue;
    const auto zustand = feld(*kopf, "zustand");
    if (zustand == "laeuft" || zustand == "pause") continue;
    if (besitzer) {
      const auto b = als_text(feld(*kopf, "besitzer"));
      if (!b.empty() && (besitzer->empty() || b != sitzung::besitzer_kennung(*besitzer))) continue;
    }
    const auto titel = als_text(feld(*kopf, "titel"));
    const auto herkunft = als_text(feld(*kopf, "herkunft"));
    for (const auto& s : saetze_aus(_lies(o / ERK_ORDNER / ERK_ERGEBNIS))) {
      const auto t = s["text"].get<std::string>();
      const auto n = _normiere(t);
      if (!std::all_of(woerter.begin(), woerter.end(), [&](const std::string& w) { return n.find(w) != std::string::npos; }))
        continue;
      const auto [aus, bereiche] = ausschnitt(t, woerter);
      Json m = Json::array();
      for (const auto& [a, b] : bereiche) m.push_back({a, b});
      Json h = Json::object();
      h["kennung"] = o.filename().string();
      h["titel"] = titel;
      h["begonnen"] = als_text(feld(*kopf, "begonnen"));
      h["herkunft"] = herkunft.empty() ? "aufnahme" : herkunft;
      h["nr"] = s["nr"];
      h["start_s"] = s["start_s"];
      h["sprecher"] = s["sprecher"];
      h["text"] = t;
      h["ausschnitt"] = aus;
      h["markierungen"] = std::move(m);
      treffer.push_back(std::move(h));
      if (static_cast<int>(treffer.size()) >= limit) return treffer;
    }
  }
  return treffer;
}

}  // namespace quorvel::sitzung_abschrift
