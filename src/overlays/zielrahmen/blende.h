#pragma once

#include <string>
#include <string_view>

#include "overlays/zielrahmen/konstanten.h"

// The frame's motion as pure functions of time: a flash's timeline and its
// opacity over it, the breathing curve and the breathing accent colour.
namespace quorvel::zielrahmen {

// A flash's timeline in milliseconds; gesamt = ein + halt + aus.
struct Flanken {
  int ein, halt, aus, gesamt;
  bool operator==(const Flanken&) const = default;
};

// Fade in, hold and fade out for a wish of `dauer_ms`; short wishes shorten
// both edges in proportion, none below MIN_FLANKE_MS, the hold never below
// MIN_HALT_MS. Reduced motion has no edges.
Flanken flanken(double dauer_ms = DAUER_MS, bool reduziert = false);
// Opacity 0..1 at `t_ms` into the timeline `f`.
double deckkraft(double t_ms, const Flanken& f);
// A raised cosine: 0 at the start and end of each period, 1 at its crest.
double atem_kurve(double t_ms, int periode_ms = ATEM_MS);
// The accent with its HSV value dipped by up to `amplitude` over a breath.
std::string atem_farbe(std::string_view akzent, double t_ms, int periode_ms = ATEM_MS,
                       double amplitude = ATEM_AMPLITUDE);

namespace intern {

// 1 - (1 - u)^3 with u clamped to 0..1: quick at first, landing flat.
double out_cubic(double u);

}  // namespace intern
}  // namespace quorvel::zielrahmen
