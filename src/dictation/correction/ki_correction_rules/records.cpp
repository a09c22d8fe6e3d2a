#include "dictation/correction/ki_correction_rules/records.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {

using ki_dictation_corrector::compile;

std::u32string sorted_alternation(std::vector<std::u32string> words) {
  std::sort(words.begin(), words.end());
  return alternation(words, [](const std::u32string& w) { return w; });
}

std::size_t RuleEditHash::operator()(const RuleEdit& edit) const noexcept {
  std::size_t hash = std::hash<std::u32string>{}(edit.replacement);
  for (const std::size_t v : {edit.start, edit.end}) hash ^= v + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash;
}

bool widened_candidate(const RuleEdits& candidates, std::size_t start, std::u32string_view source,
                       std::u32string_view replacement) {
  return std::any_of(candidates.begin(), candidates.end(), [&](const RuleEdit& edit) {
    if (edit.start < start || edit.end > start + source.size()) return false;
    const std::u32string_view prefix = source.substr(0, edit.start - start);
    const std::u32string_view suffix = source.substr(edit.end - start);
    if (std::any_of(prefix.begin(), prefix.end(), text::is_word) ||
        std::any_of(suffix.begin(), suffix.end(), text::is_word)) {
      return false;
    }
    return replacement.size() == prefix.size() + edit.replacement.size() + suffix.size() &&
           replacement.starts_with(prefix) && replacement.ends_with(suffix) &&
           replacement.substr(prefix.size(), edit.replacement.size()) == edit.replacement;
  });
}

bool german(std::string_view language) {
  static const text::Regex tag = compile(U"de(?:[-_][A-Za-z]{2})?", true);
  return tag.fullmatch(text::from_utf8(language)).has_value();
}

const std::u32string& OBJECT_NOUN() {
  static const std::u32string piece = std::u32string(U"(?:(?-i:[a-zäöüß]+(?:e|en|em|er|es))\\s+){0,2}(?!") +
                                      std::u32string(LITERAL_HEADS) + U"\\b)(?-i:[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*)";
  return piece;
}

const std::u32string& PREPOSITION_OBJECT() {
  static const std::u32string piece =
      U"(?:der|die|das|dem|den|einer|eines|einem|einen|meiner|meinem|meinen|unserer|unserem|unseren)\\s+" +
      OBJECT_NOUN();
  return piece;
}

const std::u32string& OBJECT_LOCATION() {
  static const std::u32string piece = U"(?:(?:an|auf|in|aus|mit|von|für|durch|nach|vor|unter|über|zu|bei)\\s+" +
                                      PREPOSITION_OBJECT() + U"|(?:am|im|beim|zum|zur|vom)\\s+" + OBJECT_NOUN() +
                                      U")";
  return piece;
}

const std::u32string& NOMINAL_PREFIX() {
  static const std::u32string piece = [] {
    return U"\\b(?i:" + sorted_alternation({DETERMINERS.begin(), DETERMINERS.end()}) +
           U")\\s+(?:(?:wirklich|sehr|ganz|ziemlich|besonders|relativ)\\s+)?(?:[a-zäöüß]+(?:e|en|em|er|es)\\s+){0,3}";
  }();
  return piece;
}

const text::Regex& NOUN_CONTEXT() {
  static const text::Regex pattern = compile(U"\\b([A-Za-zÄÖÜäöüß]+)\\s+$");
  return pattern;
}

const text::Regex& FILE_OR_COMPOUND() {
  static const text::Regex pattern = compile(U"(?:[-_/\\\\@]|\\.[\\w])");
  return pattern;
}

const text::Regex& GERMAN_WORD() {
  static const text::Regex pattern = compile(U"(?<!\\w)[A-Za-zÄÖÜäöüß]+(?!\\w)");
  return pattern;
}

bool joined_word(std::u32string_view text, std::size_t start, std::size_t end) {
  constexpr std::u32string_view JOINING = U"-_/@\\.";
  if (start > 0 && JOINING.find(text[start - 1]) != std::u32string_view::npos) return true;
  // The pattern reads at most two characters; a short subject keeps the
  // engine from checking the whole rest of the dictation for every word.
  return FILE_OR_COMPOUND().match(text.substr(0, end + 2), end).has_value();
}

std::optional<text::Match> search_before(const text::Regex& pattern, std::u32string_view before, std::size_t runs) {
  std::size_t start = before.size();
  for (std::size_t run = 0; run < runs && start > 0; ++run) {
    while (start > 0 && text::is_space(before[start - 1])) --start;
    while (start > 0 && !text::is_space(before[start - 1])) --start;
  }
  return pattern.search(before, start);
}

const text::Regex& ARTICLE_LITERAL_CONTEXT() {
  static const text::Regex pattern =
      compile(U"\\b(?:" + std::u32string(LITERAL_HEADS) +
                  U"|Band|Gruppe|Duo|Trio|Team|Verein|Ensemble|Aufschrift|Überschrift|Notiz|Tafel|Schild|Textfeld|"
                  U"Spalte|gedruckt)\\b",
              true);
  return pattern;
}

const text::Regex& FINITE_OBJECT_END() {
  static const text::Regex pattern =
      compile(U"\\s+(?P<adjectives>(?:[a-zäöüß]+en\\s+){0,2})(?P<noun>(?-i:" +
              alternation(OBJECT_NOUN_GENDERS, &ObjectNounGender::noun) +
              U"))(?=\\s*(?:[,;.!?]|$)|\\s+(?:und|oder|beziehungsweise|auch|noch|schon|hier|dort)\\b)");
  return pattern;
}

}  // namespace quorvel::ki_correction_rules
