#include "files/abschrift_weiter/text.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quorvel::abschrift_weiter::text {

namespace t = quorvel::text;
using sitzung_ki::KiFehler;

namespace {

const t::Regex& zumachen() {
  static const t::Regex r(t::perl_pattern(U"</\\s*(transcript|notes)"), t::RegexOptions{.caseless = true});
  return r;
}

const Json& feld(const Json& j, const char* name) {
  static const Json nichts;
  return j.is_object() && j.contains(name) ? j[name] : nichts;
}

bool ist_blank(const std::string& s) { return t::is_blank(t::from_utf8(s)); }

std::string ohne_rand(const std::string& s) { return t::to_utf8(t::strip(t::from_utf8(s))); }

}  // namespace

std::string einzeilig(const std::string& text) {
  std::u32string aus;
  bool luecke = false;
  for (char32_t c : t::from_utf8(text)) {
    const bool steuer = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    if (steuer || t::is_space(c)) {
      luecke = true;
      continue;
    }
    if (luecke && !aus.empty()) aus += U' ';
    luecke = false;
    aus += c;
  }
  return t::to_utf8(aus);
}

std::optional<double> zahl(const Json& wert) {
  if (wert.is_boolean() || !wert.is_number()) return std::nullopt;
  const double d = wert.get<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

Json Satz::als_dict() const {
  Json j = {{"start_s", start_s}, {"ende_s", ende_s}, {"text", text}};
  if (!sprecher.empty()) j["sprecher"] = sprecher;
  if (!spur.empty()) j["spur"] = spur;
  return j;
}

std::vector<Satz> normalisiere(const Json& saetze) {
  if (!saetze.is_array()) throw KiFehler("invalid_input");
  std::vector<Satz> aus;
  for (const Json& e : saetze) {
    if (!e.is_object()) throw KiFehler("invalid_input");
    const Json& roh = feld(e, "text");
    const auto start = zahl(feld(e, "start_s"));
    const auto ende = zahl(feld(e, "ende_s"));
    if (!roh.is_string() || !start || !ende) throw KiFehler("invalid_input");
    const std::u32string einz = t::from_utf8(einzeilig(roh.get<std::string>()));
    const std::u32string text = zumachen().substitute(einz, [](const t::Match& m) {
      return U"< /" + std::u32string(m.str(1));
    });
    if (text.empty()) continue;
    Satz s;
    s.start_s = *start;
    s.ende_s = std::max(*start, *ende);
    s.text = t::to_utf8(text);
    if (feld(e, "sprecher").is_string()) s.sprecher = ohne_rand(e["sprecher"].get<std::string>());
    if (feld(e, "spur").is_string()) s.spur = e["spur"].get<std::string>();
    aus.push_back(std::move(s));
  }
  if (aus.empty()) throw KiFehler("empty_session");
  std::stable_sort(aus.begin(), aus.end(), [](const Satz& a, const Satz& b) {
    return std::tie(a.start_s, a.ende_s) < std::tie(b.start_s, b.ende_s);
  });
  return aus;
}

double dauer_von(const std::vector<Satz>& saetze, const Json& dauer_s) {
  const auto d = zahl(dauer_s);
  double groesste = 0.0;
  for (const Satz& s : saetze) groesste = std::max(groesste, s.ende_s);
  return std::max(d && *d != 0.0 ? *d : 0.0, groesste);
}

std::string sprecher_name(const Satz& s, const Json& namen, bool mit_spuren, const Beschriftung& b) {
  if (!s.sprecher.empty()) {
    const Json& n = feld(namen, s.sprecher.c_str());
    if (n.is_string() && !ist_blank(n.get<std::string>())) return einzeilig(n.get<std::string>());
    const std::string& id = s.sprecher;
    if (id.size() >= 2 && id.size() <= 4 && id[0] == 'S' &&
        std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return b.wort + " " + std::to_string(std::stoi(id.substr(1)));
    }
    return einzeilig(id);
  }
  if (!mit_spuren) return {};
  if (s.spur == "mikro") return b.du;
  if (s.spur == "desktop") return b.andere;
  return {};
}

Aufbereitet bereite_auf(const std::vector<Satz>& saetze, const Json& namen, const Json& dauer_s, const Beschriftung& b) {
  if (saetze.empty()) throw KiFehler("empty_session");
  std::set<std::string> namen_gesehen;
  for (const Satz& s : saetze) namen_gesehen.insert(sprecher_name(s, namen, true, b));
  Aufbereitet a;
  a.mit_spuren = namen_gesehen.size() > 1;
  std::vector<std::string> offen;
  std::string wer0;
  double start0 = 0.0, ende0 = 0.0;
  std::size_t laenge = 0;
  const auto schliesse = [&] {
    if (offen.empty()) return;
    std::string text;
    for (const auto& x : offen) text += (text.empty() ? "" : " ") + x;
    a.absaetze.push_back({wer0, start0, ende0, std::move(text)});
    offen.clear();
  };
  for (const Satz& s : saetze) {
    const std::string wer = sprecher_name(s, namen, a.mit_spuren, b);
    const std::size_t n = t::from_utf8(s.text).size();
    if (!offen.empty() && (wer != wer0 || s.start_s - ende0 > PAUSE_ABSATZ_S || laenge + 1 + n > MAX_ABSATZ_ZEICHEN)) {
      schliesse();
    }
    if (offen.empty()) {
      wer0 = wer;
      start0 = s.start_s;
      ende0 = s.ende_s;
      laenge = 0;
    }
    offen.push_back(s.text);
    laenge += n + 1;
    ende0 = std::max(ende0, s.ende_s);
  }
  schliesse();
  a.dauer_s = dauer_von(saetze, dauer_s);
  return a;
}

std::string Absatz::zeile(bool mit_spuren) const {
  return "[" + sitzung_ki::marke(start_s) + "] " + (mit_spuren && !wer.empty() ? wer + ": " : "") + text;
}

std::string Aufbereitet::text(const std::vector<Absatz>* teil) const {
  const auto& liste = teil ? *teil : absaetze;
  std::string aus;
  for (std::size_t i = 0; i < liste.size(); ++i) aus += (i ? "\n" : "") + liste[i].zeile(mit_spuren);
  return aus;
}

std::string Aufbereitet::klartext() const {
  std::string aus;
  for (std::size_t i = 0; i < absaetze.size(); ++i) aus += (i ? "\n\n" : "") + absaetze[i].text;
  return aus;
}

std::string kurze_marke(const Json& sekunden) {
  if (sekunden.is_boolean() || !sekunden.is_number()) return {};
  const double d = sekunden.get<double>();
  if (!std::isfinite(d)) return {};
  // A stored time beyond what a 64-bit count holds would make the cast
  // undefined; such a time is kept at that bound instead.
  long long s = d <= 0 ? 0 : static_cast<long long>(std::trunc(std::min(d, 9.0e18)));
  char puffer[48];
  if (s / 3600 > 0) {
    std::snprintf(puffer, sizeof puffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(puffer, sizeof puffer, "%02lld:%02lld", s / 60 % 60, s % 60);
  }
  return puffer;
}

}  // namespace quorvel::abschrift_weiter::text
