#include "dictation/guards/loopguard/falten.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"

#include <zlib.h>

namespace quorvel::loopguard {
namespace {

constexpr std::u32string_view SATZZEICHEN = U".!?\u2026";

std::string protokoll(const Schleife& s) {
  return std::to_string(s.laenge) + "x" + std::to_string(s.k) + " \"" + text::to_utf8(s.block) + "\"";
}

// The trailing edge punctuation of the run's last word from its first
// sentence mark on: a loop that stood before a sentence end keeps that end.
std::u32string_view satzende_des_laufs(std::u32string_view text, std::size_t lauf_ende) {
  std::size_t from = lauf_ende;
  while (from > 0 && ist_rand(text[from - 1])) --from;
  const std::u32string_view edge = text.substr(from, lauf_ende - from);
  const std::size_t mark = edge.find_first_of(SATZZEICHEN);
  return mark == std::u32string_view::npos ? std::u32string_view() : edge.substr(mark);
}

std::u32string aufraeumen(std::u32string text) {
  static const text::Regex komma_vor_schluss(U",[\\s\\x{1c}-\\x{1f}\\x{85}]*(?=[.!?\u2026])");
  static const text::Regex komma_am_ende(U",[\\s\\x{1c}-\\x{1f}\\x{85}]*\\z");
  static const text::Regex doppelter_raum(U"[ \\t]{2,}");
  text = komma_vor_schluss.substitute(text, U"");
  text = komma_am_ende.substitute(text, U"", 1);
  text = doppelter_raum.substitute(text, U" ");
  return std::u32string(text::strip(text));
}

bool naht_passt(const std::vector<Tok>& v, const std::vector<Tok>& n,
                const std::vector<std::u32string>& n_trenner, std::size_t L) {
  const std::vector<Tok> tail(v.end() - static_cast<long>(L), v.end());
  const std::vector<Tok> head(n.begin(), n.begin() + static_cast<long>(L));
  for (std::size_t m = 0; m < L; ++m) {
    if (tail[m].norm.empty() || head[m].norm.empty()) return false;
  }
  if (_nur_zahlen(tail) || _nur_zahlen(head)) return false;
  for (std::size_t m = 0; m < L; ++m) {
    if (!_gleich(head[m].norm, tail[m].norm)) return false;
  }
  for (std::size_t m = 0; m + 1 < L; ++m) {
    if (!ist_glatt(n_trenner[m])) return false;
  }
  return true;
}

}  // namespace

double kompressionsrate(std::u32string_view text) {
  const std::string bytes = text::to_utf8(text, U'?');
  if (bytes.empty()) return 0.0;
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6) != Z_OK) {
    return 0.0;
  }
  return static_cast<double>(bytes.size()) / static_cast<double>(std::max<uLongf>(size, 1));
}

std::vector<Schleife> finde_schleifen(std::u32string_view text) {
  if (text::is_blank(text)) return {};
  return _finde(text, _k_schneiden, _gleich);
}

bool verdacht(std::u32string_view text) {
  if (text::is_blank(text)) return false;
  if (text.size() > FENSTER_MAX_ZEICHEN) return !finde_schleifen(text).empty();
  if (!_finde(text, _k_verdacht, _aehnlich).empty()) return true;
  if (text.size() < KOMPRESSION_MIN_ZEICHEN) return false;
  return kompressionsrate(text) > KOMPRESSION_SCHWELLE;
}

Gefaltet falte(std::u32string_view text) {
  const std::vector<Schleife> runs = finde_schleifen(text);
  if (runs.empty()) return {std::u32string(text), {}};
  std::u32string kept;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (const Schleife& run : runs) {
    kept += text.substr(pos, run.erst_ende - pos);
    kept += satzende_des_laufs(text, run.lauf_ende);
    pos = run.lauf_ende;
    lines.push_back(protokoll(run));
  }
  kept += text.substr(pos);
  return {aufraeumen(std::move(kept)), std::move(lines)};
}

Gefaltet falte_naht(std::u32string_view vorher, std::u32string_view neu) {
  const std::u32string_view v = text::rstrip(vorher);
  if (v.empty() || text::is_blank(neu)) return {std::u32string(neu), {}};
  if (SATZZEICHEN.find(v.back()) != std::u32string_view::npos) return {std::u32string(neu), {}};
  const auto [v_toks, v_trenner] = _zerlege(v);
  const auto [n_toks, n_trenner] = _zerlege(neu);
  const std::size_t limit = std::min({v_toks.size(), n_toks.size(), MAX_BLOCK});
  for (std::size_t L = limit; L >= NAHT_MIN_LAENGE; --L) {
    if (!naht_passt(v_toks, n_toks, n_trenner, L)) continue;
    std::u32string_view rest = neu.substr(n_toks[L - 1].ende);
    while (!rest.empty() && (rest[0] == U' ' || rest[0] == U'\t' || rest[0] == U',')) rest.remove_prefix(1);
    std::u32string words;
    for (std::size_t m = 0; m < L; ++m) words += (m ? U" " : U"") + n_toks[m].norm;
    return {std::u32string(rest), {"naht " + std::to_string(L) + "x \"" + text::to_utf8(words) + "\""}};
  }
  return {std::u32string(neu), {}};
}

std::size_t schleifenmass(std::u32string_view text) {
  std::size_t sum = 0;
  for (const Schleife& run : finde_schleifen(text)) sum += run.lauf_ende - run.erst_ende;
  return sum;
}

bool verdacht(std::string_view text) { return verdacht(text::from_utf8(text)); }

std::pair<std::string, std::vector<std::string>> falte(std::string_view text) {
  auto [folded, lines] = falte(text::from_utf8(text));
  return {text::to_utf8(folded), std::move(lines)};
}

std::pair<std::string, std::vector<std::string>> falte_naht(std::string_view vorher, std::string_view neu) {
  auto [folded, lines] = falte_naht(text::from_utf8(vorher), text::from_utf8(neu));
  return {text::to_utf8(folded), std::move(lines)};
}

std::size_t schleifenmass(std::string_view text) { return schleifenmass(text::from_utf8(text)); }

double kompressionsrate(std::string_view text) { return kompressionsrate(text::from_utf8(text)); }

}  // namespace quorvel::loopguard
