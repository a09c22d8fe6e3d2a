#include "sessions/sitzung_export/untertitel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/text/utf.h"

namespace quorvel::sitzung_export {

namespace {

// Seconds to whole milliseconds, half to even.
std::int64_t in_ms(double s) { return static_cast<std::int64_t>(std::nearbyint(s * 1000.0)); }

}  // namespace

std::string _srt_zeit(std::int64_t ms) {
  ms = std::max<std::int64_t>(0, ms);
  return fmt::format("{:02d}:{:02d}:{:02d},{:03d}", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
}

std::string _vtt_zeit(std::int64_t ms) {
  std::string t = _srt_zeit(ms);
  t[t.rfind(',')] = '.';
  return t;
}

std::vector<std::string> _umbrechen(std::string_view text, int breite) {
  breite = std::max(1, breite);
  const auto b = static_cast<std::size_t>(breite);
  std::vector<std::u32string> woerter;
  const std::u32string t = text::from_utf8(text);
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t j = std::min(t.find(U' ', i), t.size());
    std::u32string wort = t.substr(i, j - i);
    i = j + 1;
    if (wort.empty()) continue;
    // Scripts without blanks between words still get lines of the width.
    for (std::size_t a = 0; a < wort.size(); a += b) woerter.push_back(wort.substr(a, b));
  }
  std::vector<std::u32string> zeilen;
  for (auto& w : woerter) {
    if (!zeilen.empty() && zeilen.back().size() + 1 + w.size() <= b) {
      zeilen.back() += U' ';
      zeilen.back() += w;
    } else {
      zeilen.push_back(std::move(w));
    }
  }
  std::vector<std::string> aus;
  for (const auto& z : zeilen) aus.push_back(text::to_utf8(z));
  return aus;
}

std::vector<Eintrag> _srt_eintraege(const Json& saetze, const Wer& wer) {
  std::vector<Eintrag> roh;
  for (const Satz& s : _ordne(saetze)) {
    const std::string sprecher = wer(s.schluessel);
    const std::string zeigen = sprecher.empty() ? s.text : _bereinige(sprecher) + ": " + s.text;
    const auto zeilen = _umbrechen(zeigen);
    std::vector<std::pair<std::string, std::int64_t>> stuecke;  // lines, weight
    for (std::size_t k = 0; k < zeilen.size(); k += SRT_ZEILEN) {
      std::string text = zeilen[k];
      std::int64_t gewicht = static_cast<std::int64_t>(text::from_utf8(zeilen[k]).size());
      if (k + 1 < zeilen.size()) {
        text += "\n" + zeilen[k + 1];
        gewicht += static_cast<std::int64_t>(text::from_utf8(zeilen[k + 1]).size());
      }
      stuecke.emplace_back(std::move(text), gewicht);
    }
    std::int64_t gesamt = 0;
    for (const auto& st : stuecke) gesamt += st.second;
    if (gesamt == 0) gesamt = 1;
    const std::int64_t a = in_ms(s.start);
    std::int64_t e = in_ms(s.ende);
    if (e <= a) {
      const auto l = static_cast<std::int64_t>(text::from_utf8(s.text).size());
      e = a + std::max<std::int64_t>(SRT_MIN_MS, std::min<std::int64_t>(60 * l, 5000));
    }
    // Floor division of the product, so the pieces meet exactly and the
    // last ends at the sentence's end.
    std::int64_t bisher = 0;
    for (auto& [text, gewicht] : stuecke) {
      const std::int64_t von = a + (e - a) * bisher / gesamt;
      bisher += gewicht;
      const std::int64_t bis = a + (e - a) * bisher / gesamt;
      roh.push_back({von, bis, std::move(text)});
    }
  }
  std::vector<Eintrag> aus;
  for (Eintrag& x : roh) {
    if (!aus.empty()) {
      Eintrag& vorher = aus.back();
      if (x.start < vorher.ende) {
        if (x.start - vorher.start >= SRT_MIN_MS) {
          vorher.ende = x.start;
        } else {
          x.start = vorher.ende;
        }
      }
    }
    if (x.ende < x.start + SRT_MIN_MS) x.ende = x.start + SRT_MIN_MS;
    aus.push_back(std::move(x));
  }
  return aus;
}

std::filesystem::path schreibe_untertitel(const std::filesystem::path& ordner, std::string_view titel,
                                          const std::tm& beginn, double /*dauer_s*/, const Json& saetze,
                                          const Optionen& o) {
  const auto eintraege = _srt_eintraege(saetze, _wer_fn(o.du, o.andere, o.namen, o.sprecher_wort));
  std::string inhalt;
  for (std::size_t n = 0; n < eintraege.size(); ++n) {
    const Eintrag& x = eintraege[n];
    if (n) inhalt += "\r\n";
    inhalt += std::to_string(n + 1) + "\r\n" + _srt_zeit(x.start) + " --> " + _srt_zeit(x.ende) + "\r\n" +
              ersetze(x.text, "\n", "\r\n") + "\r\n";
  }
  return _schreibe_atomar(ordner, titel, beginn, ".srt",
                          [&](const std::filesystem::path& p) { schreibe_bytes(p, inhalt); }, o.stamm);
}

std::filesystem::path schreibe_vtt(const std::filesystem::path& ordner, std::string_view titel, const std::tm& beginn,
                                   double /*dauer_s*/, const Json& saetze, const Optionen& o) {
  const auto eintraege = _srt_eintraege(saetze, _wer_fn(o.du, o.andere, o.namen, o.sprecher_wort));
  std::string inhalt = "WEBVTT\n\n";
  for (std::size_t n = 0; n < eintraege.size(); ++n) {
    const Eintrag& x = eintraege[n];
    if (n) inhalt += "\n";
    const std::string cue = ersetze(ersetze(ersetze(x.text, "&", "&amp;"), "<", "&lt;"), "-->", "--&gt;");
    inhalt += _vtt_zeit(x.start) + " --> " + _vtt_zeit(x.ende) + "\n" + cue + "\n";
  }
  return _schreibe_atomar(ordner, titel, beginn, ".vtt",
                          [&](const std::filesystem::path& p) { schreibe_bytes(p, inhalt); }, o.stamm);
}

}  // namespace quorvel::sitzung_export
