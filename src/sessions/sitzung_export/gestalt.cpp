#include "sessions/sitzung_export/gestalt.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/utf.h"

namespace quorvel::sitzung_export {

const Beschriftung& BESCHRIFTUNG() {
  static const Beschriftung b{{"zusammenfassung", "Zusammenfassung"},
                              {"worum", "Worum es ging"},
                              {"punkte", "Das Wichtigste"},
                              {"aufgaben", "Aufgaben"},
                              {"text", "Text"}};
  return b;
}

bool ist_sprecher_id(std::string_view s) {
  if (s.size() < 2 || s.size() > 4 || s[0] != 'S' || s[1] < '1' || s[1] > '9') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<double> als_zahl(const Json& w) {
  if (w.is_boolean()) return w.get<bool>() ? 1.0 : 0.0;
  if (w.is_number()) return w.get<double>();
  if (!w.is_string()) return std::nullopt;
  return text::float_von(w.get_ref<const std::string&>());
}

std::vector<Satz> _ordne(const Json& saetze) {
  std::vector<Satz> aus;
  if (!saetze.is_array()) return aus;
  for (const Json& s : saetze) {
    if (!s.is_object()) continue;
    std::string text = _bereinigt_einzeilig(feld(s, "text"));
    if (text.empty()) continue;
    double start = 0.0, ende = 0.0;
    {
      const Json& a = feld(s, "start_s");
      const Json& e = feld(s, "ende_s");
      const auto sa = wahr(a) ? als_zahl(a) : std::optional<double>(0.0);
      if (sa) {
        start = std::isnan(*sa) ? 0.0 : std::max(0.0, *sa);
        const auto se = wahr(e) ? als_zahl(e) : std::optional<double>(start);
        if (se) {
          ende = *se;
        } else {
          start = 0.0;
        }
      }
    }
    const Json& sp = feld(s, "sprecher");
    std::string schluessel;
    if (sp.is_string() && ist_sprecher_id(sp.get_ref<const std::string&>())) {
      schluessel = sp.get<std::string>();
    } else {
      const Json& spur = feld(s, "spur");
      const std::string name = spur.is_string() ? spur.get<std::string>() : std::string();
      schluessel = (name == SPUR_MIKRO || name == SPUR_DATEI || name == SPUR_MARKE) ? name : SPUR_DESKTOP;
    }
    // An end before the start (or one that is no number) moves up to the start.
    aus.push_back({std::move(schluessel), start, ende > start ? ende : start, std::move(text)});
  }
  std::stable_sort(aus.begin(), aus.end(), [](const Satz& x, const Satz& y) { return x.start < y.start; });
  return aus;
}

Wer _wer_fn(std::string du, std::string andere, const Json& namen, std::string wort) {
  Json n = namen.is_object() ? namen : Json::object();
  if (wort.empty()) wort = SPRECHER_WORT;
  return [du = std::move(du), andere = std::move(andere), n = std::move(n), wort = std::move(wort)](
             const std::string& k) -> std::string {
    if (k == SPUR_MIKRO) return du;
    if (k == SPUR_DESKTOP) return andere;
    if (k == SPUR_DATEI || k == SPUR_MARKE) return {};
    if (!ist_sprecher_id(k)) return {};
    const auto it = n.find(k);
    if (it != n.end() && it->is_string()) {
      std::u32string name = text::from_utf8(_bereinigt_einzeilig(*it));
      if (name.size() > 40) name.resize(40);
      if (!name.empty()) return text::to_utf8(name);
    }
    return wort + " " + k.substr(1);
  };
}

std::vector<Absatz> _absaetze(const Json& saetze, const Wer& wer) {
  std::vector<Absatz> aus;
  std::optional<std::string> letzter;
  double ende = 0.0;
  std::size_t laenge = 0;  // code points of the last paragraph's text
  for (const Satz& s : _ordne(saetze)) {
    const bool datei_art = s.schluessel != SPUR_MIKRO && s.schluessel != SPUR_DESKTOP;
    const std::size_t n = text::from_utf8(s.text).size();
    if (letzter && *letzter == s.schluessel &&
        (!datei_art || (s.start - ende <= ABSATZ_PAUSE_S && laenge < ABSATZ_MAX))) {
      aus.back().text += " " + s.text;
      laenge += 1 + n;
      ende = std::max(ende, s.ende);
      continue;
    }
    aus.push_back({wer(s.schluessel), s.start, s.text});
    letzter = s.schluessel;
    ende = s.ende;
    laenge = n;
  }
  return aus;
}

std::string _zeit(double sekunden) {
  if (!std::isfinite(sekunden)) sekunden = 0.0;
  const auto t = std::max<long long>(0, static_cast<long long>(std::trunc(sekunden)));
  return fmt::format("{:02d}:{:02d}:{:02d}", t / 3600, (t / 60) % 60, t % 60);
}

std::string _kopfzeile(const std::tm& beginn, double dauer_s) {
  return zeitform(beginn, "%Y-%m-%d %H:%M") + " \u00b7 " + _zeit(dauer_s);
}

Beschriftung _beschrifte(const Json& beschriftung) {
  Beschriftung b = BESCHRIFTUNG();
  if (!beschriftung.is_object()) return b;
  for (const auto& [k, v] : beschriftung.items()) {
    if (wahr(v)) b[k] = v.is_string() ? v.get<std::string>() : _bereinige(v);
  }
  return b;
}

}  // namespace quorvel::sitzung_export
