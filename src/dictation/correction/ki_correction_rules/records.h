#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/regex.h"

// The German rule set: a bounded list of spellings and constructions it can
// prove. It proposes edits or judges one, and never applies anything.
namespace quorvel::ki_correction_rules {

inline constexpr std::string_view RULE_VERSION = "dictation-de-development-18";

// Replace [start, end) of the text the rule was given (code points).
struct RuleEdit {
  std::size_t start;
  std::size_t end;
  std::u32string replacement;
  bool operator==(const RuleEdit&) const = default;
};

struct RuleEditHash {
  std::size_t operator()(const RuleEdit& edit) const noexcept;
};

using RuleEdits = std::vector<RuleEdit>;

// The proposed edit replaces `source` (at `start`) by `replacement` and is
// one of `candidates`, widened on either side only by characters that are
// no word characters and that the replacement keeps.
bool widened_candidate(const RuleEdits& candidates, std::size_t start, std::u32string_view source,
                       std::u32string_view replacement);

// "de", or "de" with "-"/"_" and a two-letter region, in any letter case.
// An absent tag is passed as the empty text and fails.
bool german(std::string_view language);

inline constexpr std::array<std::u32string_view, 48> DETERMINERS = {
    U"am",     U"ans",    U"beim",   U"das",    U"dein",   U"deine",   U"dem",    U"den",
    U"der",    U"des",    U"die",    U"diese",  U"dieser", U"dieses",  U"ein",    U"eine",
    U"einem",  U"einen",  U"einer",  U"eines",  U"etwas",  U"euer",    U"eure",   U"gewisse",
    U"ihr",    U"ihre",   U"im",     U"ins",    U"kein",   U"keine",   U"keinem", U"keinen",
    U"keiner", U"keines", U"mein",   U"meine",  U"meinem", U"meinen",  U"meiner", U"meines",
    U"nichts", U"sein",   U"seine",  U"unser",  U"unsere", U"vom",     U"zum",    U"zur"};

struct NounSubject {
  std::u32string_view noun;
  std::u32string_view article;  // capitalised nominative definite article
  bool plural;
};
inline constexpr std::array<NounSubject, 15> NOUN_SUBJECTS = {{
    {U"Text", U"Der", false},        {U"Hintergrund", U"Der", false}, {U"Rangliste", U"Die", false},
    {U"Datei", U"Die", false},       {U"Aufnahme", U"Die", false},    {U"Einstellungen", U"Die", true},
    {U"Dateien", U"Die", true},      {U"Dokumente", U"Die", true},    {U"Fenster", U"Das", false},
    {U"Dokument", U"Das", false},    {U"Ergebnis", U"Das", false},    {U"Modell", U"Das", false},
    {U"Gestaltung", U"Die", false},  {U"Ausstattung", U"Die", false}, {U"Antwort", U"Die", false},
}};

struct ObjectNounGender {
  std::u32string_view noun;
  char32_t gender;  // 'm' or 'n'
  bool shared_plural;
};
inline constexpr std::array<ObjectNounGender, 16> OBJECT_NOUN_GENDERS = {{
    {U"Avatar", U'm', false},  {U"Bericht", U'm', false},     {U"Text", U'm', false},
    {U"Vergleich", U'm', false}, {U"Plan", U'm', false},      {U"Punkt", U'm', false},
    {U"Termin", U'm', false},  {U"Beitrag", U'm', false},     {U"Test", U'm', false},
    {U"Hintergrund", U'm', false}, {U"Fehler", U'm', true},   {U"Update", U'n', false},
    {U"Ergebnis", U'n', false}, {U"Dokument", U'n', false},   {U"Modell", U'n', false},
    {U"Fenster", U'n', true},
}};

// The items joined with "|", in the order given.
template <typename Items, typename Project>
std::u32string alternation(const Items& items, Project project) {
  std::u32string joined;
  for (const auto& item : items) {
    if (!joined.empty()) joined += U'|';
    joined += std::invoke(project, item);
  }
  return joined;
}

// The words in code-point order, joined with "|".
std::u32string sorted_alternation(std::vector<std::u32string> words);

inline std::u32string str(std::u32string_view piece) { return std::u32string(piece); }

// Pieces other patterns embed, as the rules write them.
inline constexpr std::u32string_view CLAUSE_MODIFIERS =
    U"(?:dann|jetzt|eben|bereits|gerade|schon|da|dort|oben|unten|noch|nicht|selbst|wieder|auch|immer|"
    U"genau|so|hier|irgendwie|wirklich|eigentlich|halt|ja)";
inline constexpr std::u32string_view LITERAL_HEADS =
    U"(?:Status|Wert|Option|Zustand|Eintrag|Auswahl|Bezeichnung|Beschriftung|Name|Titel|Kennung|Schreibweise)";
const std::u32string& OBJECT_NOUN();
const std::u32string& PREPOSITION_OBJECT();
const std::u32string& OBJECT_LOCATION();
const std::u32string& NOMINAL_PREFIX();
// Runs of non-space characters NOMINAL_PREFIX can span: determiner,
// intensifier, three adjectives.
inline constexpr std::size_t NOMINAL_RUNS = 5;

// Compiled on first use, shared read-only by every thread.
const text::Regex& NOUN_CONTEXT();
const text::Regex& FILE_OR_COMPOUND();
const text::Regex& ARTICLE_LITERAL_CONTEXT();
const text::Regex& FINITE_OBJECT_END();

// A run of German letters touching no other word character; the spelling
// and case rules walk the text by it.
const text::Regex& GERMAN_WORD();

// The word at [start, end) is glued to a path, address, file name or
// compound (a joining character before it, or FILE_OR_COMPOUND after it).
bool joined_word(std::u32string_view text, std::size_t start, std::size_t end);

// A search in the text before a word for a pattern that ends at "$" and
// spans at most `runs` runs of non-space characters: started at the first of
// the last `runs` runs, so the case rule does not walk the whole dictation
// once per word; look-behinds and \b still see the text before that point.
std::optional<text::Match> search_before(const text::Regex& pattern, std::u32string_view before, std::size_t runs);

// Group numbers of FINITE_OBJECT_END.
inline constexpr std::size_t FINITE_ADJECTIVES = 1;
inline constexpr std::size_t FINITE_NOUN = 2;

}  // namespace quorvel::ki_correction_rules
