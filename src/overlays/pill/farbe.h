#pragma once

#include <QColor>

// The two colour routines every pill painter builds its inks with.
namespace quorvel::ui::pill {

// a moved the share t toward b (t is not clamped), channel by channel with
// the fraction dropped; opaque, whatever the alphas of a and b.
QColor _mix(const QColor& a, const QColor& b, double t);

// c's red, green and blue with the alpha a, its fraction dropped and held to
// 0..255; c's own alpha does not count. Fade factors multiply the nominal
// alpha before it reaches here.
QColor _al(const QColor& c, double a);

}  // namespace quorvel::ui::pill
