#pragma once

#include <map>
#include <set>
#include <string_view>

#include "core/text/regex.h"
#include "dictation/correction/ki_correction_rules/clause_case.h"

// The closed word lists and frame patterns of the grammar case rule: which
// capitalised words it knows, and which neighbours prove each frame.
namespace quorvel::ki_correction_rules {

using WordSet = std::set<std::u32string_view>;

struct GrammarVocabulary {
  WordSet basic_participles, lower_adverbs, predicate_adverbs, copula_context, adverb_context, lower_functions,
      prepositions, number_words, basic_infinitives, temporal_adverbs, imperative_object_verbs,
      imperative_look_verbs, imperative_movement_verbs;
  Agreement subject_modals, sonst_verbs, sonst_locative_verbs, where_finite_forms;
  std::map<std::u32string_view, std::u32string_view> reference_finite_forms;  // "sie" has none
  std::map<std::u32string_view, WordSet> adverb_followers;

  std::u32string imperative_adverbs;  // piece
  text::Regex please_context, imperative_interruption, imperative_object, imperative_look, imperative_movement,
      direct_perfect, direct_passive, article_clause_start, article_clause_end, mid_function_context,
      where_clause_end, reference_clause_end, modal_context, modal_infinitives, temporal_context,
      temporal_follower, sonst_context, sonst_end, sonst_locative_context, sonst_locative_end,
      degree_predicate_context, degree_noun_context;
};

// Built on first use, read-only afterwards.
const GrammarVocabulary& grammar_vocabulary();

// Group numbers of the patterns with groups.
namespace groups {
inline constexpr std::size_t PERFECT_FRONT_AUX = 1, PERFECT_FRONT_SUBJECT = 2, PERFECT_SUBJECT = 3, PERFECT_AUX = 4;
inline constexpr std::size_t ARTICLE_NOUN = 1, ARTICLE_VERB = 2;
inline constexpr std::size_t SUBJECT_FIRST = 1, VERB_SECOND = 2;  // where, modal, sonst, degree predicate
inline constexpr std::size_t REFERENCE_VERB = 1, REFERENCE_SUBJECT = 2;
inline constexpr std::size_t DEGREE_ARTICLE = 1, DEGREE_NOUN = 2, DEGREE_VERB = 3;
}  // namespace groups

}  // namespace quorvel::ki_correction_rules
