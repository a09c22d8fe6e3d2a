#include "files/tonwerk/untertitel.h"

#include "core/file_ops.h"
#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/dokumente/html_zerleger.h"
#include "files/konverter/fehler.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>

namespace quorvel::tonwerk::untertitel {

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

const text::Regex& muster(std::u32string_view python) { return text::Regex::cached(text::perl_pattern(python)); }

const text::Regex& ZEIT() {
  return muster(UR"((\d+):(\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(\d+):(\d{1,2}):(\d{1,2})[,.](\d{1,3}))");
}
const text::Regex& KURZ() {
  return muster(UR"((\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(\d{1,2}):(\d{1,2})[,.](\d{1,3}))");
}

// The value of a decimal digit of any script: Unicode keeps each script's
// digits as runs of ten from its zero, so the place in the run is the value.
int ziffer(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  int k = 0;
  while (c - static_cast<char32_t>(k) > 0 && text::is_decimal(c - static_cast<char32_t>(k) - 1)) ++k;
  return k % 10;
}

double ganzzahl(std::u32string_view ziffern) {
  double v = 0.0;
  for (char32_t c : ziffern) v = v * 10.0 + ziffer(c);
  return v;
}

std::u32string einzeilig(std::u32string_view t) { return muster(U"\\s+").substitute(t, U" "); }

// Strict UTF-16 after the mark: an odd length or an unpaired surrogate fails.
std::optional<std::string> utf16_streng(std::string_view b, bool gross_zuerst) {
  if (b.size() % 2) return std::nullopt;
  std::u32string s;
  s.reserve(b.size() / 2);
  const auto einheit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(b[i]), z = static_cast<unsigned char>(b[i + 1]);
    return gross_zuerst ? (char32_t{a} << 8 | z) : (char32_t{z} << 8 | a);
  };
  for (std::size_t i = 0; i < b.size(); i += 2) {
    const char32_t u = einheit(i);
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 3 >= b.size()) return std::nullopt;
      const char32_t w = einheit(i + 2);
      if (w < 0xDC00 || w >= 0xE000) return std::nullopt;
      s.push_back(0x10000 + ((u - 0xD800) << 10) + (w - 0xDC00));
      i += 2;
    } else if (u >= 0xDC00 && u < 0xE000) {
      return std::nullopt;
    } else {
      s.push_back(u);
    }
  }
  return text::to_utf8(s);
}

std::optional<double> zeit_wert(const J& v) {
  std::optional<double> z;
  if (v.is_boolean()) {
    z = v.get<bool>() ? 1.0 : 0.0;
  } else if (v.is_number()) {
    z = v.get<double>();
  } else if (v.is_string()) {
    z = text::float_von(v.get_ref<const std::string&>());
  }
  if (z && !std::isfinite(*z)) return std::nullopt;  // no cue lasts for ever
  return z;
}

std::string text_form(const J& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

void sortieren(std::vector<Cue>& cues) {
  std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) {
    return a.start != b.start ? a.start < b.start : a.ende < b.ende;
  });
}

}  // namespace

std::size_t CueHash::operator()(const Cue& c) const noexcept {
  std::size_t h = std::hash<double>{}(c.start);
  h = h * 31 + std::hash<double>{}(c.ende);
  return h * 31 + std::hash<std::string>{}(c.text);
}

double _sek(std::u32string_view h, std::u32string_view m, std::u32string_view s, std::u32string_view ms) {
  std::u32string bruch(ms.substr(0, 3));
  bruch.resize(3, U'0');
  return (ganzzahl(h) * 3600.0 + ganzzahl(m) * 60.0 + ganzzahl(s)) + ganzzahl(bruch) / 1000.0;
}

std::string text_dekodieren(std::string_view roh) {
  if (roh.substr(0, 2) == "\xFF\xFE" || roh.substr(0, 2) == "\xFE\xFF") {
    if (auto t = utf16_streng(roh.substr(2), roh[0] == '\xFE')) return *t;
  }
  if (text::is_valid_utf8(roh)) return std::string(roh.substr(roh.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0));
  if (roh.find_first_of(std::string_view("\x81\x8D\x8F\x90\x9D", 5)) == std::string_view::npos) {
    return konverter::dokumente::cp1252(roh);
  }
  return text::repair_utf8(roh);
}

std::vector<Cue> lese_srt_text(std::string_view eingabe) {
  std::u32string roh = text::from_utf8(eingabe);
  std::u32string t;
  t.reserve(roh.size());
  for (std::size_t i = 0; i < roh.size(); ++i) {
    if (roh[i] == U'\r') {
      t.push_back(U'\n');
      if (i + 1 < roh.size() && roh[i + 1] == U'\n') ++i;
    } else {
      t.push_back(roh[i]);
    }
  }
  const std::size_t ohne_bom = t.find_first_not_of(U'\uFEFF');
  const std::u32string_view rumpf = text::strip(ohne_bom == std::u32string::npos
                                                     ? std::u32string_view()
                                                     : std::u32string_view(t).substr(ohne_bom));
  std::vector<Cue> cues;
  if (rumpf.empty()) return cues;
  for (const std::u32string& block : muster(UR"(\n\s*\n)").split(rumpf)) {
    std::vector<std::u32string_view> zeilen;
    for (std::size_t a = 0;;) {
      const std::size_t e = block.find(U'\n', a);
      zeilen.push_back(std::u32string_view(block).substr(a, e == std::u32string::npos ? std::u32string::npos : e - a));
      if (e == std::u32string::npos) break;
      a = e + 1;
    }
    const auto zeitzeile = std::find_if(zeilen.begin(), zeilen.end(),
                                        [](std::u32string_view z) { return z.find(U"-->") != std::u32string_view::npos; });
    if (zeitzeile == zeilen.end()) continue;
    double start = 0.0, ende = 0.0;
    if (const auto m = ZEIT().search(*zeitzeile)) {
      start = _sek(m->str(1), m->str(2), m->str(3), m->str(4));
      ende = _sek(m->str(5), m->str(6), m->str(7), m->str(8));
    } else if (const auto k = KURZ().search(*zeitzeile)) {
      start = _sek(U"0", k->str(1), k->str(2), k->str(3));
      ende = _sek(U"0", k->str(4), k->str(5), k->str(6));
    } else {
      continue;
    }
    std::u32string text;
    for (auto z = zeitzeile + 1; z != zeilen.end(); ++z) {
      const std::u32string_view s = text::strip(*z);
      if (s.empty()) continue;
      if (!text.empty()) text.push_back(U' ');
      text.append(s);
    }
    // Tags go before references are decoded, so an escaped tag stays as text.
    text = muster(U"</?[a-zA-Z][^>]*>").substitute(text, U"");
    text = text::from_utf8(konverter::dokumente::html_entschluesseln(text::to_utf8(text)));
    text = muster(UR"(\{\\[^}]*\})").substitute(text, U"");
    const std::u32string_view sauber = text::strip(text);
    if (sauber.empty() || !(ende > start)) continue;
    cues.push_back({start, ende, text::to_utf8(einzeilig(sauber))});
  }
  sortieren(cues);
  return cues;
}

std::vector<Cue> lese_srt(const fs::path& pfad) {
  std::error_code ec;
  if (fs::is_regular_file(pfad, ec) && fs::file_size(pfad, ec) > MAX_SRT_BYTES && !ec) {
    throw konverter::fehler::KonverterFehler(
        konverter::texte::T("konv.m.textZuGross", "Die Textdatei ist zu groß für diese Umwandlung (mehr als 100 MB)."), "",
        "K-ZU-GROSS");
  }
  std::string b;
  if (auto e = file_ops::read(pfad, b)) throw fs::filesystem_error("lese_srt", pfad, e);
  return lese_srt_text(text_dekodieren(b));
}

std::vector<Cue> cues_aus_liste(const J& liste) {
  std::vector<Cue> cues;
  if (!liste.is_array()) return cues;
  for (const J& e : liste) {
    const J *s = nullptr, *en = nullptr, *t = nullptr;
    if (e.is_object() && e.contains("start") && e.contains("ende") && e.contains("text")) {
      s = &e["start"], en = &e["ende"], t = &e["text"];
    } else if (e.is_array() && e.size() >= 3) {
      s = &e[0], en = &e[1], t = &e[2];
    } else {
      continue;  // a text is no sequence of three values
    }
    const auto a = zeit_wert(*s), b = zeit_wert(*en);
    if (!a || !b) continue;
    const std::u32string roh = text::from_utf8(text_form(*t));
    const std::u32string_view text = text::strip(roh);
    if (text.empty() || !(*b > *a) || *a < 0.0) continue;
    cues.push_back({*a, *b, text::to_utf8(einzeilig(text))});
  }
  sortieren(cues);
  return cues;
}

std::string glob_maske(std::string_view stamm) {
  std::string m;
  for (char c : stamm) {
    if (c == '[' || c == ']' || c == '*' || c == '?') {
      m += '[';
      m += c;
      m += ']';
    } else {
      m += c;
    }
  }
  return m + ".*.srt";
}

std::optional<fs::path> finde_srt_neben(const fs::path& video) {
  const fs::path ordner = video.parent_path();
  const std::string stamm = video.stem().string();
  std::error_code ec;
  const fs::path gleich = ordner / (stamm + ".srt");
  if (fs::is_regular_file(gleich, ec)) return gleich;
  // The names glob_maske's pattern takes: the stem, a point, anything, ".srt".
  const std::string kopf = stamm + ".";
  std::vector<std::string> namen;
  for (fs::directory_iterator it(ordner.empty() ? fs::path(".") : ordner, ec), ende; !ec && it != ende;
       it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() >= kopf.size() + 4 && n.starts_with(kopf) && n.ends_with(".srt")) namen.push_back(n);
  }
  std::sort(namen.begin(), namen.end());
  for (const std::string& n : namen) {
    if (fs::is_regular_file(ordner / n, ec)) return ordner / n;
  }
  return std::nullopt;
}

}  // namespace quorvel::tonwerk::untertitel
