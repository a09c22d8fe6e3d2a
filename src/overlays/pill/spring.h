#pragma once

// The small damped spring with which the pill smooths values over frames
// (level bands, the drawers' radii and swings). It knows no time of its own:
// each step advances it by the dt it is handed, with no sub-steps and no
// limit, so one step per painted frame.
namespace quorvel::ui::pill {

struct Spring {
  double x = 0.0;  // position: the smoothed value
  double v = 0.0;  // velocity per second

  // Semi-implicit Euler toward `target`, natural frequency `f` in hertz and
  // damping ratio `z` (underdamped by default); returns the new x.
  double step(double target, double dt, double f = 4.2, double z = 0.45);
};

}  // namespace quorvel::ui::pill
