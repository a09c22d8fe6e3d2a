#pragma once

#include <cstddef>
#include <string_view>

#include "dictation/injection/injector/salat.h"

// Which tail of a stream's pending text waits for the next piece. Text in the
// window cannot be taken back, so a run of equal characters or a word
// repetition that may still grow into garbled output stays back until the
// next piece shows whether it does; the salad check then always sees its
// start. Only ever a tail waits, never a part from the middle.
namespace quorvel::injector {

inline constexpr std::int64_t RUECKHALT_LAUF = 2;

// `text` is the pending text (the tail held back before, then the new
// piece), `vorlauf` the last up to SALAT_SCHWANZ characters already put out
// and `lauf` the run carry at their end. Returns the index from which `text`
// waits; its length when nothing waits.
std::size_t rueckhalt_ab(std::u32string_view text, std::u32string_view vorlauf = {}, const Lauf& lauf = {});

// The index from which a still open run at the end of `text` waits.
std::size_t _lauf_rueckhalt(std::u32string_view text, const Lauf& lauf = {});
// The index from which a still open word repetition at the end of `text`
// waits.
std::size_t _wiederholung_rueckhalt(std::u32string_view text);

}  // namespace quorvel::injector
