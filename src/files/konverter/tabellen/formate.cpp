#include "files/konverter/tabellen/tabellen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace quorvel::konverter::tabellen {
namespace {

std::string klein(std::string_view s) {
  std::string a(s);
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a;
}

// A decimal as digits and exponent: the value is (-1)^negativ x ziffern x 10^exponent.
struct Dezimal {
  bool negativ = false;
  std::string ziffern;  // no leading zeros; "0" for zero
  std::int64_t exponent = 0;
};

std::string_view getrimmt(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The grammar of a number text: sign, digits with an optional point (at
// least one digit), an optional exponent; ASCII digits only, blanks around.
std::optional<Dezimal> dezimal_lesen(std::string_view roh) {
  std::string_view s = getrimmt(roh);
  Dezimal d;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) d.negativ = s[0] == '-', s.remove_prefix(1);
  std::string ziffern;
  std::int64_t nachkomma = 0;
  bool punkt = false;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ziffern += s[i];
      nachkomma += punkt;
    } else if (s[i] == '.' && !punkt) {
      punkt = true;
    } else {
      break;
    }
  }
  if (ziffern.empty()) return std::nullopt;
  std::int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i] == '-', ++i;
    const std::size_t von = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      exp = std::min<std::int64_t>(exp * 10 + (s[i] - '0'), 1000000000);  // saturates
      ++i;
    }
    if (i == von) return std::nullopt;
    if (eneg) exp = -exp;
  }
  if (i != s.size()) return std::nullopt;
  const auto erste = ziffern.find_first_not_of('0');
  d.ziffern = erste == std::string::npos ? "0" : ziffern.substr(erste);
  d.exponent = exp - nachkomma;
  return d;
}

// Rounded half up to `stellen` decimals; at most 28 significant digits.
Dezimal runden(Dezimal d, int stellen) {
  const std::int64_t ziel = -stellen;
  if (d.exponent >= ziel) {
    if (d.ziffern != "0" && static_cast<std::int64_t>(d.ziffern.size()) + d.exponent - ziel > 28) {
      throw DezimalFehler("decimal: more than 28 digits");
    }
    if (d.ziffern != "0") d.ziffern.append(static_cast<std::size_t>(d.exponent - ziel), '0');
  } else {
    const std::int64_t weg = ziel - d.exponent;  // digits dropped
    const auto n = static_cast<std::int64_t>(d.ziffern.size());
    std::string bleibt = weg >= n ? "0" : d.ziffern.substr(0, static_cast<std::size_t>(n - weg));
    const char erste_weg = weg > n ? '0' : d.ziffern[static_cast<std::size_t>(n - weg)];
    if (erste_weg >= '5') {
      int i = static_cast<int>(bleibt.size()) - 1;
      while (i >= 0 && bleibt[static_cast<std::size_t>(i)] == '9') bleibt[static_cast<std::size_t>(i--)] = '0';
      if (i < 0) {
        bleibt.insert(bleibt.begin(), '1');
      } else {
        ++bleibt[static_cast<std::size_t>(i)];
      }
    }
    const auto erste = bleibt.find_first_not_of('0');
    d.ziffern = erste == std::string::npos ? "0" : bleibt.substr(erste);
  }
  d.exponent = ziel;
  if (d.ziffern.size() > 28) throw DezimalFehler("decimal: more than 28 digits");
  return d;
}

// The standard text form ("to-scientific-string").
std::string text_form(const Dezimal& d) {
  const auto n = static_cast<std::int64_t>(d.ziffern.size());
  const std::int64_t angepasst = d.exponent + n - 1;
  std::string aus = d.negativ ? "-" : "";
  if (d.exponent <= 0 && angepasst >= -6) {
    if (d.exponent == 0) return aus + d.ziffern;
    const std::int64_t vor = n + d.exponent;
    if (vor > 0) return aus + d.ziffern.substr(0, static_cast<std::size_t>(vor)) + "." + d.ziffern.substr(static_cast<std::size_t>(vor));
    return aus + "0." + std::string(static_cast<std::size_t>(-vor), '0') + d.ziffern;
  }
  aus += d.ziffern.substr(0, 1);
  if (n > 1) aus += "." + d.ziffern.substr(1);
  return aus + "E" + (angepasst >= 0 ? "+" : "") + std::to_string(angepasst);
}

Dezimal dezimal_oder_fehler(std::string_view text) {
  auto d = dezimal_lesen(text);
  if (!d) throw DezimalFehler("decimal: not a finite number");
  return *d;
}

std::optional<double> als_double(std::string_view roh) {
  std::string_view s = getrimmt(roh);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!s.empty() && s[0] == '+') return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond double's range: infinite or zero, as a float conversion gives.
    if (auto d = dezimal_lesen(s)) return d->exponent + static_cast<std::int64_t>(d->ziffern.size()) > 0 ? (s[0] == '-' ? -HUGE_VAL : HUGE_VAL) : 0.0;
    return std::nullopt;
  }
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void datum_aus_tagen(std::int64_t z, std::int64_t& j, int& m, int& t) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  t = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  j = yoe + era * 400 + (m <= 2);
}

std::string zwei(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string datum_zeit(std::string_view text, double zahl, const Art& art, bool datum1904) {
  if (!std::isfinite(zahl)) return std::string(text);
  // Days from 1970-01-01 to the base: 1904-01-01, 1899-12-31 or 1899-12-30.
  const std::int64_t basis = datum1904 ? -24107 : zahl < 60 ? -25568 : -25569;
  const double sekunden = std::nearbyint(zahl * 86400.0);
  if (std::fabs(sekunden) > 4e11) return std::string(text);
  const auto s = static_cast<std::int64_t>(sekunden);
  const std::int64_t tage = (s >= 0 ? s : s - 86399) / 86400;
  const std::int64_t rest = s - tage * 86400;
  std::int64_t j = 0;
  int m = 0, t = 0;
  datum_aus_tagen(basis + tage, j, m, t);
  if (j < 1 || j > 9999) return std::string(text);
  const std::string datum = zwei(t) + "." + zwei(m) + "." + std::to_string(j);
  std::string zeit = zwei(rest / 3600) + ":" + zwei(rest / 60 % 60);
  if (art.stellen != 0) zeit += ":" + zwei(rest % 60);
  if (art.kind == "datum") return datum;
  if (art.kind == "zeit") return zeit;
  return datum + " " + zeit;
}

}  // namespace

Art _format_art(std::int64_t fid, std::string_view code) {
  if (fid >= 14 && fid <= 17) return {"datum", 0};
  if ((fid >= 18 && fid <= 21) || (fid >= 45 && fid <= 47)) return {"zeit", fid == 21 || fid == 47 ? 2 : 0};
  if (fid == 22) return {"datumzeit", 0};
  if (fid == 9 || fid == 10) return {"prozent", fid == 10 ? 2 : 0};
  if (fid >= 1 && fid <= 4) return {"zahl", fid == 2 || fid == 4 ? 2 : 0};
  if (code.empty()) return {};
  code = code.substr(0, code.find(';'));
  std::string c;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char z = code[i];
    if (z == '"') {
      const auto zu = code.find('"', i + 1);
      if (zu != std::string_view::npos) {
        i = zu;
        continue;
      }
    } else if (z == '[') {
      const auto zu = code.find(']', i + 1);
      if (zu != std::string_view::npos) {
        i = zu;
        continue;
      }
    } else if ((z == '\\' || z == '_' || z == '*') && i + 1 < code.size()) {
      ++i;
      continue;
    }
    c += z;
  }
  c = klein(c);
  int stellen = 0;
  if (const auto p = c.find('.'); p != std::string::npos) {
    for (std::size_t i = p + 1; i < c.size(); ++i) stellen += c[i] == '0' || c[i] == '#' || c[i] == '?';
  }
  if (c.find('%') != std::string::npos) return {"prozent", stellen};
  const auto hat = [&](char z) { return c.find(z) != std::string::npos; };
  const bool datum = hat('y') || hat('d');
  const bool zeit = hat('h') || hat('s');
  if (datum && zeit) return {"datumzeit", hat('s') ? 1 : 0};
  if (datum || (hat('m') && !zeit)) return {"datum", 0};
  if (zeit) return {"zeit", hat('s') ? 1 : 0};
  // Only "#,0?" characters, optionally a point and more of "0#?", with a 0.
  std::size_t i = 0;
  while (i < c.size() && std::string_view("#,0?").find(c[i]) != std::string_view::npos) ++i;
  if (i < c.size() && c[i] == '.') {
    const std::size_t nach = ++i;
    while (i < c.size() && std::string_view("0#?").find(c[i]) != std::string_view::npos) ++i;
    if (i == nach) return {};
  }
  if (i == c.size() && hat('0')) return {"zahl", stellen};
  return {};
}

std::string _dezimal(std::string_view text, int stellen) { return text_form(runden(dezimal_oder_fehler(text), stellen)); }

std::string _zeige(std::string_view text, const Art& art, bool datum1904) {
  const auto zahl = als_double(text);
  if (!zahl) return std::string(text);
  if (art.kind == "datum" || art.kind == "zeit" || art.kind == "datumzeit") return datum_zeit(text, *zahl, art, datum1904);
  if (art.kind == "prozent") {
    Dezimal d = dezimal_oder_fehler(text);
    if (d.ziffern != "0") d.exponent += 2;
    return text_form(runden(d, art.stellen)) + "%";
  }
  if (art.kind == "zahl") return _dezimal(text, art.stellen);
  std::string_view ohne = text;
  while (!ohne.empty() && ohne.front() == '-') ohne.remove_prefix(1);
  const bool ganz = !ohne.empty() && std::all_of(ohne.begin(), ohne.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (text.size() > 15 && !ganz) {
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, *zahl, std::chars_format::general, 15);
    return std::string(puffer, r.ptr);
  }
  return std::string(text);
}

}  // namespace quorvel::konverter::tabellen
