#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A dictation cut into sentence segments with stable ids, so a model can name
// the segment of each edit and the program can find it again. The cut is
// lossless: the texts joined in order give the dictation exactly.
namespace quorvel::ki_dictation_corrector {

struct Segment {
  std::string id;       // "s0", "s1", ... in text order
  std::u32string text;  // a slice of the dictation
  bool operator==(const Segment&) const = default;
};

inline constexpr std::u32string_view SENTENCE_BOUNDARY = U"(?<=[.!?。！？؟।])(?=\\s+\\S)";

// Always at least one segment ("s0" with the empty text for an empty
// dictation). Every segment but the first begins with the white space after
// the previous one's closing mark.
std::vector<Segment> _segments(std::u32string_view original);

// The positions right after the day's point of every clearly German date
// ("am 3. Mai", or a date that opens its line), which are no sentence ends.
std::set<std::size_t> _date_boundary_positions(std::u32string_view original);

}  // namespace quorvel::ki_dictation_corrector
