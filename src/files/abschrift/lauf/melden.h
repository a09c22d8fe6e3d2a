#pragma once

#include "files/konverter/fortschritt.h"

#include <optional>

// The progress protocol of a transcription run: one value over the whole
// run, the sentence of the current step, and the remaining time while the
// text is recognised.
namespace quorvel::abschrift::lauf {

using Melde = konverter::ausfuehrung::Fortschritt;
using konverter::texte::T;

// Decoding fills the bar up to this share, the plan of sections up to the
// next; the recognition fills the rest.
inline constexpr double ANTEIL_TON = 0.08;
inline constexpr double ANTEIL_PLAN = 0.12;

const T& PHASE_TON();
const T& PHASE_PLAN();
const T& PHASE_MODELL();
const T& PHASE_DIKTAT();
const T& PHASE_FERTIG();

// Reports to `melde`; a receiver that raises costs one log line and never
// the run. 0.0 counts as a value.
void melde_an(const Melde& melde, std::optional<double> wert, const T* phase = nullptr);

// The recognition's remaining seconds as the sentence the user reads; none,
// NaN and infinity give the sentence without a time.
T rest_text(std::optional<double> rest_s);

}  // namespace quorvel::abschrift::lauf
