#include <algorithm>
#include <array>
#include <string_view>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/text_styles.h"

namespace quorvel::text_styles {
namespace {

constexpr std::array<std::u32string_view, 34> ABSPANN_FLOSKELN = {
    U"abonniert meinen kanal", U"bis zum naechsten mal", U"bis zum naechsten video",
    U"danke fuer euer zuschauen", U"danke fuers zuhoeren", U"danke fuers zuschauen",
    U"danke fuers zusehen", U"das war es", U"das war es fuer heute", U"das wars",
    U"dont forget to subscribe", U"like and subscribe", U"like comment and subscribe",
    U"please subscribe", U"please subscribe to my channel", U"see you in the next video",
    U"see you next time", U"subscribe to my channel", U"thank you for listening",
    U"thank you for watching", U"thank you for watching this video", U"thanks for listening",
    U"thanks for watching", U"thanks for watching this video", U"untertitel im auftrag des zdf",
    U"untertitelung des zdf", U"vergiss nicht zu abonnieren", U"vielen dank fuer das zuschauen",
    U"vielen dank fuers anschauen", U"vielen dank fuers zuhoeren", U"vielen dank fuers zuschauen",
    U"vielen dank fuers zusehen", U"wir sehen uns beim naechsten mal", U"wir sehen uns naechstes mal"};

constexpr std::array<std::u32string_view, 11> ABSPANN_PREFIXE = {
    U"untertitel im auftrag", U"untertitel von", U"untertitel der", U"untertitel amara",
    U"untertitelung des", U"untertitelung im auftrag", U"amara org", U"subtitles by",
    U"subtitles created by", U"captions by", U"transcription by"};

const text::Regex& SATZ_ENDE() {
  static const text::Regex rx(U"[.!?\u2026]++[\"'\u201D\u2019)\\]]*+" + std::u32string(text::SPACE) + U"*+");
  return rx;
}

void umlaut_anhaengen(std::u32string& out, char32_t c) {
  switch (c) {
    case U'ä': out += U"ae"; break;
    case U'ö': out += U"oe"; break;
    case U'ü': out += U"ue"; break;
    case U'ß': out += U"ss"; break;
    case U'\'': case U'\u2019': case U'`': break;
    default: out += text::is_word(c) || text::is_space(c) ? c : U' ';
  }
}

}  // namespace

std::u32string _norm(std::u32string_view text) {
  std::u32string ersetzt;
  for (char32_t c : text::lower(text::strip(text))) umlaut_anhaengen(ersetzt, c);
  std::u32string out;
  for (char32_t c : text::strip(ersetzt)) {
    if (!text::is_space(c)) {
      out += c;
    } else if (out.back() != U' ') {
      out += U' ';
    }
  }
  return out;
}

std::vector<std::u32string> _segmente(std::u32string_view text) {
  std::vector<std::u32string> out;
  std::size_t anfang = 0;
  for (const text::Match& m : SATZ_ENDE().find_all(text)) {
    out.emplace_back(text.substr(anfang, m.end() - anfang));
    anfang = m.end();
  }
  if (anfang < text.size()) out.emplace_back(text.substr(anfang));
  return out;
}

bool _ist_schlussfloskel(std::u32string_view segment) {
  const std::u32string norm = _norm(segment);
  if (norm.empty()) return false;
  if (std::find(ABSPANN_FLOSKELN.begin(), ABSPANN_FLOSKELN.end(), norm) != ABSPANN_FLOSKELN.end()) return true;
  return std::any_of(ABSPANN_PREFIXE.begin(), ABSPANN_PREFIXE.end(), [&](std::u32string_view p) {
    return norm == p || (norm.starts_with(p) && norm.size() > p.size() && norm[p.size()] == U' ');
  });
}

std::u32string _ohne_schlussfloskel(std::u32string_view text) {
  std::vector<std::u32string> segmente = _segmente(text);
  const std::size_t vorher = segmente.size();
  while (segmente.size() >= 2 && _ist_schlussfloskel(segmente.back())) segmente.pop_back();
  if (segmente.size() == vorher) return std::u32string(text);
  std::u32string rest;
  for (const auto& s : segmente) rest += s;
  rest = std::u32string(text::rstrip(rest));
  return _norm(rest).empty() ? std::u32string() : rest;
}

}  // namespace quorvel::text_styles
