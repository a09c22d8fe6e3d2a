#include "core/gerundet.h"
#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/text.h"

#include <cmath>
#include <cstdio>

namespace quorvel::abschrift_weiter::text {

namespace t = quorvel::text;

namespace {

const t::Regex& srt_zeit_muster() {
  static const t::Regex r(t::perl_pattern(
      U"(?:([0-9]{1,3}):)?([0-9]{1,2}):([0-9]{2})[.,]([0-9]{1,3})\\s*-->\\s*"
      U"(?:([0-9]{1,3}):)?([0-9]{1,2}):([0-9]{2})[.,]([0-9]{1,3})"));
  return r;
}

long long ziffern(std::u32string_view s) {
  long long v = 0;
  for (char32_t c : s) v = v * 10 + (c - U'0');
  return v;
}

double ms(const t::Match& m, std::size_t erste) {
  std::u32string bruch(m.str(erste + 3));
  bruch.resize(3, U'0');
  return static_cast<double>(ziffern(m.str(erste)) * 3600 + ziffern(m.str(erste + 1)) * 60 + ziffern(m.str(erste + 2))) +
         static_cast<double>(ziffern(bruch)) / 1000.0;
}

std::vector<std::u32string> teile(const std::u32string& s, char32_t an) {
  std::vector<std::u32string> aus(1);
  for (char32_t c : s) {
    if (c == an) {
      aus.emplace_back();
    } else {
      aus.back() += c;
    }
  }
  return aus;
}

}  // namespace

std::vector<Json> lies_untertitel(const std::string& text) {
  std::u32string s = t::from_utf8(text);
  std::size_t bom = 0;
  while (bom < s.size() && s[bom] == U'\uFEFF') ++bom;
  s.erase(0, bom);
  std::u32string lf;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'\r') {
      lf += U'\n';
      if (i + 1 < s.size() && s[i + 1] == U'\n') ++i;
    } else {
      lf += s[i];
    }
  }
  static const t::Regex bloecke(U"\\n{2,}");
  static const t::Regex marke(U"<[^>]{1,40}>");
  std::vector<Json> aus;
  for (const std::u32string& block : bloecke.split(lf)) {
    const auto zeilen = teile(block, U'\n');
    std::size_t i = 0;
    std::optional<t::Match> m;
    for (; i < zeilen.size(); ++i) {
      if ((m = srt_zeit_muster().search(zeilen[i]))) break;
    }
    if (!m) continue;
    const double start = ms(*m, 1);
    const double ende = ms(*m, 5);
    std::u32string rest;
    for (std::size_t j = i + 1; j < zeilen.size(); ++j) rest += (j > i + 1 ? U" " : U"") + zeilen[j];
    const std::string sauber = einzeilig(t::to_utf8(marke.substitute(rest, U"")));
    if (sauber.empty() || ende < start) continue;
    aus.push_back(Json{{"start_s", zahl::gerundet(start, 3)}, {"ende_s", zahl::gerundet(ende, 3)}, {"text", sauber}});
  }
  return aus;
}

std::vector<Json> saetze_aus_text(const std::string& text, double sek_je_zeichen) {
  static const t::Regex absatz(t::perl_pattern(U"\\n\\s*\\n|\\r\\n\\s*\\r\\n"));
  std::vector<Json> aus;
  double zeit = 0.0;
  for (const std::u32string& roh : absatz.split(t::from_utf8(text))) {
    const std::string satz = einzeilig(t::to_utf8(roh));
    if (satz.empty()) continue;
    const double dauer = std::max(1.0, static_cast<double>(t::from_utf8(satz).size()) * sek_je_zeichen);
    aus.push_back(Json{{"start_s", zahl::gerundet(zeit, 1)},
                       {"ende_s", zahl::gerundet(zeit + dauer, 1)},
                       {"text", satz},
                       {"nachgerechnet", true}});
    zeit += dauer;
  }
  return aus;
}

bool ist_nachgerechnet(const std::vector<Json>& saetze) {
  if (saetze.empty()) return false;
  return std::all_of(saetze.begin(), saetze.end(), [](const Json& s) {
    return s.is_object() && s.contains("nachgerechnet") && s["nachgerechnet"] == true;
  });
}

std::string srt_zeit(double sek) {
  const auto ms = static_cast<long long>(std::nearbyint(std::max(0.0, sek) * 1000.0));
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return puffer;
}

std::string umbrechen(const std::string& text, std::size_t breite) {
  std::vector<std::string> zeilen;
  std::u32string jetzt;
  for (const std::u32string& wort : teile(t::from_utf8(text), U' ')) {
    if (!jetzt.empty() && jetzt.size() + 1 + wort.size() > breite) {
      zeilen.push_back(t::to_utf8(jetzt));
      jetzt = wort;
    } else {
      jetzt = std::u32string(t::strip(jetzt + U" " + wort));
    }
  }
  if (!jetzt.empty()) zeilen.push_back(t::to_utf8(jetzt));
  std::string aus;
  for (std::size_t i = 0; i < zeilen.size(); ++i) aus += (i ? "\n" : "") + zeilen[i];
  return aus;
}

std::string untertitel_text(const std::vector<Eintrag>& eintraege) {
  std::vector<std::string> bloecke;
  for (std::size_t i = 0; i < eintraege.size(); ++i) {
    const Eintrag& e = eintraege[i];
    double ende = std::max(e.ende, e.start + 0.5);
    if (i + 1 < eintraege.size()) ende = std::min(ende, std::max(e.start + 0.2, eintraege[i + 1].start));
    const std::string zeile = e.wer.empty() ? e.text : e.wer + ": " + e.text;
    bloecke.push_back(std::to_string(i + 1) + "\n" + srt_zeit(e.start) + " --> " + srt_zeit(ende) + "\n" +
                      umbrechen(zeile) + "\n");
  }
  std::string aus;
  for (std::size_t i = 0; i < bloecke.size(); ++i) aus += (i ? "\n" : "") + bloecke[i];
  return aus;
}

}  // namespace quorvel::abschrift_weiter::text
