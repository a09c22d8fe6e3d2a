#include "dictation/correction/ki_correction_rules/case_candidates.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/blocked.h"
#include "dictation/correction/ki_correction_rules/grammar_case.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

// A verb form and the pronouns that agree with it, with the pattern that
// finds one of them right after the verb.
struct CaseSubject {
  std::vector<std::u32string_view> pronouns;
  text::Regex follower;
};

const std::map<std::u32string_view, CaseSubject>& CASE_SUBJECTS() {
  static const std::map<std::u32string_view, CaseSubject> table = [] {
    const std::vector<std::pair<std::vector<std::u32string_view>, std::vector<std::u32string_view>>> groups = {
        {{U"Machen", U"Gehen", U"Kommen", U"Arbeiten", U"Schreiben", U"Sehen", U"Wollen", U"Möchten"}, {U"wir", U"sie"}},
        {{U"Mache", U"Gehe", U"Komme", U"Arbeite", U"Schreibe", U"Sehe"}, {U"ich"}},
        {{U"Machst", U"Gehst", U"Kommst", U"Arbeitest", U"Schreibst", U"Siehst", U"Willst", U"Möchtest"}, {U"du"}},
        {{U"Macht", U"Geht", U"Kommt", U"Arbeitet", U"Schreibt", U"Sieht"}, {U"er", U"sie", U"es", U"ihr"}},
        {{U"Will", U"Möchte"}, {U"ich", U"er", U"sie", U"es"}},
        {{U"Wollt", U"Möchtet"}, {U"ihr"}}};
    std::map<std::u32string_view, CaseSubject> built;
    for (const auto& [verbs, pronouns] : groups) {
      for (const auto verb : verbs) {
        built.emplace(verb, CaseSubject{pronouns, compile(U"\\s+(?:" + alternation(pronouns, [](auto w) { return w; }) +
                                                              U")\\b",
                                                          true)});
      }
    }
    return built;
  }();
  return table;
}

const std::set<std::u32string>& INVERSION_LEADS() {
  static const std::set<std::u32string> words = [] {
    std::set<std::u32string> folded;
    for (const std::u32string_view w :
         {U"außerdem", U"deswegen", U"deshalb", U"heute", U"morgen", U"dann", U"dort", U"jetzt", U"und", U"danach",
          U"hier", U"anschließend", U"beziehungsweise", U"aber"}) {
      folded.insert(text::fold(w));
    }
    return folded;
  }();
  return words;
}

const std::set<std::u32string_view>& BASIC_NOUNS() {
  static const std::set<std::u32string_view> words = {
      U"seitenwand", U"technik",  U"techniken",  U"fehler",     U"spiel",          U"spieler",   U"welt",
      U"welten",     U"person",   U"personen",   U"problem",    U"ursache",        U"stil",      U"modell",
      U"level",      U"punkt",    U"punkte",     U"ergebnis",   U"schloss",        U"nutzer",    U"niveau",
      U"aufmerksamkeit", U"menü", U"kind",       U"kinder",     U"vergleich",      U"fähigkeit", U"fähigkeiten",
      U"waffe",      U"regel",    U"regeln",     U"wache",      U"beschwerde",     U"beschwerden", U"welle",
      U"wellen",     U"beispiel", U"auge",       U"status",     U"screen",         U"ahnung",    U"mitte",
      U"änderung",   U"änderungen", U"dokument", U"ende",       U"aufnahme",       U"burg",      U"fortschritt"};
  return words;
}

std::u32string capitalised(std::u32string_view word) {
  return text::upper(word.substr(0, 1)) + text::lower(word.substr(1));
}

// The edit for one word, or none.
std::optional<std::u32string> case_of(std::u32string_view text, const text::Match& m) {
  static const text::Regex sentence_end = compile(UR"([.!?]\s*$)");
  static const text::Regex inversion_stop = compile(UR"([.!?:;\n\r]\s*$)");
  static const text::Regex comma_end = compile(UR"(,\s*$)");
  static const text::Regex clause_subject = compile(UR"(\s+(?:ich|du|er|sie|es|wir|ihr|man|der|die|das)\b)", true);
  static const text::Regex nominal = compile(NOMINAL_PREFIX() + U"$");
  const std::u32string_view source = m.str();
  const std::u32string_view before_text = text.substr(0, m.start());
  if ((source == U"ja" || source == U"das" || source == U"aber") &&
      (text::is_blank(before_text) || search_before(sentence_end, before_text, 1))) {
    return capitalised(source);
  }
  const auto before = search_before(NOUN_CONTEXT(), before_text, 1);
  const std::u32string previous = before ? text::fold(before->str(1)) : std::u32string();
  const auto subject = CASE_SUBJECTS().find(source);
  if (subject != CASE_SUBJECTS().end() && before) {
    const auto& pronouns = subject->second.pronouns;
    const bool valid_verb = std::find(pronouns.begin(), pronouns.end(), previous) != pronouns.end();
    const bool valid_inversion = INVERSION_LEADS().contains(previous) && !search_before(inversion_stop, before_text, 1) &&
                                 subject->second.follower.match(text, m.end());
    if (valid_verb || valid_inversion) return text::lower(source);
  }
  constexpr std::array<std::u32string_view, 5> AFTER_COMMA = {U"Dass", U"Wird", U"Weil", U"Wenn", U"Ob"};
  if (std::find(AFTER_COMMA.begin(), AFTER_COMMA.end(), source) != AFTER_COMMA.end() &&
      search_before(comma_end, before_text, 1) && clause_subject.match(text, m.end())) {
    return text::lower(source);
  }
  if (auto lower = _basic_grammar_case(text, {source, m.start(), m.end()}, previous); lower && !lower->empty()) {
    return lower;
  }
  if (BASIC_NOUNS().contains(source) &&
      (std::find(DETERMINERS.begin(), DETERMINERS.end(), previous) != DETERMINERS.end() ||
       search_before(nominal, before_text, NOMINAL_RUNS))) {
    return text::upper(source.substr(0, 1)) + std::u32string(source.substr(1));
  }
  return std::nullopt;
}

}  // namespace

RuleEdits basic_case_candidates(std::u32string_view text, std::string_view language) {
  if (!german(language) || blocked_case_context(text) || blocked_printed_context(text)) return {};
  RuleEdits edits;
  for (const auto& m : GERMAN_WORD().find_all(text)) {
    if (joined_word(text, m.start(), m.end())) continue;
    if (auto replacement = case_of(text, m)) edits.push_back({m.start(), m.end(), std::move(*replacement)});
  }
  return edits;
}

bool basic_case_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                        std::u32string_view replacement, std::string_view language) {
  return widened_candidate(basic_case_candidates(text, language), start, source, replacement);
}

}  // namespace quorvel::ki_correction_rules
