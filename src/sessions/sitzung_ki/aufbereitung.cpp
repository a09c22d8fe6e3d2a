#include "sessions/sitzung_ki/aufbereitung.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "sessions/sitzung_ki/fehler.h"

namespace quorvel::sitzung_ki {

namespace {

const text::Regex& steuer() {
  static const text::Regex r(U"[\\x{00}-\\x{1f}\\x{7f}-\\x{9f}]");
  return r;
}
const text::Regex& blank() {
  static const text::Regex r(std::u32string(text::SPACE) + U"+");
  return r;
}
const text::Regex& zumachen() {
  static const text::Regex r(U"</" + std::u32string(text::SPACE) + U"*(transcript|notes)", {.caseless = true});
  return r;
}
const text::Regex& sprecher_id() {
  static const text::Regex r(U"S[1-9][0-9]{0,2}");
  return r;
}

std::u32string einzeilig32(std::u32string_view t) {
  auto s = steuer().substitute(t, U" ");
  s = blank().substitute(s, U" ");
  return std::u32string(text::strip(s));
}

struct Satz {
  double start;
  double ende;
  std::string spur;
  std::string text;
  std::size_t laenge;
};

Satz lies_satz(const Json& s) {
  if (!s.is_object()) throw KiFehler("invalid_input");
  const auto spur = s.find("spur");
  const auto txt = s.find("text");
  const auto start = s.contains("start_s") ? _zahl(s["start_s"]) : std::nullopt;
  const auto ende = s.contains("ende_s") ? _zahl(s["ende_s"]) : std::nullopt;
  if (spur == s.end() || !spur->is_string() || txt == s.end() || !txt->is_string() || !start || !ende)
    throw KiFehler("invalid_input");
  const auto& sp = spur->get_ref<const std::string&>();
  if (sp != SPUR_MIKRO && sp != SPUR_DESKTOP && sp != SPUR_DATEI) throw KiFehler("invalid_input");
  Satz satz{*start, std::max(*start, *ende), sp, {}, 0};
  if (auto w = s.find("sprecher"); w != s.end() && w->is_string() && ist_sprecher_id(w->get_ref<const std::string&>()))
    satz.spur = w->get<std::string>();
  const auto sauber = zumachen().substitute(einzeilig32(text::from_utf8(txt->get_ref<const std::string&>())), U"< /\\1");
  satz.text = text::to_utf8(sauber);
  satz.laenge = sauber.size();
  return satz;
}

}  // namespace

std::size_t zeichen(std::string_view t) { return text::from_utf8(t).size(); }

std::string marke(double sekunden) {
  long long s = std::isfinite(sekunden) ? static_cast<long long>(std::trunc(sekunden)) : 0;
  if (s < 0) s = 0;
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
  return puffer;
}

std::string _einzeilig(std::string_view t) { return text::to_utf8(einzeilig32(text::from_utf8(t))); }

std::string _sauber(const Json& wert, std::size_t maximal) {
  if (!wert.is_string() || maximal == 0) return {};
  auto zeile = einzeilig32(text::from_utf8(wert.get_ref<const std::string&>()));
  if (zeile.size() <= maximal) return text::to_utf8(zeile);
  std::u32string kopf = zeile.substr(0, maximal - 1);
  const auto blank_pos = kopf.rfind(U' ');
  if (blank_pos != std::u32string::npos && blank_pos >= maximal / 2) kopf.resize(blank_pos);
  while (!kopf.empty() && std::u32string_view(U" ,;:").find(kopf.back()) != std::u32string_view::npos) kopf.pop_back();
  return text::to_utf8(kopf + U"\u2026");
}

std::optional<double> _zahl(const Json& wert) {
  if (wert.is_boolean() || !wert.is_number()) return std::nullopt;
  const double d = wert.get<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

bool ist_sprecher_id(std::string_view spur) {
  return sprecher_id().fullmatch(text::from_utf8(spur)).has_value();
}

std::string sprecher_name(std::string_view spur, const Json& namen) {
  if (spur == SPUR_MIKRO) return "You";
  if (spur == SPUR_DESKTOP) return "Others";
  if (namen.is_object()) {
    if (auto n = namen.find(std::string(spur)); n != namen.end() && n->is_string()) {
      const auto name32 = text::from_utf8(n->get_ref<const std::string&>());
      if (!text::is_blank(name32)) {
        auto eine = std::u32string(text::strip(blank().substitute(name32, U" ")));
        return text::to_utf8(eine.substr(0, 40));
      }
    }
  }
  if (ist_sprecher_id(spur)) return "Speaker " + std::string(spur.substr(1));
  return {};
}

std::string entschaerfe(std::string_view t) {
  return text::to_utf8(zumachen().substitute(text::from_utf8(t), U"< /\\1"));
}

std::string Absatz::zeile(bool mit_spur, const Json& namen) const {
  std::string z = "[" + marke(start_s) + "] ";
  if (mit_spur) {
    const auto name = sprecher_name(spur, namen);
    if (!name.empty()) z += name + ": ";
  }
  return z + text;
}

std::string Aufbereitet::text() const { return text(absaetze); }

std::string Aufbereitet::text(std::span<const Absatz> auswahl) const {
  std::string t;
  for (std::size_t i = 0; i < auswahl.size(); ++i) {
    if (i) t += '\n';
    t += auswahl[i].zeile(mit_spuren, namen);
  }
  return t;
}

Aufbereitet bereite_auf(const Json& saetze, std::optional<double> dauer_s, const Json& namen) {
  if (!saetze.is_array()) throw KiFehler("invalid_input");
  std::vector<Satz> behalten;
  for (const auto& s : saetze) {
    auto satz = lies_satz(s);
    if (satz.laenge) behalten.push_back(std::move(satz));
  }
  if (behalten.empty()) throw KiFehler("empty_session");
  std::stable_sort(behalten.begin(), behalten.end(), [](const Satz& a, const Satz& b) {
    return a.start < b.start || (a.start == b.start && a.ende < b.ende);
  });

  Aufbereitet a;
  std::vector<std::string> texte;
  Absatz offen;
  std::size_t l = 0;
  auto schliessen = [&] {
    for (std::size_t i = 0; i < texte.size(); ++i) offen.text += (i ? " " : "") + texte[i];
    a.absaetze.push_back(std::move(offen));
    offen = {};
    texte.clear();
  };
  for (auto& s : behalten) {
    if (!texte.empty() &&
        (s.spur != offen.spur || s.start - offen.ende_s > PAUSE_ABSATZ_S || l + 1 + s.laenge > MAX_ABSATZ_ZEICHEN))
      schliessen();
    if (texte.empty()) {
      offen = {s.spur, s.start, s.ende, {}};
      l = 0;
    }
    texte.push_back(std::move(s.text));
    l += s.laenge + 1;
    offen.ende_s = std::max(offen.ende_s, s.ende);
  }
  schliessen();

  double dauer = dauer_s && std::isfinite(*dauer_s) && *dauer_s > 0 ? *dauer_s : 0.0;
  std::set<std::string> schluessel;
  for (const auto& p : a.absaetze) {
    dauer = std::max(dauer, p.ende_s);
    schluessel.insert(p.spur);
  }
  a.dauer_s = dauer;
  a.mit_spuren = schluessel.size() > 1;
  a.namen = namen;
  return a;
}

}  // namespace quorvel::sitzung_ki
