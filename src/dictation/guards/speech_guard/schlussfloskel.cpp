#include "dictation/guards/speech_guard/schlussfloskel.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/guards/speech_guard/floskeln.h"
#include "dictation/guards/speech_guard/protokoll.h"

namespace quorvel::speech_guard {
namespace {

std::u32string join(const std::vector<std::u32string>& segs) {
  std::u32string out;
  for (const auto& s : segs) out += s;
  return out;
}

// «Das war gut, vielen Dank fürs Zuschauen.» loses its ghost tail after the
// comma; the sentence then ends with a full stop.
std::u32string ohne_komma_schwanz(std::u32string text, std::vector<std::u32string>& segs,
                                  std::u32string_view lang) {
  if (segs.empty()) return text;
  const std::u32string& last = segs.back();
  const std::size_t comma = last.rfind(U',');
  if (comma == std::u32string::npos) return text;
  const std::u32string_view front = std::u32string_view(last).substr(0, comma);
  if (text::is_blank(front) || !_is_trailing_ghost(_normalize(std::u32string_view(last).substr(comma + 1)), lang)) {
    return text;
  }
  segs.back() = std::u32string(text::rstrip(front)) + U".";
  text = std::u32string(text::rstrip(join(segs)));
  segs = _segments(text);
  return text;
}

}  // namespace

std::u32string strip_trailing_hallucination(std::u32string_view input,
                                            const std::optional<std::string>& language,
                                            const SchlussOptionen& optionen) {
  if (text::is_blank(input)) return std::u32string(input);
  const std::u32string lang = kurzcode(language);
  std::vector<std::u32string> segs = _segments(input);
  const std::u32string text = ohne_komma_schwanz(std::u32string(input), segs, lang);
  if (segs.size() < 2) return text;
  bool removed = false;
  while (segs.size() >= 2) {
    const std::u32string& last = segs.back();
    const std::u32string norm = _normalize(last);
    if (!ist_geraeuschmarke(last) && !_is_trailing_ghost(norm, lang)) {
      if (!(optionen.stille_am_ende && _ist_schwache_floskel(norm, lang))) break;
      const auto [eigen, grund] = _eigener_ton_befund(last, optionen.probe, optionen.segmente);
      if (eigen) break;
      _melde("Schlussfloskel ohne eigenen Ton verworfen (" + text::to_utf8(lang) +
             "): " + _protokoll_laenge(last) + " - " + grund);
    }
    segs.pop_back();
    removed = true;
  }
  if (!removed) return text;
  std::u32string result(text::rstrip(join(segs)));
  if (_normalize(result).empty()) result.clear();
  return result;
}

}  // namespace quorvel::speech_guard
