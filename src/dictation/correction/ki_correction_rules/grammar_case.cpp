#include "dictation/correction/ki_correction_rules/grammar_case.h"

#include <algorithm>
#include <initializer_list>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/agreement.h"
#include "dictation/correction/ki_correction_rules/clause_case.h"
#include "dictation/correction/ki_correction_rules/grammar_vocabulary.h"
#include "dictation/correction/ki_correction_rules/records.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;
using Result = std::optional<std::u32string>;

bool one_of(std::u32string_view word, std::initializer_list<std::u32string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool has_label_context(std::u32string_view text) { return ARTICLE_LITERAL_CONTEXT().search(text).has_value(); }

// The examined word and its surroundings, with the questions every step asks.
struct Word {
  std::u32string_view text;
  std::u32string_view source;
  std::u32string_view before;
  std::u32string_view after;
  std::u32string_view previous;
  const GrammarVocabulary& v;

  std::u32string lowered() const { return text::lower(source); }
  bool after_starts(const text::Regex& pattern) const { return pattern.match(after).has_value(); }
  bool after_is(const text::Regex& pattern) const { return pattern.fullmatch(after).has_value(); }
  bool before_has(const text::Regex& pattern) const { return pattern.search(before).has_value(); }
  bool previous_in(const WordSet& words) const { return words.contains(previous); }
};

const text::Regex& ENDS_TEXT() {
  static const text::Regex pattern = compile(UR"([.!?]?\s*)");
  return pattern;
}

Result haben_after_plural_subject(const Word& w) {
  static const text::Regex kein = compile(UR"(\s+kein(?:e|en|em|er|es)?\s+[A-ZÄÖÜ])");
  if (w.source == U"Haben" && one_of(w.previous, {U"nutzer", U"leute", U"personen"}) &&
      _finite_object_context(std::u32string(w.before) + std::u32string(w.source) + U" ") && w.after_starts(kein)) {
    return U"haben";
  }
  return std::nullopt;
}

bool sentence_start_or_noun_phrase(const Word& w) {
  static const text::Regex comma_end = compile(UR"(,\s*$)");
  static const text::Regex boundary = compile(UR"([.!?:;\n\r]\s*$)");
  static const text::Regex nominal = compile(NOMINAL_PREFIX() + U"$");
  static const text::Regex coordinated = compile(NOMINAL_PREFIX() + UR"([A-ZÄÖÜ]\w*\s+(?:und|oder)\s*$)");
  if (w.previous.empty() && !search_before(comma_end, w.before, 1)) return true;
  return search_before(boundary, w.before, 1) ||
         std::find(DETERMINERS.begin(), DETERMINERS.end(), w.previous) != DETERMINERS.end() ||
         search_before(nominal, w.before, NOMINAL_RUNS) || search_before(coordinated, w.before, NOMINAL_RUNS + 2);
}

Result wo_or_damit(const Word& w) {
  if (!one_of(w.source, {U"Wo", U"Damit"}) || !w.before_has(w.v.mid_function_context)) return std::nullopt;
  if (w.source == U"Wo") {
    const auto clause = w.v.where_clause_end.match(w.after);
    if (clause && agrees(w.v.where_finite_forms, text::fold(clause->str(groups::SUBJECT_FIRST)),
                         text::fold(clause->str(groups::VERB_SECOND)))) {
      return U"wo";
    }
    return std::nullopt;
  }
  const auto clause = w.v.reference_clause_end.match(w.after);
  if (!clause) return std::nullopt;
  const std::u32string subject = text::fold(clause->str(groups::REFERENCE_SUBJECT));
  const std::u32string verb = text::fold(clause->str(groups::REFERENCE_VERB));
  const auto form = w.v.reference_finite_forms.find(subject);
  if ((form != w.v.reference_finite_forms.end() && form->second == verb) ||
      (subject == U"sie" && (verb == U"meint" || verb == U"meinen"))) {
    return U"damit";
  }
  return std::nullopt;
}

bool frame_agrees(const text::Regex& context, const Agreement& forms, std::u32string_view before) {
  const auto frame = context.search(before);
  return frame && agrees(forms, text::fold(frame->str(groups::SUBJECT_FIRST)),
                         text::fold(frame->str(groups::VERB_SECOND)));
}

Result sonst(const Word& w) {
  if (w.source != U"Sonst" || has_label_context(w.text)) return std::nullopt;
  if ((frame_agrees(w.v.sonst_context, w.v.sonst_verbs, w.before) && w.after_is(w.v.sonst_end)) ||
      (frame_agrees(w.v.sonst_locative_context, w.v.sonst_locative_verbs, w.before) &&
       w.after_is(w.v.sonst_locative_end))) {
    return U"sonst";
  }
  return std::nullopt;
}

Result basic(const Word& w) {
  static const text::Regex boundary = compile(FINITE_BOUNDARY);
  if (w.source != U"Basic" || has_label_context(w.text) || !w.after_starts(boundary)) return std::nullopt;
  if (frame_agrees(w.v.degree_predicate_context, SUBJECT_COPULAS(), w.before)) return U"basic";
  const auto frame = w.v.degree_noun_context.search(w.before);
  if (!frame) return std::nullopt;
  const std::u32string written = text::lower(frame->str(groups::DEGREE_NOUN));
  const std::u32string noun = text::upper(written.substr(0, 1)) + written.substr(1);
  const auto head = std::find_if(NOUN_SUBJECTS.begin(), NOUN_SUBJECTS.end(),
                                 [&](const NounSubject& s) { return s.noun == noun; });
  if (head == NOUN_SUBJECTS.end() || text::fold(frame->str(groups::DEGREE_ARTICLE)) != text::fold(head->article)) {
    return std::nullopt;
  }
  const std::u32string verb = text::fold(frame->str(groups::DEGREE_VERB));
  const bool fits = head->plural ? (verb == U"sind" || verb == U"waren") : (verb == U"ist" || verb == U"war");
  return fits ? Result(U"basic") : std::nullopt;
}

Result imperative_after_please(const Word& w) {
  static const text::Regex continuation = compile(
      U"\\s+(?:" + grammar_vocabulary().imperative_adverbs +
      UR"(\s*,\s*){1,3}(?:also\s+)?(?P<verb>mach|mache|schreib|schreibe|prüfe|öffne|schließe|zeig|zeige|vergleiche|fasse)\b)");
  // Only an imperative of the three lists can be lowered here.
  const bool imperative = w.v.imperative_object_verbs.contains(w.source) || w.v.imperative_look_verbs.contains(w.source) ||
                          w.v.imperative_movement_verbs.contains(w.source);
  if (!imperative || !w.before_has(w.v.please_context)) return std::nullopt;
  const auto interrupted = w.v.imperative_interruption.match(w.after);
  const std::u32string complement =
      interrupted ? U" " + std::u32string(w.after.substr(interrupted->end())) : std::u32string(w.after);
  const auto completes = [&](const WordSet& verbs, const text::Regex& rest) {
    return verbs.contains(w.source) && rest.fullmatch(complement);
  };
  if (!has_label_context(w.text) && (completes(w.v.imperative_object_verbs, w.v.imperative_object) ||
                                     completes(w.v.imperative_look_verbs, w.v.imperative_look) ||
                                     completes(w.v.imperative_movement_verbs, w.v.imperative_movement))) {
    return w.lowered();
  }
  if (w.v.imperative_look_verbs.contains(w.source)) {
    const auto next = continuation.match(w.after);
    if (next && w.v.imperative_object.fullmatch(w.after.substr(next->end()))) return w.lowered();
  }
  return std::nullopt;
}

Result adverb_in_clause(const Word& w) {
  static const text::Regex article = compile(UR"(\s+(?:einen|keinen)\b)");
  if (!w.v.lower_adverbs.contains(w.source)) return std::nullopt;
  if (_copular_adverb_case(w.text, w.before, w.after, w.source)) return w.lowered();
  const auto object = article.match(w.after);
  if (one_of(w.source, {U"Jetzt", U"Schon", U"Noch", U"Auch", U"Immer"}) && object &&
      _finite_object_context(w.before) && !has_label_context(w.text)) {
    const auto ending = FINITE_OBJECT_END().match(w.after.substr(object->end()));
    if (ending) {
      const auto noun = std::find_if(OBJECT_NOUN_GENDERS.begin(), OBJECT_NOUN_GENDERS.end(),
                                     [&](const auto& e) { return e.noun == ending->str(FINITE_NOUN); });
      if (noun->gender == U'm') return w.lowered();
    }
  }
  return std::nullopt;
}

// The frame rules, in their order; each returns only when its frame is proven.
Result frame_rules(const Word& w) {
  if (w.v.temporal_adverbs.contains(w.source) && w.before_has(w.v.temporal_context) &&
      w.after_starts(w.v.temporal_follower)) {
    return w.lowered();
  }
  if (w.source == U"Einfach") {
    const auto modal = w.v.modal_context.search(w.before);
    if (modal && agrees(w.v.subject_modals, text::fold(modal->str(groups::SUBJECT_FIRST)),
                        text::fold(modal->str(groups::VERB_SECOND))) &&
        w.after_is(w.v.modal_infinitives)) {
      return w.lowered();
    }
  }
  return std::nullopt;
}

Result definite_article(const Word& w) {
  static const text::Regex word_follows = compile(UR"(\s+\w)");
  if (w.previous_in(w.v.prepositions) && w.after_starts(word_follows)) return w.lowered();
  const auto clause = w.v.article_clause_end.match(w.after);
  if (!clause || !w.before_has(w.v.article_clause_start)) return std::nullopt;
  const auto head = std::find_if(NOUN_SUBJECTS.begin(), NOUN_SUBJECTS.end(), [&](const NounSubject& s) {
    return s.noun == clause->str(groups::ARTICLE_NOUN);
  });
  if (w.source != head->article) return std::nullopt;
  const std::u32string_view verb = clause->str(groups::ARTICLE_VERB);
  const bool fits = head->plural ? one_of(verb, {U"sind", U"waren", U"werden", U"aussehen"})
                                 : one_of(verb, {U"ist", U"wird", U"aussieht", U"war"});
  return fits ? Result(w.lowered()) : std::nullopt;
}

Result function_word(const Word& w) {
  static const text::Regex following = compile(UR"(\s+([A-Za-zÄÖÜäöüß]+)\b)");
  const auto next = following.match(w.after);
  if (!next) return std::nullopt;
  const std::u32string word = text::fold(next->str(1));
  const bool proven =
      std::find(DETERMINERS.begin(), DETERMINERS.end(), word) != DETERMINERS.end() ||
      one_of(word, {U"du", U"euch", U"dir", U"mir", U"ich", U"ihr", U"uns", U"sie", U"es", U"er", U"wir", U"man"}) ||
      (w.source == U"Beim" && one_of(w.previous, {U"ist", U"war", U"bleiben", U"bleibt", U"sind", U"noch", U"immer"}) &&
       (word == U"gleichen" || word == U"alten")) ||
      (w.source == U"Beziehungsweise" && text::is_upper(next->str(1).front()));
  return proven ? Result(w.lowered()) : std::nullopt;
}

Result plain_adverb(const Word& w) {
  static const text::Regex when_clause = compile(UR"(\b(?:wenn|sobald)\b[^.!?]*,\s*$)", true);
  static const text::Regex then_follows =
      compile(UR"(\s+(?:soll|sollen|muss|müssen|nutzt|nutzen)\s+(?:ich|du|er|sie|es|wir|ihr|man|der|die|das)\b)");
  static const text::Regex following = compile(UR"(\s+([a-zäöüß]+)\b)");
  static const text::Regex little_need = compile(UR"(\b(?:benötigt|braucht|kostet|verbraucht|nutzt)\s+(?:\w+\s+){0,2}$)");
  static const text::Regex little_change = compile(
      UR"(\bdass\s+(?:die|eine|diese|meine|unsere)\s+(?:Suche|Agentensuche|Änderung|Korrektur|Arbeit|Probe|Anpassung)\s+$)");
  static const text::Regex little_effect = compile(UR"(\s+(?:brachte|bringt|ändert|hilft|nützt)\b)");
  if (w.source == U"Dann" && w.before_has(when_clause) && w.after_starts(then_follows)) return U"dann";
  const auto next = following.match(w.after);
  if (next && w.v.predicate_adverbs.contains(w.source) && w.previous_in(w.v.copula_context) &&
      PREDICATE_ADJECTIVES().contains(next->str(1))) {
    return w.lowered();
  }
  const auto followers = w.v.adverb_followers.find(w.source);
  if ((next && followers != w.v.adverb_followers.end() && followers->second.contains(next->str(1)) &&
       w.previous_in(w.v.adverb_context)) ||
      (w.source == U"Wenig" && w.before_has(little_need))) {
    return w.lowered();
  }
  if (w.source == U"Wenig" && w.before_has(little_change) && w.after_starts(little_effect)) return w.lowered();
  return std::nullopt;
}

Result participle_at_end(const Word& w) {
  if (!w.after_is(ENDS_TEXT())) return std::nullopt;
  if (const auto direct = w.v.direct_perfect.search(w.before)) {
    const bool fronted = direct->matched(groups::PERFECT_FRONT_SUBJECT);
    const auto subject = direct->str(fronted ? groups::PERFECT_FRONT_SUBJECT : groups::PERFECT_SUBJECT);
    const auto auxiliary = direct->str(fronted ? groups::PERFECT_FRONT_AUX : groups::PERFECT_AUX);
    if (agrees(SUBJECT_AUXILIARIES(), text::fold(subject), text::fold(auxiliary))) return w.lowered();
  }
  return w.before_has(w.v.direct_passive) ? Result(w.lowered()) : std::nullopt;
}

// From here the first word list holding the word decides.
Result word_class_rules(const Word& w) {
  static const text::Regex vollbild = compile(UR"(\s+(?:Vollbild|Fullscreen|Hintergrund|Vordergrund|Fenster)\b)");
  static const text::Regex idea = compile(UR"(\s+(?:(?:spezielle|kleine|große|neue|andere)\s+)?(?:Idee|Ahnung|Option|Lösung|Änderung)\b)");
  static const text::Regex directly = compile(UR"(\s+(?:direkt|sofort|mehr)\b)");
  static const text::Regex should_not = compile(UR"(\b(?:das|es)\s+(?:soll|darf|kann|muss)\s+(?:nicht\s+)?(?:mehr\s+)?$)", true);
  static const text::Regex clause_end = compile(UR"(\s*(?:[,.!?]|$))");
  static const text::Regex auxiliary = compile(UR"(\b(?:habe|hast|hat|haben|habt)\b)", true);
  static const text::Regex reset = compile(UR"(\b(?:wird|werden|wurde|wurden)\s+(?:sofort|jetzt|automatisch)\s+$)", true);
  static const text::Regex appears = compile(UR"(\bdass\s+der\s+Text\s+(?:(?:direkt|eigentlich|jetzt|wieder|nicht|sofort)\s+){0,4}$)", true);
  static const text::Regex counted_noun = compile(UR"(\s+(?:(?:weitere|verschiedene|kleine|große|neue|andere)\s+)?[A-ZÄÖÜ][a-zäöüß]+\b)");
  static const text::Regex odd_thing = compile(UR"(\s+(?:und\s+[a-zäöüß]+(?:e|en|em|er|es)\s+){0,2}[A-ZÄÖÜ][a-zäöüß]+\b)");
  const auto lowered_if = [&](bool proven) { return proven ? Result(w.lowered()) : std::nullopt; };
  const std::u32string_view s = w.source;
  if (one_of(s, {U"Den", U"Das", U"Dem", U"Die", U"Der"})) return definite_article(w);
  if (one_of(s, {U"Einen", U"Einem", U"Ein", U"Eine"})) {
    return lowered_if(one_of(w.previous, {U"ist", U"euch", U"dir", U"war", U"mir", U"braucht", U"ihm", U"uns",
                                          U"benötigt", U"hat"}));
  }
  if (s == U"Im") return lowered_if(one_of(w.previous, {U"es", U"jetzt", U"wieder", U"noch"}) && w.after_starts(vollbild));
  if (s == U"Keine") {
    return lowered_if(one_of(w.previous, {U"braucht", U"muss", U"soll", U"benötigt", U"irgendwie"}) &&
                      w.after_starts(idea));
  }
  if (s == U"Nicht") return lowered_if(w.previous == U"halt" && w.after_starts(directly));
  if (s == U"Passieren") return lowered_if(w.before_has(should_not) && w.after_starts(clause_end));
  if (s == U"Beschrieben") return lowered_if(w.previous == U"jetzt" && w.before_has(auxiliary) && w.after_is(ENDS_TEXT()));
  if (s == U"Zurückgesetzt") return lowered_if(w.before_has(reset) && w.after_is(ENDS_TEXT()));
  if (s == U"Erscheint") return lowered_if(w.before_has(appears) && w.after_is(ENDS_TEXT()));
  if (w.v.lower_functions.contains(s)) return function_word(w);
  if (w.v.lower_adverbs.contains(s)) return plain_adverb(w);
  if (w.v.number_words.contains(s)) return lowered_if(w.after_starts(counted_noun));
  if (s == U"Komisches") return lowered_if(one_of(w.previous, {U"ein", U"sehr", U"und", U"kleines"}) && w.after_starts(odd_thing));
  if (w.v.basic_infinitives.contains(s)) {
    return lowered_if(one_of(w.previous, {U"musst", U"müssen", U"sollst", U"kannst", U"kann", U"muss", U"soll",
                                          U"bitte", U"sollen", U"können"}));
  }
  if (w.v.basic_participles.contains(s)) return participle_at_end(w);
  return std::nullopt;
}

}  // namespace

std::optional<std::u32string> _basic_grammar_case(std::u32string_view text, const WordMatch& match,
                                                  std::u32string_view previous) {
  const Word w{.text = text,
               .source = match.source,
               .before = text.substr(0, match.start),
               .after = text.substr(match.end),
               .previous = previous,
               .v = grammar_vocabulary()};
  if (w.v.basic_participles.contains(w.source) || w.source == U"Beschrieben") {
    if (const auto clause = _subordinate_participle(w.before, w.after)) {
      return *clause ? Result(w.lowered()) : std::nullopt;
    }
  }
  if (auto haben = haben_after_plural_subject(w)) return haben;
  if (one_of(w.source, {U"Unten", U"Oben"}) && _locative_clause_case(text, w.before, w.after)) return w.lowered();
  // Before the noun-phrase guard: "ihr" is a determiner as well.
  if (w.v.lower_adverbs.contains(w.source) && previous == U"ihr" &&
      _copular_adverb_case(text, w.before, w.after, w.source)) {
    return w.lowered();
  }
  if (sentence_start_or_noun_phrase(w)) return std::nullopt;
  if (w.source == U"Bei") {
    return _bei_preposition_case(w.before, w.after, previous) ? Result(U"bei") : std::nullopt;
  }
  for (const auto rule : {wo_or_damit, sonst, basic, imperative_after_please, adverb_in_clause, frame_rules}) {
    if (auto replacement = rule(w)) return replacement;
  }
  return word_class_rules(w);
}

}  // namespace quorvel::ki_correction_rules
