#include "dictation/correction/ki_correction_rules/agreement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_correction_rules/blocked.h"
#include "dictation/correction/ki_correction_rules/clause_case.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

struct SubjectForms {
  std::u32string_view subject;
  std::vector<std::u32string_view> forms;
};

const std::vector<SubjectForms>& FINITE_OBJECT_VERBS() {
  static const std::vector<SubjectForms> table = [] {
    const std::vector<std::u32string_view> third = {U"hat", U"sieht", U"braucht", U"besitzt"};
    const std::vector<std::u32string_view> plural = {U"sehen", U"besitzen", U"brauchen", U"haben"};
    return std::vector<SubjectForms>{
        {U"ich", {U"brauche", U"habe", U"sehe", U"besitze"}},
        {U"du", {U"brauchst", U"hast", U"siehst", U"besitzt"}},
        {U"er", third},
        {U"sie", {U"sehen", U"besitzen", U"braucht", U"sieht", U"brauchen", U"hat", U"haben", U"besitzt"}},
        {U"es", third},
        {U"wir", plural},
        {U"ihr", {U"habt", U"seht", U"braucht", U"besitzt"}},
        {U"man", third},
        {U"keiner", third},
        {U"niemand", third},
        {U"jeder", third},
        {U"leute", plural},
        {U"nutzer", plural},
        {U"personen", plural},
        {U"menschen", plural}};
  }();
  return table;
}

const Agreement& FINITE_OBJECT_AGREEMENT() {
  static const Agreement table = [] {
    Agreement built;
    for (const auto& entry : FINITE_OBJECT_VERBS()) built[entry.subject].insert(entry.forms.begin(), entry.forms.end());
    return built;
  }();
  return table;
}

const Agreement& COUNT_OBJECT_VERBS() {
  static const Agreement table = [] {
    const std::vector<std::u32string_view> third = {U"kauft", U"erstellt", U"macht", U"installiert", U"vergleicht"};
    const std::vector<SubjectForms> extra = {
        {U"ich", {U"vergleiche", U"installiere", U"erstelle", U"kaufe", U"mache"}},
        {U"du", {U"installierst", U"vergleichst", U"kaufst", U"machst", U"erstellst"}},
        {U"er", third},
        {U"sie", {U"vergleichen", U"kauft", U"installieren", U"erstellt", U"macht", U"kaufen", U"installiert",
                  U"vergleicht", U"erstellen", U"machen"}},
        {U"es", third},
        {U"wir", {U"vergleichen", U"installieren", U"kaufen", U"erstellen", U"machen"}},
        {U"ihr", third}};
    Agreement built;
    for (const auto& entry : extra) {
      auto& forms = built[entry.subject];
      forms.insert(entry.forms.begin(), entry.forms.end());
      const auto& finite = FINITE_OBJECT_AGREEMENT().at(entry.subject);
      forms.insert(finite.begin(), finite.end());
    }
    return built;
  }();
  return table;
}

const std::u32string& FINITE_SUBJECTS() {
  static const std::u32string joined = alternation(FINITE_OBJECT_VERBS(), &SubjectForms::subject);
  return joined;
}

constexpr std::u32string_view FINITE_VERB =
    U"(?P<verb>habe|hast|hat|haben|habt|brauche|brauchst|braucht|brauchen|sehe|siehst|sieht|sehen|seht|besitze|"
    U"besitzt|besitzen)";

const text::Regex& FINITE_OBJECT_CONTEXT() {
  static const text::Regex pattern = compile(U"\\b(?P<subject>" + FINITE_SUBJECTS() + U")\\s+" + str(FINITE_VERB) +
                                                 U"\\s+(?:" + str(CLAUSE_MODIFIERS) + U"\\s+){0,4}$",
                                             true);
  return pattern;
}

// Groups: verb 1, subject 2.
const text::Regex& FINITE_OBJECT_INVERSION() {
  static const text::Regex pattern =
      compile(U"\\b(?:wieso|warum|heute|morgen|jetzt|dann)\\s+" + str(FINITE_VERB) + U"\\s+(?:" +
                  str(CLAUSE_MODIFIERS) + U"\\s+){0,3}(?P<subject>" + FINITE_SUBJECTS() + U")\\s+(?:" +
                  str(CLAUSE_MODIFIERS) + U"\\s+){0,3}$",
              true);
  return pattern;
}

struct Count {
  std::u32string_view word;
  int value;
};
constexpr std::array<Count, 11> COUNT_WORDS = {{{U"zwei", 2},
                                                 {U"drei", 3},
                                                 {U"vier", 4},
                                                 {U"fünf", 5},
                                                 {U"sechs", 6},
                                                 {U"sieben", 7},
                                                 {U"acht", 8},
                                                 {U"neun", 9},
                                                 {U"zehn", 10},
                                                 {U"elf", 11},
                                                 {U"zwölf", 12}}};

struct CountPlural {
  std::u32string_view singular;
  std::u32string_view plural;
};
constexpr std::array<CountPlural, 3> COUNT_PLURALS = {
    {{U"Design", U"Designs"}, {U"Modell", U"Modelle"}, {U"Update", U"Updates"}}};

const std::u32string& COUNT_ALTERNATION() {
  static const std::u32string joined = alternation(COUNT_WORDS, &Count::word) + U"|[0-9]{1,6}";
  return joined;
}

const std::u32string& COUNT_VERB_FORMS() {
  static const std::u32string joined = [] {
    std::set<std::u32string_view> forms;
    for (const auto& [subject, verbs] : COUNT_OBJECT_VERBS()) forms.insert(verbs.begin(), verbs.end());
    return alternation(forms, [](auto w) { return w; });
  }();
  return joined;
}

constexpr std::size_t FRAME_SUBJECT = 1;
constexpr std::size_t FRAME_VERB = 2;

bool plural_noun_subject(std::u32string_view subject) {
  return subject == U"nutzer" || subject == U"leute" || subject == U"personen" || subject == U"menschen";
}

std::optional<int> count_value(std::u32string_view value) {
  if (!value.empty() && std::all_of(value.begin(), value.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
    const std::string digits = text::to_utf8(value);
    int number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
  }
  for (const auto& count : COUNT_WORDS) {
    if (count.word == value) return count.value;
  }
  return std::nullopt;
}

void article_edits(std::u32string_view text, RuleEdits& edits) {
  static const text::Regex article = compile(U"\\b(?:ein|kein|einen|keinen)\\b", true);
  static const text::Regex accusative_preposition = compile(U"\\b(?:für|durch|ohne|um)\\s+(?:so\\s+)?$", true);
  for (const auto& m : article.find_all(text)) {
    const std::u32string_view before = text.substr(0, m.start());
    if (!_finite_object_context(before) && !accusative_preposition.search(before)) continue;
    const auto ending = FINITE_OBJECT_END().match(text, m.end());
    if (!ending) continue;
    const auto noun = std::find_if(OBJECT_NOUN_GENDERS.begin(), OBJECT_NOUN_GENDERS.end(),
                                   [&](const auto& entry) { return entry.noun == ending->str(FINITE_NOUN); });
    const std::u32string source = text::fold(m.str());
    const bool negative = source.starts_with(U"kein");
    if (negative && noun->shared_plural) continue;
    if (noun->gender == U'n' && !ending->str(FINITE_ADJECTIVES).empty()) continue;
    const std::u32string target = std::u32string(negative ? U"kein" : U"ein") + (noun->gender == U'm' ? U"en" : U"");
    if (m.str() != target) edits.push_back({m.start(), m.end(), target});
  }
}

void count_edits(std::u32string_view text, RuleEdits& edits) {
  static const text::Regex noun = compile(U"\\b(?:" + alternation(COUNT_PLURALS, &CountPlural::singular) + U")\\b");
  static const text::Regex count_context = compile(
      U"(?<![\\w.,+\\-])(?P<count>" + COUNT_ALTERNATION() +
          U")\\s+(?:(?:weitere|neue|andere|verschiedene|kleine|große)\\s+){0,2}$",
      true);
  static const text::Regex count_end = compile(U"(?=\\s|[,;.!?]|$)");
  for (const auto& m : noun.find_all(text)) {
    const std::u32string_view before = text.substr(0, m.start());
    const auto count = count_context.search(before);
    if (!count || !count_end.match(text, m.end())) continue;
    if (!_count_plural_context(before.substr(0, count->start()), text.substr(m.end()))) continue;
    const auto number = count_value(text::fold(count->str(1)));
    if (!number || *number <= 1) continue;
    const auto plural = std::find_if(COUNT_PLURALS.begin(), COUNT_PLURALS.end(),
                                     [&](const auto& entry) { return entry.singular == m.str(); });
    edits.push_back({m.start(), m.end(), str(plural->plural)});
  }
}

}  // namespace

bool _finite_object_context(std::u32string_view before) {
  static const text::Regex subject_prefix = compile(
      UR"((?:^|[,;.!?]\s*|\b(?:und|oder|aber|beziehungsweise|dass|weil|ob|wenn)\s+)(?:(?:die|diese|meine|deine|seine|ihre|unsere|eure|alle|keine)\s+(?:[a-zäöüß]+en\s+){0,2})?$)",
      true);
  const auto direct = FINITE_OBJECT_CONTEXT().search(before);
  std::u32string subject;
  if (direct) {
    subject = text::fold(direct->str(FRAME_SUBJECT));
    if (!agrees(FINITE_OBJECT_AGREEMENT(), subject, text::fold(direct->str(FRAME_VERB)))) return false;
  } else {
    const auto inverted = FINITE_OBJECT_INVERSION().search(before);
    if (!inverted) return false;
    subject = text::fold(inverted->str(2));
    return agrees(FINITE_OBJECT_AGREEMENT(), subject, text::fold(inverted->str(1)));
  }
  if (!plural_noun_subject(subject)) return true;
  return subject_prefix.search(before.substr(0, direct->start(FRAME_SUBJECT))).has_value();
}

bool _count_plural_context(std::u32string_view before, std::u32string_view after) {
  static const text::Regex direct = compile(U"\\b(?P<subject>ich|du|er|sie|es|wir|ihr)\\s+(?P<verb>" +
                                                COUNT_VERB_FORMS() + U")\\s+(?:" + str(CLAUSE_MODIFIERS) +
                                                U"\\s+){0,4}$",
                                            true);
  static const text::Regex inverted = compile(U"\\b(?P<verb>" + COUNT_VERB_FORMS() +
                                                  U")\\s+(?P<subject>ich|du|er|sie|es|wir|ihr)\\s+(?:" +
                                                  str(CLAUSE_MODIFIERS) + U"\\s+){0,4}$",
                                              true);
  static const text::Regex contrast =
      compile(U"\\bnicht\\s+(?:" + COUNT_ALTERNATION() + U")\\s*,\\s*sondern\\s+$", true);
  static const text::Regex imperative = compile(
      U"(?:^\\s*|[,;.!?]\\s*)(?:(?:also|ja|okay)\\s+)?(?:bitte\\s+)?(?:mach|mache|erstelle|vergleiche|kaufe|installiere)\\s+(?:" +
          str(CLAUSE_MODIFIERS) + U"\\s+){0,4}$",
      true);
  static const text::Regex locative =
      compile(U"(?:^\\s*|[,;.!?]\\s*|\\b(?:und|oder|aber)\\s+)" + OBJECT_LOCATION() +
                  U"\\s+(?:liegen|stehen|sind|bleiben|fehlen|erscheinen)\\s+(?:" + str(CLAUSE_MODIFIERS) +
                  U"\\s+){0,4}$",
              true);
  static const text::Regex subject_prefix =
      compile(U"(?:^\\s*|[,;.!?]\\s*|\\b(?:und|oder|aber|dass|weil|wenn|ob)\\s+)$", true);
  static const text::Regex subject_end =
      compile(U"\\s+(?:sind|waren|werden|fehlen|bleiben|liegen|stehen)(?:\\s+" + str(CLAUSE_MODIFIERS) +
                  U"){0,4}[.!?]?\\s*$",
              true);
  if (const auto frame = direct.search(before)) {
    if (agrees(COUNT_OBJECT_VERBS(), text::fold(frame->str(1)), text::fold(frame->str(2)))) return true;
  } else if (const auto frame = inverted.search(before)) {
    if (agrees(COUNT_OBJECT_VERBS(), text::fold(frame->str(2)), text::fold(frame->str(1)))) return true;
  }
  // "nicht drei, sondern zwei": the proof may stand before the corrected
  // count; each step works on a strictly shorter text.
  if (const auto correction = contrast.search(before);
      correction && _count_plural_context(before.substr(0, correction->start()), after)) {
    return true;
  }
  return imperative.search(before) || locative.search(before) ||
         (subject_prefix.search(before) && subject_end.fullmatch(after));
}

RuleEdits agreement_candidates(std::u32string_view text, std::string_view language) {
  if (!german(language) || blocked_context(text) || blocked_printed_context(text) ||
      ARTICLE_LITERAL_CONTEXT().search(text)) {
    return {};
  }
  RuleEdits edits;
  article_edits(text, edits);
  count_edits(text, edits);
  return edits;
}

bool agreement_edit_in(const RuleEdits& candidates, std::size_t start, std::u32string_view source,
                       std::u32string_view replacement) {
  static const text::Regex article_form = compile(U"(?:ein|kein|einen|keinen)", true);
  const bool countable = std::any_of(COUNT_PLURALS.begin(), COUNT_PLURALS.end(),
                                     [&](const auto& entry) { return entry.singular == source; });
  if (!article_form.fullmatch(source) && !countable) return false;
  return std::any_of(candidates.begin(), candidates.end(), [&](const RuleEdit& edit) {
    return edit.start == start && edit.end == start + source.size() && edit.replacement == replacement;
  });
}

bool agreement_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                       std::u32string_view replacement, std::string_view language) {
  return agreement_edit_in(agreement_candidates(text, language), start, source, replacement);
}

}  // namespace quorvel::ki_correction_rules
