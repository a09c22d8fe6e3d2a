#pragma once

#include "dictation/guards/speech_guard/tonprobe.h"

#include <optional>
#include <string>
#include <string_view>

// The voiced-time balance: text is allowed only as far as the seconds that
// really held sound can carry it. Cuts fall at sentence boundaries only.
namespace quorvel::speech_guard {

inline constexpr double ZEICHEN_JE_STIMMHAFTER_SEKUNDE = 100.0;
inline constexpr double LANGSAMSTE_ZEICHEN_JE_STIMMHAFTER_SEKUNDE = 4.0;
inline constexpr double LANGSAMSTE_ZEICHEN_CJK = 1.0;

bool ist_cjk(char32_t zeichen);
// Characters per voiced second of the slowest speaker for the text's script.
double langsamstes_tempo(std::u32string_view text);
bool _passt_in_die_zeit(std::u32string_view text, double stimmhaft_s, double grenze);
bool _passt_in_die_stimmzeit(std::u32string_view text, double stimmhaft_s);
// The text, its beginning up to a sentence boundary, or the empty string.
std::u32string streiche_ueberhang(std::u32string_view text, const std::optional<Tonprobe>& probe);

}  // namespace quorvel::speech_guard
