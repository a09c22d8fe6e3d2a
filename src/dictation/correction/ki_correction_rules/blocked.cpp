#include "dictation/correction/ki_correction_rules/blocked.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_correction_rules {
namespace {

using ki_dictation_corrector::compile;

const text::Regex& TECHNICAL() {
  static const text::Regex pattern = compile(UR"(\\|(?:https?|file)://|www\.|\b[A-Za-z]:|\S+/\S+)", true);
  return pattern;
}

const text::Regex& GROUP_NAMING() {
  static const text::Regex pattern =
      compile(UR"(\b(?:Band|Gruppe|Duo|Trio|Team|Verein|Ensemble)\s+(?-i:[A-ZÄÖÜ][A-Za-zÄÖÜäöüß]*)\b)", true);
  return pattern;
}

const text::Regex& NAMING() {
  static const text::Regex pattern = compile(
      UR"(\b(?:heiß\w*|heiss\w*|namens|nenn\w*|Name|Titel|Marke|Firma|Kennung|Begriff|Wort|Schreibweise|Dateiname|Ordnername|Projektname|Produktname|Firmenname|Pfad|getauft|tauf\w*|bezeichn\w*|benann\w*|benenn\w*|Herr|Frau|Dr|Doktor|Prof|Professor|Mr|Mrs|Ms)\b)",
      true);
  return pattern;
}

const std::u32string& INSCRIPTION_NOUN_PHRASE() {
  static const std::u32string piece = UR"((?:[a-zäöüß]+(?:en|em|er|es|e)\s+){0,3}(?-i:[A-ZÄÖÜ][A-Za-zÄÖÜäöüß-]*))";
  return piece;
}

const std::u32string& INSCRIPTION_ATTRIBUTE() {
  static const std::u32string piece =
      UR"(\s+(?:(?:der|des|einer|eines|dieser|dieses|meiner|meines|unserer|unseres)\s+|(?:mit|von|aus|an|auf|in|unter|neben)\s+(?:dem|der|einem|einer|diesem|dieser)\s+))" +
      INSCRIPTION_NOUN_PHRASE();
  return piece;
}

const text::Regex& PRINTED_CLAUSE_CONTEXT() {
  static const text::Regex pattern =
      compile(UR"(\b(?:(?:auf|an|in)\s+(?:dem|der|einem|einer)\s+|(?:am|im)\s+))" + INSCRIPTION_NOUN_PHRASE() +
                  U"(?:" + INSCRIPTION_ATTRIBUTE() + U"){0,6}" +
                  UR"(\s+(?:steht|stand|lautet|ist\s+(?:gedruckt|geschrieben|zu\s+lesen))\b)",
              true);
  return pattern;
}

// A naming word that declares nothing: asking what something is called, or
// naming a word and a version as ordinary objects.
bool exempt_for_case(const text::Match& naming, std::u32string_view text) {
  static const text::Regex asking_before = compile(UR"(\bwie\s+(?:man|ich|du|wir|sie)\s+(?:das|es)\s+$)", true);
  static const text::Regex asking_after = compile(UR"(\s*[,.;!?])");
  static const text::Regex version_before = compile(UR"(\bsobald\s+ich\s+das\s+$)", true);
  static const text::Regex version_after = compile(UR"(\s+und\s+die\s+Version\s+genannt\s+habe\b)", true);
  constexpr std::array<std::u32string_view, 4> ASKING = {U"nennst", U"nennt", U"nennen", U"nenne"};
  const std::u32string word = text::fold(naming.str());
  const std::u32string_view before = text.substr(0, naming.start());
  const auto exempt = [&](const text::Regex& ahead, const text::Regex& behind) {
    return ahead.search(before) && behind.match(text, naming.end());
  };
  if (std::find(ASKING.begin(), ASKING.end(), word) != ASKING.end() && exempt(asking_before, asking_after)) {
    return true;
  }
  return word == U"wort" && exempt(version_before, version_after);
}

bool technical_or_group(std::u32string_view text) {
  return TECHNICAL().search(text) || GROUP_NAMING().search(text);
}

}  // namespace

bool blocked_context(std::u32string_view text, BlockedOptions options) {
  if (technical_or_group(text)) return true;
  const auto matches = NAMING().find_all(text);
  return std::any_of(matches.begin(), matches.end(), [&](const text::Match& m) {
    return !options.contextual_review || text::fold(m.str()) != U"pfad";
  });
}

bool blocked_case_context(std::u32string_view text) {
  if (technical_or_group(text)) return true;
  const auto matches = NAMING().find_all(text);
  return std::any_of(matches.begin(), matches.end(),
                     [&](const text::Match& m) { return !exempt_for_case(m, text); });
}

bool blocked_printed_context(std::u32string_view sentence) {
  return PRINTED_CLAUSE_CONTEXT().search(sentence).has_value();
}

}  // namespace quorvel::ki_correction_rules
