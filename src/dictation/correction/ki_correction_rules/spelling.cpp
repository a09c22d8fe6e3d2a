#include "dictation/correction/ki_correction_rules/spelling.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_correction_rules/blocked.h"
#include "dictation/correction/ki_correction_rules/clause_case.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

struct Noun {
  std::u32string_view misspelt;
  std::u32string_view corrected;
  std::u32string_view determiners;  // lower case, single spaces
};
constexpr std::array<Noun, 10> NOUNS = {{
    {U"Dokumment", U"Dokument", U"das ein dieses mein unser"},
    {U"Einstelungen", U"Einstellungen", U"die diese meine unsere"},
    {U"Zusamenfassung", U"Zusammenfassung", U"die eine diese meine unsere"},
    {U"Ergebniss", U"Ergebnis", U"das ein dieses mein unser"},
    {U"Verbindnung", U"Verbindung", U"die eine diese meine unsere"},
    {U"Nachrricht", U"Nachricht", U"die eine diese meine unsere"},
    {U"Programmm", U"Programm", U"das ein dieses mein unser"},
    {U"Infomationen", U"Informationen", U"die diese meine unsere"},
    {U"Aktuelisierung", U"Aktualisierung", U"die eine diese meine unsere"},
    {U"Benachrichtung", U"Benachrichtigung", U"die eine diese meine unsere der einer"},
}};

struct Participle {
  std::u32string_view misspelt;
  std::u32string_view corrected;
};
constexpr std::array<Participle, 6> PARTICIPLES = {{
    {U"gefundne", U"gefunden"},
    {U"gelöstt", U"gelöst"},
    {U"gespeicheret", U"gespeichert"},
    {U"aufgenomemn", U"aufgenommen"},
    {U"gespeichrt", U"gespeichert"},
    {U"vergesen", U"vergessen"},
}};

template <typename Table>
auto find_entry(const Table& table, std::u32string_view word) {
  return std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.misspelt == word; });
}

std::vector<std::u32string_view> words_of(std::u32string_view list) {
  std::vector<std::u32string_view> words;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t space = std::min(list.find(U' ', start), list.size());
    words.push_back(list.substr(start, space - start));
    start = space + 1;
  }
  return words;
}

// The determiner proof of each noun, in the order of NOUNS.
const std::vector<text::Regex>& DETERMINER_PROOFS() {
  static const std::vector<text::Regex> proofs = [] {
    std::vector<text::Regex> built;
    for (const auto& noun : NOUNS) {
      built.push_back(compile(U"\\b(?i:" + alternation(words_of(noun.determiners), [](auto w) { return w; }) +
                              U")\\s+(?:[a-zäöüß]+(?:e|en|em|er|es)\\s+){0,3}$"));
    }
    return built;
  }();
  return proofs;
}

bool noun_proven(const Noun& noun, std::u32string_view before) {
  const auto determiners = words_of(noun.determiners);
  if (const auto preceding = NOUN_CONTEXT().search(before)) {
    const std::u32string folded = text::fold(preceding->str(1));
    if (std::find(determiners.begin(), determiners.end(), folded) != determiners.end()) return true;
  }
  const auto& proof = DETERMINER_PROOFS()[static_cast<std::size_t>(&noun - NOUNS.data())];
  return proof.search(before).has_value();
}

bool participle_proven(std::u32string_view before, std::u32string_view after) {
  static const text::Regex auxiliary = compile(U"\\b(?:habe|hast|hat|haben|habt|wurde|wurden)\\b", true);
  static const text::Regex ending = compile(U"[.!?]?\\s*");
  const auto frame = _subordinate_participle(before, after);
  if (frame) return *frame;
  return auxiliary.search(before) && ending.fullmatch(after);
}

}  // namespace

RuleEdits candidates(std::u32string_view text, std::string_view language) {
  static const text::Regex relative = compile(
      UR"(\b(?:das\s+(?:(?:wichtige|neue|kleine)\s+)?|(?:ein|dieses|mein|unser)\s+(?:(?:wichtiges|neues|kleines)\s+)?)(?:Detail|Dokument|Ergebnis|Formular|Angebot|Paket),\s+(?P<source>dass)\s+(?:(?:ich|er|sie|es)\s+(?:beachten|berücksichtigen)\s+muss|du\s+(?:beachten|berücksichtigen)\s+musst|(?:wir|sie)\s+(?:beachten|berücksichtigen)\s+müssen|ihr\s+(?:beachten|berücksichtigen)\s+müsst)[.!?]?\s*$)",
      true);
  static const text::Regex infinitive = compile(UR"(\b(?:nicht|niemals)\s+(haluzinieren)[.!?]?\s*$)");

  // Every tag the language test passes has "de" before its first "-" too.
  if (!german(language) || blocked_context(text) || blocked_printed_context(text)) return {};
  RuleEdits edits;
  for (const auto& m : GERMAN_WORD().find_all(text)) {
    const std::u32string_view word = m.str();
    const auto noun = find_entry(NOUNS, word);
    const auto participle = find_entry(PARTICIPLES, word);
    if (noun == NOUNS.end() && participle == PARTICIPLES.end()) continue;
    if (joined_word(text, m.start(), m.end())) continue;
    const std::u32string_view before = text.substr(0, m.start());
    if (noun != NOUNS.end()) {
      if (noun_proven(*noun, before)) edits.push_back({m.start(), m.end(), std::u32string(noun->corrected)});
    } else if (participle_proven(before, text.substr(m.end()))) {
      edits.push_back({m.start(), m.end(), std::u32string(participle->corrected)});
    }
  }
  const auto dass = relative.search(text);
  if (const auto haluzinieren = infinitive.search(text)) {
    edits.push_back({haluzinieren->start(1), haluzinieren->end(1), U"halluzinieren"});
  }
  if (dass) edits.push_back({dass->start(1), dass->end(1), U"das"});
  std::stable_sort(edits.begin(), edits.end(), [](const RuleEdit& a, const RuleEdit& b) { return a.start < b.start; });
  return edits;
}

bool matches(std::u32string_view text, std::size_t start, std::u32string_view source,
             std::u32string_view replacement, std::string_view language) {
  return widened_candidate(candidates(text, language), start, source, replacement);
}

}  // namespace quorvel::ki_correction_rules
