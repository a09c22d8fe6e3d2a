#include "dictation/correction/ki_correction_rules/grammar_vocabulary.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/records.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

std::u32string sorted_lower(const WordSet& words) {
  std::vector<std::u32string> lowered;
  for (const auto& w : words) lowered.push_back(text::lower(w));
  return sorted_alternation(std::move(lowered));
}

// Forms for the seven pronouns, in the order ich, du, er, sie, es, wir, ihr.
Agreement by_pronoun(std::initializer_list<std::initializer_list<std::u32string_view>> forms) {
  constexpr std::array<std::u32string_view, 7> PRONOUNS = {U"ich", U"du", U"er", U"sie", U"es", U"wir", U"ihr"};
  Agreement table;
  std::size_t i = 0;
  for (const auto& set : forms) table[PRONOUNS[i++]] = WordSet(set);
  return table;
}

GrammarVocabulary build() {
  const std::u32string modifiers = str(CLAUSE_MODIFIERS);
  const std::u32string adverbs =
      U"(?:jetzt|noch|einmal|nochmals|nochmal|mal|genau|auch|hier|dort|oben|unten|wieder|kurz|zunächst|heute|"
      U"morgen|sofort|bald|langsam|ruhig|gründlich)";
  const std::u32string end = UR"([,.!?]?\s*$)";
  const std::u32string noun_phrase =
      U"(?:" + PERFECT_OBJECT() + U"|(?:diesen|diese|dieses)\\s+" + OBJECT_NOUN() + U")";
  const std::u32string subject_nouns = alternation(NOUN_SUBJECTS, &NounSubject::noun);
  const WordSet basic_infinitives = {U"Arbeiten", U"Gehen",   U"Kommen",    U"Machen", U"Mitmachen", U"Prüfen",
                                     U"Schließen", U"Schreiben", U"Vergleichen", U"Zeigen", U"Öffnen"};
  return GrammarVocabulary{
      .basic_participles = {U"Aufgenommen", U"Erkannt", U"Erlebt", U"Gemacht", U"Geprüft", U"Geschlossen",
                            U"Geschrieben", U"Gespeichert", U"Gesungen", U"Gezeigt", U"Geändert", U"Geöffnet"},
      .lower_adverbs = {U"Allein", U"Auch", U"Da", U"Dann", U"Dort", U"Draußen", U"Drinnen", U"Einfach", U"Fast",
                        U"Genau", U"Gleich", U"Heute", U"Hier", U"Immer", U"Irgendwie", U"Jetzt", U"Komplett",
                        U"Noch", U"Nur", U"Oben", U"Parallel", U"Schlussendlich", U"Schon", U"So", U"Sonst",
                        U"Sozusagen", U"Später", U"Unten", U"Unterwegs", U"Vorhin", U"Wenig", U"Wieder",
                        U"Wirklich", U"Zuerst", U"Zusammen", U"Übertrieben"},
      .predicate_adverbs = {U"Auch", U"Da", U"Dann", U"Dort", U"Gleich", U"Hier", U"Immer", U"Jetzt", U"Noch",
                            U"Oben", U"Parallel", U"Schlussendlich", U"Schon", U"Sonst", U"Sozusagen", U"Später",
                            U"Unten", U"Wieder", U"Zuerst"},
      .copula_context = {U"bin", U"bist", U"bleiben", U"bleibt", U"ist", U"seid", U"sind", U"war", U"waren",
                         U"wäre", U"wären"},
      .adverb_context = {U"auch", U"bleiben", U"bleibt", U"dafür", U"dann", U"dort", U"einfach", U"fast", U"halt",
                         U"hier", U"immer", U"irgendwie", U"ist", U"jetzt", U"lieber", U"nicht", U"noch", U"oder",
                         U"schon", U"sehr", U"sind", U"sozusagen", U"und", U"war", U"waren", U"wieder", U"wirken",
                         U"wirklich", U"wirkt", U"ziemlich"},
      .lower_functions = {U"Aber", U"Also", U"An", U"Auf", U"Bei", U"Beim", U"Beziehungsweise", U"Dass", U"Denn",
                          U"Für", U"In", U"Mit", U"Ob", U"Oder", U"Sondern", U"Und", U"Unter", U"Von", U"Weil",
                          U"Wenn", U"Zwischen", U"Über"},
      .prepositions = {U"an", U"auf", U"aus", U"bei", U"durch", U"für", U"hinter", U"in", U"mit", U"neben",
                       U"ohne", U"unter", U"von", U"vor", U"zu", U"zwischen", U"über"},
      .number_words = {U"Acht", U"Drei", U"Fünf", U"Neun", U"Sechs", U"Sieben", U"Vier", U"Zehn", U"Zwei"},
      .basic_infinitives = basic_infinitives,
      .temporal_adverbs = {U"Gestern", U"Heute", U"Jetzt", U"Morgen"},
      .imperative_object_verbs = {U"Fasse", U"Mach", U"Mache", U"Prüfe", U"Schließe", U"Schreib", U"Schreibe",
                                  U"Vergleiche", U"Zeig", U"Zeige", U"Öffne"},
      .imperative_look_verbs = {U"Guck", U"Schau", U"Schaue"},
      .imperative_movement_verbs = {U"Arbeite", U"Geh", U"Gehe", U"Komm", U"Komme"},
      .subject_modals = by_pronoun({{U"darf", U"kann", U"muss", U"soll", U"will"},
                                    {U"darfst", U"kannst", U"musst", U"sollst", U"willst"},
                                    {U"darf", U"kann", U"muss", U"soll", U"will"},
                                    {U"darf", U"dürfen", U"kann", U"können", U"muss", U"müssen", U"soll", U"sollen",
                                     U"will", U"wollen"},
                                    {U"darf", U"kann", U"muss", U"soll", U"will"},
                                    {U"dürfen", U"können", U"müssen", U"sollen", U"wollen"},
                                    {U"dürft", U"könnt", U"müsst", U"sollt", U"wollt"}}),
      .sonst_verbs = by_pronoun({{U"denke", U"glaube", U"meine", U"möchte", U"will"},
                                 {U"denkst", U"glaubst", U"meinst", U"möchtest", U"willst"},
                                 {U"denkt", U"glaubt", U"meint", U"möchte", U"will"},
                                 {U"denken", U"denkt", U"glauben", U"glaubt", U"meinen", U"meint", U"möchte",
                                  U"möchten", U"will", U"wollen"},
                                 {U"denkt", U"glaubt", U"meint", U"möchte", U"will"},
                                 {U"denken", U"glauben", U"meinen", U"möchten", U"wollen"},
                                 {U"denkt", U"glaubt", U"meint", U"möchtet", U"wollt"}}),
      .sonst_locative_verbs = by_pronoun({{U"gehe", U"komme", U"warte"},
                                          {U"gehst", U"kommst", U"wartest"},
                                          {U"geht", U"kommt", U"wartet"},
                                          {U"gehen", U"geht", U"kommen", U"kommt", U"warten", U"wartet"},
                                          {U"geht", U"kommt", U"wartet"},
                                          {U"gehen", U"kommen", U"warten"},
                                          {U"geht", U"kommt", U"wartet"}}),
      .where_finite_forms = by_pronoun(
          {{U"arbeite", U"bin", U"mache", U"war", U"warte", U"wohne"},
           {U"arbeitest", U"bist", U"machst", U"warst", U"wartest", U"wohnst"},
           {U"arbeitet", U"ist", U"macht", U"war", U"wartet", U"wohnt"},
           {U"arbeiten", U"arbeitet", U"ist", U"machen", U"macht", U"sind", U"war", U"waren", U"warten", U"wartet",
            U"wohnen", U"wohnt"},
           {U"arbeitet", U"ist", U"macht", U"war", U"wartet", U"wohnt"},
           {U"arbeiten", U"machen", U"sind", U"waren", U"warten", U"wohnen"},
           {U"arbeitet", U"macht", U"seid", U"wart", U"wartet", U"wohnt"}}),
      .reference_finite_forms = {{U"ich", U"meine"}, {U"du", U"meinst"}, {U"er", U"meint"}, {U"es", U"meint"},
                                 {U"wir", U"meinen"}, {U"ihr", U"meint"}},
      .adverb_followers =
          {{U"Fast", {U"abgeschlossen", U"bereit", U"erledigt", U"fertig", U"geschafft", U"gleich", U"leer", U"voll",
                      U"vollständig", U"vorbei", U"weg"}},
           {U"So", {U"cool", U"einfach", U"groß", U"gut", U"klar", U"klein", U"kompakt", U"langsam", U"modern",
                    U"praktisch", U"schlecht", U"schnell", U"schwer", U"übersichtlich"}},
           {U"Wirklich", {U"einfach", U"fertig", U"gut", U"klar", U"langsam", U"praktisch", U"schlecht", U"schnell",
                          U"schön", U"wichtig"}},
           {U"Einfach", {U"anzeigen", U"einfügen", U"gut", U"klein", U"kopieren", U"löschen", U"machen", U"nutzen",
                         U"schlecht", U"schreiben", U"weiter"}},
           {U"Genau", {U"anzeigen", U"dort", U"einfügen", U"gleich", U"hier", U"machen", U"richtig", U"schreiben",
                       U"so"}},
           {U"Komplett", {U"anders", U"falsch", U"fertig", U"leer", U"neu", U"richtig", U"voll", U"vollständig"}},
           {U"Irgendwie", {U"anders", U"falsch", U"fertig", U"gut", U"komisch", U"richtig", U"schlecht"}},
           {U"Übertrieben", {U"cool", U"glatt", U"gut", U"kurz", U"lang", U"langsam", U"satisfying", U"schlecht",
                             U"schnell", U"schön"}}},
      .imperative_adverbs = adverbs,
      .please_context = compile(UR"((?:^|,)[ \t]*(?:(?:also|und|aber|dann|jetzt)[ \t]+)?bitte[ \t]*,?[ \t]*(?:(?:ganz[ \t]+)?)" +
                                    adverbs + UR"([ \t]*,?[ \t]+){0,4}$)",
                                true),
      .imperative_interruption =
          compile(UR"(\s*,\s*(?:ganz\s+)?)" + adverbs + U"(?:\\s+" + adverbs + UR"(){0,2}\s*,\s*)"),
      .imperative_object = compile(U"\\s+(?:" + adverbs + U"\\s+){0,4}(?:(?:mir|dir|ihm|ihr|uns|euch)\\s+)?" +
                                       noun_phrase + U"(?:\\s+" + adverbs + U"){0,4}(?:\\s+" + OBJECT_LOCATION() +
                                       U")?(?:\\s+(?:auf|zu|an|zusammen))?" + end,
                                   true),
      .imperative_look = compile(U"\\s+(?:" + adverbs + U"\\s+){0,4}(?:(?:nach|hin|zu)(?:\\s+" +
                                     PREPOSITION_OBJECT() + U")?|(?:dir|euch)\\s+" + PERFECT_OBJECT() +
                                     U"\\s+an|(?:auf|in)\\s+" + PERFECT_OBJECT() + U")" + end,
                                 true),
      .imperative_movement = compile(U"\\s+(?:" + adverbs + U"\\s+){0,4}(?:weiter|hierher|her|nach\\s+Hause|" +
                                         OBJECT_LOCATION() + U"(?:\\s+zurück)?|" + adverbs + U")" + end,
                                     true),
      .direct_perfect = compile(
          UR"(\b(?:(?:das|es)\s+(?P<front_aux>habe|hast|hat|haben|habt)\s+(?P<front_subject>ich|du|er|sie|es|wir|ihr)|(?P<subject>ich|du|er|sie|es|wir|ihr)\s+(?P<aux>habe|hast|hat|haben|habt)\s+)" +
              PERFECT_OBJECT() + U")\\s+(?:" + str(CLAUSE_ADVERBS) + U"\\s+){0,6}$",
          true),
      .direct_passive = compile(
          UR"(\b(?:wird|werden|wurde|wurden)\s+(?:(?:jetzt|noch|nun|wieder|nicht|bereits|gerade|automatisch|hier|dort|sofort|morgen|heute|gestern)\s+){0,5}(?:(?:im|am|in|an|auf|mit)\s+(?:(?:dem|der|den|einem|einer)\s+)?(?:Eingabefeld|Fenster|Hintergrund|Vordergrund|Formular|Dokument|Verlauf)\s+)?$)",
          true),
      .article_clause_start = compile(UR"(\b(?:dass|weil|ob|wenn)\s+$)", true),
      .article_clause_end = compile(U"\\s+(?P<noun>" + subject_nouns + U")\\s+(?:" + modifiers + U"\\s+){0,6}" +
                                    PREDICATE_QUALITIES() +
                                    UR"(\s+(?P<verb>ist|war|wird|sind|waren|werden|aussieht|aussehen))" +
                                    str(FINITE_BOUNDARY)),
      .mid_function_context = compile(UR"((?:,\s*|\b(?:also|und|oder|aber)\s+)$)", true),
      .where_clause_end = compile(
          UR"(\s+(?P<subject>ich|du|er|sie|es|wir|ihr)\s+(?:(?:so|etwas|das|es|ja|jetzt|gerade|heute|dort|hier|noch|nicht|auch|immer|eben|halt|eigentlich)\s+){0,6}(?P<verb>bin|bist|ist|sind|seid|war|warst|waren|wart|wohne|wohnst|wohnt|wohnen|arbeite|arbeitest|arbeitet|arbeiten|mache|machst|macht|machen|warte|wartest|wartet|warten))" +
              str(FINITE_BOUNDARY),
          true),
      .reference_clause_end =
          compile(UR"(\s+(?P<verb>meine|meinst|meint|meinen)\s+(?P<subject>ich|du|er|sie|es|wir|ihr)\b)", true),
      .modal_context = compile(
          UR"(\b(?P<subject>ich|du|er|sie|es|wir|ihr)\s+(?P<modal>kann|kannst|können|könnt|soll|sollst|sollen|sollt|muss|musst|müssen|müsst|darf|darfst|dürfen|dürft|will|willst|wollen|wollt)\s+(?:)" +
              adverbs + UR"(\s+){0,4}$)",
          true),
      .modal_infinitives =
          compile(U"\\s+(?:weiterarbeiten|" + sorted_lower(basic_infinitives) + UR"()[,.!?]?\s*$)"),
      .temporal_context = compile(
          UR"(\b(?:(?:ich\s+(?:komme|sitze|stehe|liege)|du\s+(?:kommst|sitzt|stehst|liegst)|(?:er|sie|es)\s+(?:kommt|sitzt|steht|liegt)|(?:wir|sie)\s+(?:kommen|sitzen|stehen|liegen)|ihr\s+(?:kommt|sitzt|steht|liegt))|(?:die|eine|meine|unsere)\s+(?:Lieferung|Sendung|Bestellung)\s+kommt|(?:das|ein|mein|unser)\s+Paket\s+kommt|(?:der|ein|mein|unser)\s+(?:Bus|Zug|Reisebus|Lastwagen|Transport)\s+kommt|(?:der|ein|mein|unser)\s+(?:Bote|Kurier|Fahrer|Nutzer|Kollege|Nachbar)\s+(?:kommt|sitzt|steht|liegt))\s+$)",
          true),
      .temporal_follower = compile(UR"(\s+(?:an|draußen|hier|dort|oben|unten|bereit|offen|leer)\b)"),
      .sonst_context = compile(
          UR"(\b(?P<subject>ich|du|er|sie|es|wir|ihr)\s+(?P<verb>meine|meinst|meint|meinen|denke|denkst|denkt|denken|glaube|glaubst|glaubt|glauben|möchte|möchtest|möchten|möchtet|will|willst|wollen|wollt)\s+(?:)" +
              modifiers + UR"(\s+){0,4}$)",
          true),
      .sonst_end = compile(UR"(\s+(?:halt\s+)?nicht(?:\s+mehr)?[.!?]?\s*$)"),
      .sonst_locative_context = compile(
          UR"(\b(?P<subject>ich|du|er|sie|es|wir|ihr)\s+(?P<verb>gehe|gehst|geht|gehen|warte|wartest|wartet|warten|komme|kommst|kommt|kommen)\s+(?:)" +
              modifiers + UR"(\s+){0,4}$)",
          true),
      .sonst_locative_end =
          compile(UR"(\s+(?:zu\s+Fuß\s+)?(?:nach\s+Hause|)" + OBJECT_LOCATION() + UR"()[.!?]?\s*$)", true),
      .degree_predicate_context = compile(
          UR"(\b(?P<subject>ich|du|er|sie|es|das|wir|ihr)\s+(?P<verb>bin|bist|ist|sind|seid|war|warst|waren|wart)\s+(?:)" +
              modifiers + UR"(\s+){0,4}(?:so|sehr|ziemlich|echt|relativ)\s+$)",
          true),
      .degree_noun_context = compile(U"\\b(?P<article>der|die|das)\\s+(?P<noun>" + subject_nouns +
                                         UR"()\s+(?P<verb>ist|war|sind|waren)\s+(?:)" + modifiers +
                                         UR"(\s+){0,4}(?:so|sehr|ziemlich|echt|relativ)\s+$)",
                                     true),
  };
}

}  // namespace

const GrammarVocabulary& grammar_vocabulary() {
  static const GrammarVocabulary vocabulary = build();
  return vocabulary;
}

}  // namespace quorvel::ki_correction_rules
