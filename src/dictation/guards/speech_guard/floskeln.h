#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text side of the ghost-text guard: the comparison form of a text, the
// sentence splitter, the phrase tables of the recognisers' training material,
// noise markers and emoticons. None of it looks at audio.
namespace quorvel::speech_guard {

// Lower case, umlauts and ß written out, "'s" joined, punctuation as blanks,
// single blanks, trimmed.
std::u32string _normalize(std::u32string_view text);

// Sentence segments (each with its end marks, closing quotes and the white
// space after them) whose concatenation is exactly `text`.
std::vector<std::u32string> _segments(std::u32string_view text);

// The part of a language code before the first "-", lower-cased; "" for none.
std::u32string kurzcode(const std::optional<std::string>& language);

// The whole text is a known ghost phrase of its language or of every language.
bool is_hallucination(std::u32string_view text, const std::optional<std::string>& language);
bool is_hallucination(std::string_view utf8, const std::optional<std::string>& language);

// Only noise markers («*Klopfen*», «[Musik]», «♪») and punctuation.
bool ist_geraeuschmarke(std::u32string_view text);
bool ist_geraeuschmarke(std::string_view utf8);

// The text without free-standing emoticons; logs the size when it changed.
std::u32string streiche_emoticons(std::u32string_view text);

bool _ist_schwache_floskel(std::u32string_view norm, std::u32string_view lang);
bool _is_trailing_ghost(std::u32string_view norm, std::u32string_view lang);

// The language keys of the full-match table, for callers that try each when
// the language is unknown.
std::vector<std::string> hallucination_sprachen();

}  // namespace quorvel::speech_guard
