#include "sessions/sitzung_ki/lesen.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <unicode/uchar.h>

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "sessions/sitzung_ki/fehler.h"

namespace quorvel::sitzung_ki {

namespace {

// Lazy patterns over a long answer stop at this many steps instead of
// holding the worker.
constexpr std::uint32_t GRENZE = 10'000'000;

const text::Regex& denken_auf() {
  static const text::Regex r(U"<think(?:ing)?>", {.caseless = true, .match_limit = GRENZE});
  return r;
}
const text::Regex& denken_zu() {
  static const text::Regex r(U"</think(?:ing)?>", {.caseless = true, .match_limit = GRENZE});
  return r;
}
const text::Regex& zaun_auf() {
  static const text::Regex r(U"```[A-Za-z0-9_+-]*[ \\t]*\\r?\\n?", {.match_limit = GRENZE});
  return r;
}
const text::Regex& komma() {
  static const text::Regex r(U",(" + std::u32string(text::SPACE) + U"*[}\\]])", {.match_limit = GRENZE});
  return r;
}
const text::Regex& zeit_uhr() {
  static const text::Regex r(
      text::perl_pattern(U"^[\\[(]?\\s*(\\d{1,5}):(\\d{1,2})(?::(\\d{1,2}))?(?:[.,](\\d{1,3}))?\\s*[\\])]?$"),
      {.match_limit = GRENZE});
  return r;
}
const text::Regex& zeit_zahl() {
  static const text::Regex r(text::perl_pattern(U"^(\\d+(?:[.,]\\d+)?)\\s*(?:s|sec|secs)?$"),
                             {.caseless = true, .match_limit = GRENZE});
  return r;
}

// Decimal digits of any script by their values, "," or "." as the point.
double zahl_aus(std::u32string_view z) {
  std::string ascii;
  for (char32_t c : z) {
    if (c == U'.' || c == U',') ascii += '.';
    else ascii += static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(c)));
  }
  return std::strtod(ascii.c_str(), nullptr);
}
const text::Regex& kein_wort() {
  static const text::Regex r(U"[^\\p{L}\\p{N}]+");
  return r;
}

// Think blocks out: each opening tag up to the first closing tag after it.
// Found tag by tag, so many unclosed openings cost one pass.
std::u32string ohne_denken(std::u32string t) {
  std::u32string aus;
  std::size_t pos = 0;
  while (true) {
    auto auf = denken_auf().search(t, pos);
    if (!auf) break;
    auto zu = denken_zu().search(t, auf->end());
    if (!zu) break;  // no later opening can be closed either
    aus.append(t, pos, auf->start() - pos);
    pos = zu->end();
  }
  aus.append(t, pos, std::u32string::npos);
  return aus;
}

// Contents of fenced blocks, left to right.
std::vector<std::u32string> zaeune(const std::u32string& t) {
  std::vector<std::u32string> inhalte;
  std::size_t pos = 0;
  while (pos < t.size()) {
    auto auf = zaun_auf().search(t, pos);
    if (!auf) break;
    const auto zu = t.find(U"```", auf->end());
    if (zu == std::u32string::npos) break;
    inhalte.emplace_back(t.substr(auf->end(), zu - auf->end()));
    pos = zu + 3;
  }
  return inhalte;
}

constexpr std::uint32_t UNBEKANNT = 0;
constexpr std::uint32_t OFFEN = std::numeric_limits<std::uint32_t>::max();

// Where each bracket's value ends (one past its closing bracket), how deep
// it nests, or that it never closes. Strings are skipped as JSON reads them
// from the bracket on; a bracket already measured is jumped over.
class Ausmass {
 public:
  explicit Ausmass(std::string_view t) : t_(t), ende_(t.size(), UNBEKANNT), tiefe_(t.size(), 0) {}

  std::uint32_t ende(std::size_t p) {
    if (ende_[p] == UNBEKANNT) messen(p);
    return ende_[p];
  }
  std::uint32_t tiefe(std::size_t p) const { return tiefe_[p]; }

 private:
  void messen(std::size_t p) {
    struct Offen {
      std::size_t start;
      std::uint32_t kinder;
    };
    std::vector<Offen> stapel;
    bool in_string = false;
    for (std::size_t k = p; k < t_.size(); ++k) {
      const char z = t_[k];
      if (in_string) {
        if (z == '\\') ++k;
        else if (z == '"') in_string = false;
      } else if (z == '"') {
        in_string = true;
      } else if (z == '{' || z == '[') {
        if (ende_[k] == OFFEN) break;
        if (ende_[k] != UNBEKANNT && k != p) {
          stapel.back().kinder = std::max(stapel.back().kinder, tiefe_[k]);
          k = ende_[k] - 1;
          continue;
        }
        stapel.push_back({k, 0});
      } else if (z == '}' || z == ']') {
        const auto o = stapel.back();
        stapel.pop_back();
        ende_[o.start] = static_cast<std::uint32_t>(k + 1);
        tiefe_[o.start] = std::min<std::uint32_t>(o.kinder + 1, OFFEN - 1);
        if (stapel.empty()) return;
        stapel.back().kinder = std::max(stapel.back().kinder, tiefe_[o.start]);
      }
    }
    for (const auto& o : stapel) ende_[o.start] = OFFEN;
  }

  std::string_view t_;
  std::vector<std::uint32_t> ende_;
  std::vector<std::uint32_t> tiefe_;
};

bool ist_formfehler(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const nlohmann::json::exception&) {
    return true;
  } catch (const std::out_of_range&) {
    return true;
  } catch (const std::invalid_argument&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string klein_getrimmt(const std::string& s) {
  return text::to_utf8(text::lower(text::strip(text::from_utf8(s))));
}

}  // namespace

void _json_ab(std::string_view t, const std::function<bool(const Json&)>& weiter) {
  Ausmass ausmass(t);
  json_text::ParseOptions optionen;
  optionen.reject_bom = false;
  optionen.allow_nonfinite = true;
  std::size_t pos = 0;
  while (true) {
    pos = t.find_first_of("{[", pos);
    if (pos == std::string_view::npos) return;
    const auto ende = ausmass.ende(pos);
    if (ende == OFFEN || ausmass.tiefe(pos) > json_text::MAX_NESTING) {
      ++pos;
      continue;
    }
    Json wert;
    try {
      wert = json_text::parse(t.substr(pos, ende - pos), optionen);
    } catch (const json_text::ParseError&) {
      ++pos;
      continue;
    }
    if (weiter(wert)) return;
    pos = ende;
  }
}

void _kandidaten(std::string_view antwort, const std::function<bool(const Json&)>& weiter) {
  auto t = text::from_utf8(antwort.substr(0, MAX_ANTWORT_BYTES));
  std::size_t bom = 0;
  while (bom < t.size() && t[bom] == U'\uFEFF') ++bom;
  t = ohne_denken(t.substr(bom));
  std::vector<std::u32string> fassungen{t};
  try {
    auto repariert = komma().substitute(t, U"\\1");
    if (repariert != t) fassungen.push_back(std::move(repariert));
  } catch (const text::RegexError&) {
    // Past the step bound: the answer is read as written.
  }
  bool fertig = false;
  auto weiter_bis = [&](const Json& w) { return fertig = weiter(w); };
  for (const auto& f : fassungen) {
    std::vector<std::u32string> inhalte;
    try {
      inhalte = zaeune(f);
    } catch (const text::RegexError&) {
    }
    for (const auto& inhalt : inhalte) {
      _json_ab(text::to_utf8(inhalt), weiter_bis);
      if (fertig) return;
    }
    _json_ab(text::to_utf8(f), weiter_bis);
    if (fertig) return;
  }
}

std::vector<Json> _kandidaten(std::string_view antwort) {
  std::vector<Json> alle;
  _kandidaten(antwort, [&](const Json& w) {
    alle.push_back(w);
    return false;
  });
  return alle;
}

void _lies_roh(std::string_view antwort, const std::function<void(const Json&)>& pruefe) {
  if (text::is_blank(text::from_utf8(antwort))) throw Unbrauchbar("empty_answer");
  std::string grund = "no_json";
  bool gelesen = false;
  _kandidaten(antwort, [&](const Json& wert) {
    try {
      pruefe(wert);
      return gelesen = true;
    } catch (const Unbrauchbar& u) {
      grund = u.grund;
    } catch (...) {
      if (!ist_formfehler(std::current_exception())) throw;
      grund = "malformed";
    }
    return false;
  });
  if (!gelesen) throw Unbrauchbar(grund);
}

Json _felder(const Json& wert) {
  if (!wert.is_object()) throw Unbrauchbar("not_an_object");
  Json felder = Json::object();
  for (auto it = wert.begin(); it != wert.end(); ++it) {
    const auto schluessel = klein_getrimmt(it.key());
    felder.erase(schluessel);
    felder[schluessel] = it.value();
  }
  return felder;
}

const Json* _hole(const Json& felder, std::initializer_list<std::string_view> namen) {
  for (auto n : namen) {
    if (auto it = felder.find(std::string(n)); it != felder.end()) return &*it;
  }
  return nullptr;
}

Json _wurzel(const Json& wert, std::string_view liste) {
  if (wert.is_array()) return Json{{std::string(liste), wert}};
  return _felder(wert);
}

const Json& _liste(const Json& felder, std::initializer_list<std::string_view> namen) {
  const Json* w = _hole(felder, namen);
  if (!w || !w->is_array()) throw Unbrauchbar("missing_" + std::string(*namen.begin()));
  return *w;
}

std::optional<double> zeit_lesen(const Json& wert, double dauer_s) {
  std::optional<double> s;
  if (wert.is_boolean()) return std::nullopt;
  if (wert.is_number()) {
    s = wert.get<double>();
  } else if (wert.is_string()) {
    const auto t = std::u32string(text::strip(text::from_utf8(wert.get_ref<const std::string&>())));
    const auto zahl = zahl_aus;
    try {
      if (auto m = zeit_uhr().fullmatch(t)) {
        const double a = zahl(m->str(1)), b = zahl(m->str(2));
        if (b >= 60) return std::nullopt;
        if (m->matched(3)) {
          const double c = zahl(m->str(3));
          if (c >= 60) return std::nullopt;
          s = a * 3600 + b * 60 + c;
        } else {
          s = a * 60 + b;
        }
        if (m->matched(4)) s = *s + zahl(U"." + std::u32string(m->str(4)));
      } else if (auto n = zeit_zahl().fullmatch(t)) {
        s = zahl(n->str(1));
      } else {
        return std::nullopt;
      }
    } catch (const text::RegexError&) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(*s) || *s < 0) return std::nullopt;
  if (*s > dauer_s) {
    const double toleranz = std::max(UEBERHANG_S, UEBERHANG_ANTEIL * dauer_s);
    if (*s - dauer_s > toleranz) return std::nullopt;
    s = dauer_s;
  }
  return std::round(*s * 10.0) / 10.0;
}

std::optional<double> _zeit_von(const Json& felder, double dauer_s) {
  const Json* w = _hole(felder, {"start", "start_s", "time", "timestamp"});
  if (!w) return std::nullopt;
  return zeit_lesen(*w, dauer_s);
}

std::vector<Punkt> _punkte(const Json& roh, double dauer_s, std::size_t maximal) {
  std::vector<Punkt> punkte;
  if (!roh.is_array()) return punkte;
  for (const auto& e : roh) {
    if (punkte.size() >= maximal) break;
    Punkt p;
    if (e.is_string()) {
      p.text = _sauber(e, MAX_PUNKT);
    } else if (e.is_object()) {
      const auto f = _felder(e);
      const Json* t = _hole(f, {"text", "point"});
      p.text = t ? _sauber(*t, MAX_PUNKT) : std::string();
      p.start_s = _zeit_von(f, dauer_s);
    } else {
      continue;
    }
    if (!p.text.empty()) punkte.push_back(std::move(p));
  }
  return punkte;
}

std::optional<std::string> _art_aus(const Json& roh) {
  static const std::pair<std::string_view, std::string_view> NAMEN[] = {
      {"meeting", "meeting"},     {"call", "meeting"},          {"conversation", "meeting"},
      {"lecture", "vorlesung"},   {"class", "vorlesung"},       {"course", "vorlesung"},
      {"talk", "vortrag"},        {"presentation", "vortrag"},  {"speech", "vortrag"},
      {"other", "sonstiges"},     {"vorlesung", "vorlesung"},   {"vortrag", "vortrag"},
      {"sonstiges", "sonstiges"}};
  if (!roh.is_string()) return std::nullopt;
  const auto wort = klein_getrimmt(roh.get<std::string>());
  for (const auto& [w, art] : NAMEN)
    if (w == wort) return std::string(art);
  return std::nullopt;
}

std::string _schluessel(std::string_view t) {
  const auto gefaltet = text::fold(text::from_utf8(t));
  return text::to_utf8(text::strip(kein_wort().substitute(gefaltet, U" ")));
}

}  // namespace quorvel::sitzung_ki
