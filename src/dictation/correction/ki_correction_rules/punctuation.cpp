#include "dictation/correction/ki_correction_rules/punctuation.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/blocked.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

struct Head {
  std::u32string_view noun;
  std::u32string_view article;
  bool plural;
};

std::u32string_view comparison_pronoun(std::u32string_view article) {
  if (article == U"Der") return U"er";
  if (article == U"Die") return U"sie";
  return U"es";
}

bool copula_fits(std::u32string_view folded_verb, bool plural) {
  return plural ? (folded_verb == U"waren" || folded_verb == U"sind")
                : (folded_verb == U"ist" || folded_verb == U"war");
}

template <typename Heads>
std::optional<Head> head_of(const Heads& heads, std::u32string_view noun) {
  const std::u32string folded = text::fold(noun);
  for (const auto& head : heads) {
    if (text::fold(head.noun) == folded) return Head{head.noun, head.article, head.plural};
  }
  return std::nullopt;
}

bool same_folded(std::u32string_view a, std::u32string_view b) { return text::fold(a) == text::fold(b); }

// The map of remain heads: the subject nouns first, then the furniture.
const std::vector<Head>& REMAIN_COMPARISON_HEADS() {
  static const std::vector<Head> heads = [] {
    std::vector<Head> all;
    for (const auto& s : NOUN_SUBJECTS) all.push_back({s.noun, s.article, s.plural});
    const std::array<Head, 9> more = {{{U"Schränke", U"Die", true},
                                       {U"Möbel", U"Die", true},
                                       {U"Schrank", U"Der", false},
                                       {U"Lampe", U"Die", false},
                                       {U"Kinder", U"Die", true},
                                       {U"Kartons", U"Die", true},
                                       {U"Unterlagen", U"Die", true},
                                       {U"Geräte", U"Die", true},
                                       {U"Rohre", U"Die", true}}};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }();
  return heads;
}

constexpr std::u32string_view CONTINUATION_VERBS = U"(?:gefällt|gefallen|passt|passen|bleibt|bleiben|ist|sind|war|waren)";

// Groups of COMPARISON_CLAUSE.
enum Comparison : std::size_t { C_ARTICLE = 1, C_NOUN, C_OPENING, C_SUBJECT, C_VERB, C_CLOSING };

const text::Regex& COMPARISON_CLAUSE() {
  static const text::Regex pattern = compile(
      UR"((?:^\s*|[,;]\s*|\b(?:und|oder|aber)\s+)(?P<article>der|die|das)\s+(?P<noun>)" +
          alternation(NOUN_SUBJECTS, &NounSubject::noun) +
          UR"()(?P<opening>,?)\s+so\s+wie\s+(?P<subject>er|sie|es)\s+(?:)" + std::u32string(CLAUSE_MODIFIERS) +
          UR"(\s+){0,4}(?P<verb>ist|war|sind|waren)(?P<closing>,?)(?=\s*(?:[.!?]|$)|\s+)" +
          std::u32string(CONTINUATION_VERBS) + UR"(\b))",
      true);
  return pattern;
}

const text::Regex& CONTINUATION() {
  static const text::Regex pattern = compile(U"\\s+" + std::u32string(CONTINUATION_VERBS) + U"\\b", true);
  return pattern;
}

constexpr std::u32string_view COMPARISON_LOCATION =
    UR"((?:hier|dort|oben|unten|drinnen|draußen|(?:im|am|beim)[ \t]+[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*|(?:in|an|auf|bei|vor|hinter|neben|unter|über)[ \t]+(?:dem|der|den|ihrem|ihrer|ihren|seinem|seiner|seinen|meinem|meiner|meinen|unserem|unserer|unseren)[ \t]+[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*))";

// Groups of REMAIN_COMPARISON_CLAUSE.
enum Remain : std::size_t { R_ARTICLE = 1, R_NOUN, R_MAIN, R_OPENING_BEFORE, R_OPENING_AFTER, R_SUBJECT, R_VERB, R_CLOSING };

const text::Regex& REMAIN_COMPARISON_CLAUSE() {
  static const text::Regex pattern = [] {
    const std::u32string modifiers(CLAUSE_MODIFIERS);
    return compile(
        UR"((?:^[ \t]*|[,;][ \t]*|\b(?:und|oder|aber)[ \t]+)(?P<article>der|die|das)[ \t]+(?P<noun>(?-i:[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*))[ \t]+(?P<main>bleibt|bleiben)(?P<opening_before>,?)[ \t]+so(?P<opening_after>,?)[ \t]+wie[ \t]+(?P<subject>er|sie|es)[ \t]+(?:)" +
            modifiers + UR"([ \t]+){0,4}(?P<verb>ist|war|sind|waren)(?P<closing>,?)[ \t]+(?:)" + modifiers +
            UR"([ \t]+){0,3}(?:)" + std::u32string(COMPARISON_LOCATION) + UR"([ \t]+(?:)" + modifiers +
            UR"([ \t]+){0,3})?(?:stehen|liegen|sitzen|hängen)[.!?]?[ \t]*$)",
        true);
  }();
  return pattern;
}

bool has_line_break(std::u32string_view text) { return text.find_first_of(U"\n\r") != std::u32string_view::npos; }

void comparison_edits(std::u32string_view text, RuleEdits& edits) {
  for (const auto& m : COMPARISON_CLAUSE().find_all(text)) {
    if (has_line_break(m.str())) continue;
    const auto head = head_of(NOUN_SUBJECTS, m.str(C_NOUN));
    if (!head || !same_folded(m.str(C_ARTICLE), head->article)) continue;
    if (text::fold(m.str(C_SUBJECT)) != comparison_pronoun(head->article)) continue;
    if (!copula_fits(text::fold(m.str(C_VERB)), head->plural)) continue;
    const bool continues = CONTINUATION().match(text, m.end()).has_value();
    const bool opening_missing = m.str(C_OPENING).empty();
    const bool closing_missing = continues && m.str(C_CLOSING).empty();
    if (opening_missing && closing_missing) {
      std::u32string covered(text.substr(m.start(C_NOUN), m.end() - m.start(C_NOUN)));
      covered.insert(m.end(C_NOUN) - m.start(C_NOUN), U",");
      edits.push_back({m.start(C_NOUN), m.end(), covered + U","});
    } else if (opening_missing) {
      edits.push_back({m.start(C_NOUN), m.end(C_NOUN), std::u32string(m.str(C_NOUN)) + U","});
    } else if (closing_missing) {
      edits.push_back({m.start(C_VERB), m.end(C_VERB), std::u32string(m.str(C_VERB)) + U","});
    }
  }
}

void remain_edits(std::u32string_view text, RuleEdits& edits) {
  for (const auto& m : REMAIN_COMPARISON_CLAUSE().find_all(text)) {
    if (m.str(R_OPENING_BEFORE).empty() == m.str(R_OPENING_AFTER).empty()) continue;
    if (!m.str(R_CLOSING).empty()) continue;
    const auto head = head_of(REMAIN_COMPARISON_HEADS(), m.str(R_NOUN));
    if (!head || !same_folded(m.str(R_ARTICLE), head->article)) continue;
    if (text::fold(m.str(R_MAIN)) != (head->plural ? U"bleiben" : U"bleibt")) continue;
    const std::u32string_view expected_subject = head->plural ? U"sie" : comparison_pronoun(head->article);
    if (m.str(R_SUBJECT) != expected_subject) continue;
    if (!copula_fits(text::fold(m.str(R_VERB)), head->plural)) continue;
    edits.push_back({m.start(R_VERB), m.end(R_VERB), std::u32string(m.str(R_VERB)) + U","});
  }
}

std::size_t word_count(std::u32string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char32_t c : text) {
    const bool space = text::is_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace

bool german_ends_with_unfinished_clause(std::u32string_view text, std::string_view language) {
  static const text::Regex ending = compile(
      UR"(\b(?:oder|und|aber|denn|sondern|weil|dass|wenn|ob|falls|sofern|solange|dann|also|genau|sonst|beziehungsweise)$)",
      true);
  return german(language) && ending.search(text::rstrip(text));
}

std::optional<RuleEdit> _short_copula_statement_period(std::u32string_view text, std::string_view language) {
  static const text::Regex inner = compile(U"[.!?;:,]");
  static const text::Regex short_subject = compile(
      UR"(^(?:das|der|die|es|ich|du|er|sie|wir|ihr|man|dieses|diese|dieser|ein|eine|mein|meine|dein|deine|unser|unsere)\b)",
      true);
  static const text::Regex question_start = compile(
      UR"(^(?:wer|was|wie|wo|wann|warum|wieso|weshalb|wessen|wem|wen|ob|kann|kannst|können|könnt|darf|darfst|dürfen|muss|musst|müssen|soll|sollst|sollen|will|willst|wollen|bist|bin|ist|sind|war|waren|wurde|wurden|hast|hat|haben|habt|gibt|geht)\b)",
      true);
  static const text::Regex short_copula = compile(UR"(\b(?:bin|bist|ist|sind|seid|war|waren|wurde|wurden)\b)", true);
  static const text::Regex quotation_or_technical = compile(UR"(["'“”„`]|https?://|www\.|\b[A-Za-z]:\\|\S+/\S+)");

  if (!german(language) || has_line_break(text)) return std::nullopt;
  if (blocked_context(text) || blocked_printed_context(text)) return std::nullopt;
  const std::u32string_view clean = text::rstrip(text);
  const std::size_t words = word_count(clean);
  if (words < 3 || words > 8) return std::nullopt;
  if (clean.empty() || !text::is_letter(clean.back())) return std::nullopt;
  if (inner.search(clean) || !short_subject.match(clean) || question_start.match(clean)) return std::nullopt;
  if (!short_copula.search(clean) || german_ends_with_unfinished_clause(clean, language)) return std::nullopt;
  if (quotation_or_technical.search(clean)) return std::nullopt;
  const std::size_t end = clean.size();
  return RuleEdit{end - 1, end, std::u32string(1, clean.back()) + U"."};
}

RuleEdits basic_punctuation_candidates(std::u32string_view text, std::string_view language) {
  if (!german(language) || blocked_context(text) || blocked_printed_context(text)) return {};
  RuleEdits edits;
  comparison_edits(text, edits);
  remain_edits(text, edits);
  if (auto period = _short_copula_statement_period(text, language)) edits.push_back(std::move(*period));
  return edits;
}

}  // namespace quorvel::ki_correction_rules
