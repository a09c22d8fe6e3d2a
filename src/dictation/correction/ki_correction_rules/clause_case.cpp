#include "dictation/correction/ki_correction_rules/clause_case.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/records.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

const std::u32string& PARTICIPLE_MODIFIERS() {
  static const std::u32string piece = U"(?:" + str(CLAUSE_ADVERBS) + U"\\s+){0,6}(?:" + OBJECT_LOCATION() +
                                      U"\\s+(?:" + str(CLAUSE_ADVERBS) + U"\\s+){0,4})?$";
  return piece;
}

constexpr std::u32string_view SUBJECT = U"(?P<subject>ich|du|er|sie|es|wir|ihr)";

// Each leads up to the participle; group 1 is the subject.
const std::array<text::Regex, 4>& PARTICIPLE_CLAUSES() {
  static const std::array<text::Regex, 4> patterns = {
      compile(U"\\bwas\\s+" + str(SUBJECT) + U"\\s+" + PARTICIPLE_MODIFIERS(), true),
      compile(U",\\s+(?:den|die|das)\\s+" + str(SUBJECT) + U"\\s+" + PARTICIPLE_MODIFIERS(), true),
      compile(U"\\b(?:dass|weil|ob|wie|wenn)\\s+" + str(SUBJECT) + U"\\s+(?:" + str(CLAUSE_ADVERBS) +
                  U"\\s+){0,3}" + PERFECT_OBJECT() + U"\\s+" + PARTICIPLE_MODIFIERS(),
              true),
      compile(U"\\b(?:welche|welchen|welches)\\s+" + OBJECT_NOUN() + U"\\s+" + str(SUBJECT) + U"\\s+" +
                  PARTICIPLE_MODIFIERS(),
              true),
  };
  return patterns;
}

const std::map<std::u32string_view, char32_t>& LOCATIVE_PREDICATE_GENDER() {
  static const std::map<std::u32string_view, char32_t> genders = {
      {U"Teil", U'm'},     {U"Part", U'm'},      {U"Punkt", U'm'},     {U"Bereich", U'm'},   {U"Abschnitt", U'm'},
      {U"Schritt", U'm'},  {U"Rand", U'm'},      {U"Garten", U'm'},    {U"Fenster", U'n'},   {U"Feld", U'n'},
      {U"Element", U'n'},  {U"Symbol", U'n'},    {U"Ergebnis", U'n'},  {U"Dokument", U'n'},  {U"Modell", U'n'},
      {U"Linie", U'f'},    {U"Datei", U'f'},     {U"Aufnahme", U'f'},  {U"Änderung", U'f'},  {U"Fläche", U'f'},
      {U"Kante", U'f'},    {U"Rangliste", U'f'}, {U"Hütte", U'f'}};
  return genders;
}

const Agreement& BEI_FRONT_FORMS() {
  static const Agreement forms = {{U"ich", {U"bleibe", U"spreche"}},
                                  {U"du", {U"bleibst", U"sprichst"}},
                                  {U"er", {U"bleibt", U"spricht"}},
                                  {U"sie", {U"bleibt", U"bleiben", U"spricht", U"sprechen"}},
                                  {U"es", {U"bleibt", U"spricht"}},
                                  {U"wir", {U"bleiben", U"sprechen"}},
                                  {U"ihr", {U"bleibt", U"sprecht"}}};
  return forms;
}

std::vector<std::u32string> folded_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (const char32_t c : text::fold(text)) {
    if (!text::is_space(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool locative_adjectives_fit(std::u32string_view adjectives, std::u32string_view suffix) {
  const auto words = folded_words(adjectives);
  return std::all_of(words.begin(), words.end(), [&](const std::u32string& w) {
    return w.size() >= suffix.size() && std::u32string_view(w).substr(w.size() - suffix.size()) == suffix;
  });
}

}  // namespace

const Agreement& SUBJECT_AUXILIARIES() {
  static const Agreement forms = {{U"ich", {U"habe"}}, {U"du", {U"hast"}},  {U"er", {U"hat"}},
                                  {U"sie", {U"hat", U"haben"}}, {U"es", {U"hat"}}, {U"wir", {U"haben"}},
                                  {U"ihr", {U"habt"}}};
  return forms;
}

const Agreement& SUBJECT_COPULAS() {
  static const Agreement forms = {
      {U"ich", {U"bin", U"war", U"werde"}},
      {U"du", {U"bist", U"warst", U"wirst"}},
      {U"er", {U"ist", U"war", U"wird"}},
      {U"sie", {U"ist", U"sind", U"war", U"waren", U"werden", U"wird"}},
      {U"es", {U"ist", U"war", U"wird"}},
      {U"das", {U"ist", U"war", U"wird"}},
      {U"wir", {U"sind", U"waren", U"werden"}},
      {U"ihr", {U"seid", U"wart", U"werdet"}}};
  return forms;
}

bool agrees(const Agreement& table, std::u32string_view subject, std::u32string_view form) {
  const auto forms = table.find(subject);
  return forms != table.end() && forms->second.contains(form);
}

const std::u32string& PERFECT_OBJECT() {
  static const std::u32string piece =
      U"(?:es|(?:den|die|das|einen|eine|ein|meinen|meine|mein|unseren|unsere|unser)\\s+" + OBJECT_NOUN() + U")";
  return piece;
}

const std::set<std::u32string_view>& PREDICATE_ADJECTIVES() {
  static const std::set<std::u32string_view> words = {
      U"bereit", U"besser",    U"breit",    U"falsch",     U"fertig",     U"frei",      U"geschlossen", U"glatt",
      U"groß",   U"gut",       U"hoch",     U"klar",       U"klein",      U"kurz",      U"lang",        U"langsam",
      U"leer",   U"möglich",   U"offen",    U"richtig",    U"schlecht",   U"schlechter", U"schnell",    U"sichtbar",
      U"unmöglich", U"unsichtbar", U"verfügbar", U"voll", U"vollständig", U"wichtig"};
  return words;
}

const std::u32string& PREDICATE_QUALITIES() {
  static const std::u32string piece =
      U"(?:" + sorted_alternation({PREDICATE_ADJECTIVES().begin(), PREDICATE_ADJECTIVES().end()}) +
      U"|genauer|ungenauer|komisch)";
  return piece;
}

const std::set<std::u32string>& LOCATIVE_ADVERBS() {
  static const std::set<std::u32string> words = [] {
    std::set<std::u32string> folded;
    for (const std::u32string_view w : {U"da", U"dort", U"hier", U"oben", U"unten", U"draußen", U"drinnen", U"allein",
                                        U"zusammen", U"unterwegs"}) {
      folded.insert(text::fold(w));
    }
    return folded;
  }();
  return words;
}

std::optional<bool> _subordinate_participle(std::u32string_view before, std::u32string_view after) {
  static const text::Regex auxiliary =
      compile(UR"(\s+(habe|hast|hat|haben|habt)\b(?=\s*(?:[,;.!?]|$)|\s+(?:oder|und|beziehungsweise)\b))", true);
  for (const auto& pattern : PARTICIPLE_CLAUSES()) {
    const auto clause = pattern.search(before);
    if (!clause) continue;
    const auto verb = auxiliary.match(after);
    return verb && agrees(SUBJECT_AUXILIARIES(), text::fold(clause->str(1)), text::fold(verb->str(1)));
  }
  return std::nullopt;
}

bool _locative_clause_case(std::u32string_view text, std::u32string_view before, std::u32string_view after) {
  static const text::Regex literal = compile(
      UR"(\b(?:Beschriftung|Aufschrift|Überschrift|Flurname|Notiz|Tafel|Schild|Textfeld|Spalte|gedruckt)\b)", true);
  static const text::Regex start = compile(UR"(\b(?:dass|weil|ob|wenn)\s+(?:das|es)\s+(?:da|dort|hier)\s+$)", true);
  static const text::Regex end = compile(
      U"\\s+(?:" + str(CLAUSE_MODIFIERS) +
          UR"(\s+){0,4}(?P<article>ein|eine|mein|meine|unser|unsere)\s+(?P<adjectives>(?:[a-zäöüß]+\s+){0,2})(?P<noun>(?-i:[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*))\s+(?:ist|war|wird))" +
          str(FINITE_BOUNDARY),
      true);
  if (literal.search(text) || !start.search(before)) return false;
  const auto ending = end.match(after);
  if (!ending) return false;
  const auto gender = LOCATIVE_PREDICATE_GENDER().find(ending->str(3));
  if (gender == LOCATIVE_PREDICATE_GENDER().end()) return false;
  const std::u32string article = text::fold(ending->str(1));
  const bool feminine_article = article == U"meine" || article == U"unsere" || article == U"eine";
  if (feminine_article != (gender->second == U'f')) return false;
  const std::u32string_view suffix = gender->second == U'm' ? U"er" : gender->second == U'n' ? U"es" : U"e";
  return locative_adjectives_fit(ending->str(2), suffix);
}

bool _copular_adverb_case(std::u32string_view text, std::u32string_view before, std::u32string_view after,
                          std::u32string_view source) {
  static const text::Regex start = compile(UR"(\b(?:dass|weil|ob|wenn)\s+(?P<subject>ich|du|er|sie|es|das|wir|ihr)\s+(?P<modifiers>(?:)" +
                                               str(CLAUSE_MODIFIERS) + UR"(\s+){0,6})$)",
                                           true);
  static const text::Regex quality_end =
      compile(U"\\s+(?:" + str(CLAUSE_MODIFIERS) + U"\\s+){0,6}" + PREDICATE_QUALITIES() +
                  UR"(\s+(?P<verb>bin|bist|ist|sind|seid|war|warst|waren|wart|werde|wirst|wird|werden|werdet))" +
                  str(FINITE_BOUNDARY),
              true);
  static const text::Regex locative_end =
      compile(U"\\s+(?P<modifiers>(?:" + str(CLAUSE_MODIFIERS) +
                  UR"(\s+){0,6})(?P<verb>bin|bist|ist|sind|seid|war|warst|waren|wart))" + str(FINITE_BOUNDARY),
              true);
  const auto clause = start.search(before);
  if (!clause || ARTICLE_LITERAL_CONTEXT().search(text)) return false;
  const std::u32string subject = text::fold(clause->str(1));
  if (const auto ending = quality_end.match(after);
      ending && agrees(SUBJECT_COPULAS(), subject, text::fold(ending->str(1)))) {
    return true;
  }
  const auto ending = locative_end.match(after);
  if (!ending || !agrees(SUBJECT_COPULAS(), subject, text::fold(ending->str(2)))) return false;
  const auto words = folded_words(str(clause->str(2)) + str(source) + U" " + str(ending->str(1)));
  return std::any_of(words.begin(), words.end(), [](const std::u32string& w) { return LOCATIVE_ADVERBS().contains(w); });
}

bool _bei_preposition_case(std::u32string_view before, std::u32string_view after, std::u32string_view previous) {
  static const text::Regex zuliebe = compile(UR"(\bzuliebe\b)");
  static const text::Regex dative = compile(
      UR"(\s+(?:(?:mir|dir|ihm|ihr|uns|euch|ihnen)\b|(?i:dem|der|den|einem|einer|)" +
      sorted_alternation({U"deinem", U"deinen", U"deiner", U"eurem", U"euren", U"eurer", U"ihrem", U"ihren", U"ihrer",
                          U"meinem", U"meinen", U"meiner", U"seinem", U"seinen", U"seiner", U"unserem", U"unseren",
                          U"unserer"}) +
      UR"()\s+(?:(?:alten|neuen|kleinen|großen|nächsten|bisherigen|gleichen)\s+){0,2}(?:\d+\s+)?[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*\b))");
  static const text::Regex preceding = compile(
      UR"(^\s*(?:ich\s+bleibe|du\s+bleibst|(?:er|sie|es)\s+bleibt|(?:wir|sie)\s+bleiben|ihr\s+bleibt|die\s+Einstellung\s+bleibt|die\s+Einstellungen\s+bleiben|das\s+sehe\s+ich|das\s+(?:funktioniert|passiert|steht))(?:\s+(?:nicht|hier|dort|jetzt|noch|immer|einfach|eben)){0,3}\s*,?\s*$)",
      true);
  static const text::Regex comma_end = compile(UR"(,\s*$)");
  static const text::Regex prepared = compile(UR"(\s+ist\s+(?:es|alles)\s+(?:sichtbar|vorbereitet)[.!?]?\s*)");
  static const text::Regex front = compile(
      UR"(\s+(?P<verb>spreche|sprichst|spricht|sprechen|sprecht|bleibe|bleibst|bleibt|bleiben)\s+(?P<subject>ich|du|er|sie|es|wir|ihr)(?:\s+(?P<predicate>stehen|liegen|sitzen|hängen))?[.!?]?\s*)");
  if (previous == U"herrn" || previous == U"herren" || zuliebe.search(after)) return false;
  const auto phrase = dative.match(after);
  if (!phrase) return false;
  if (preceding.fullmatch(before)) return true;
  if (!comma_end.search(before)) return false;
  const std::u32string_view tail = after.substr(phrase->end());
  if (prepared.fullmatch(tail)) return true;
  const auto frame = front.fullmatch(tail);
  return frame && agrees(BEI_FRONT_FORMS(), frame->str(2), frame->str(1)) &&
         (!frame->matched(3) || frame->str(1).starts_with(U"bleib"));
}

}  // namespace quorvel::ki_correction_rules
