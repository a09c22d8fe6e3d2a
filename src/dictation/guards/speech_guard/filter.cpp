#include "dictation/guards/speech_guard/filter.h"

#include "core/text/utf.h"
#include "dictation/guards/speech_guard/bilanz.h"
#include "dictation/guards/speech_guard/floskeln.h"
#include "dictation/guards/speech_guard/protokoll.h"
#include "dictation/guards/speech_guard/schlussfloskel.h"

namespace quorvel::speech_guard {
namespace {

std::string sprache(const std::optional<std::string>& language) {
  return language.value_or("None");
}

// A whole output that is a short thanks or goodbye is just as often really
// said. It falls only by the weak-phrase rule: the take ended in silence and
// its audio shows no speech of its own. Unlike a trailing phrase, a whole
// output has no sentence before it, so any measured speech run is its own.
bool ohne_eigene_sprache(std::u32string_view text, const FilterOptionen& o) {
  if (!o.stille_am_ende || !o.probe) return false;
  if (const auto fenster = _zeitfenster(o.segmente, text)) {
    if (const auto ton = _stimmhaft_im_fenster(o.probe, fenster->first, fenster->second)) {
      return !_passt_ins_fenster(text, *ton);
    }
  }
  const Tonprobe& p = *o.probe;
  if (!p.schluss_lauf_s || p.ende_unsichtbar) return false;
  return *p.schluss_lauf_s <= 0.0;
}

bool ist_schwache_ganze_ausgabe(std::u32string_view text, const std::optional<std::string>& language) {
  const std::u32string norm = _normalize(text);
  // The any-language thanks ("thank you", "thanks") are the English weak phrases.
  return _ist_schwache_floskel(norm, kurzcode(language)) || _ist_schwache_floskel(norm, U"en");
}

bool floskel_faellt(std::u32string_view text, const std::optional<std::string>& language,
                    const FilterOptionen& o) {
  if (!is_hallucination(text, language)) return false;
  return !ist_schwache_ganze_ausgabe(text, language) || ohne_eigene_sprache(text, o);
}

}  // namespace

std::u32string filter_output(std::u32string_view input, const std::optional<std::string>& language,
                             const FilterOptionen& o) {
  std::u32string text = streiche_emoticons(input);
  if (text.empty()) return {};
  if (o.probe || o.stille_am_ende) {
    text = streiche_ueberhang(text, o.probe);
    if (text.empty()) return {};
  }
  text = streiche_unbelegte_segmente(text, o.probe, o.segmente);
  if (text.empty()) return {};
  if (ist_geraeuschmarke(text)) {
    _melde("Geraeusch-Marke verworfen: " + _protokoll_laenge(text));
    return {};
  }
  if (floskel_faellt(text, language, o)) {
    _melde("bekannte Floskel verworfen (" + sprache(language) + "): " + _protokoll_laenge(text));
    return {};
  }
  std::u32string result =
      strip_trailing_hallucination(text, language, o);
  if (result != text && floskel_faellt(result, language, o)) {
    _melde("nur Floskeln uebrig (" + sprache(language) + "): " + _protokoll_laenge(input));
    return {};
  }
  if (result != text) {
    _melde("Schluss-Floskel abgeschnitten (" + sprache(language) + "): " +
           _protokoll_laenge(std::u32string_view(text).substr(std::min(result.size(), text.size()))));
  }
  return result;
}

std::string filter_output(std::string_view text, const std::optional<std::string>& language,
                          const FilterOptionen& optionen) {
  return text::to_utf8(filter_output(text::from_utf8(text), language, optionen));
}

}  // namespace quorvel::speech_guard
