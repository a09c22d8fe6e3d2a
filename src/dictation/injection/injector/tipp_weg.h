#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How the typing level sends a text: a long dictation in acknowledged blocks,
// with line feeds (as Enter) and characters above U+FFFF leaving the block
// one by one; a short one, an astral one outside a stream, and whatever a
// block left open, character by character. Each step returns the part that
// did not arrive, so the next one continues exactly there.
namespace quorvel::injector {

// A dictation of at least this many characters may use blocks; within a
// stream the characters already in the window count.
inline constexpr std::int64_t _BLOCK_AB = 60;

// Characters that never travel inside a block.
bool _tastenweg_zeichen(char32_t c);
// What of the current streamed dictation is already in the window; 0
// outside a stream piece, whatever an earlier stream left counted.
std::int64_t _strom_bereits();
std::u32string _tippe_bloecke(std::u32string_view text);
// The choice between blocks and single characters once the pacing plan is
// set, with one log line for each route taken.
std::u32string _type_im_fluss(std::u32string_view text, bool astral, bool lang_genug, bool einzeln);

}  // namespace quorvel::injector
