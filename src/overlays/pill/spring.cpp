#include "overlays/pill/spring.h"

#include "overlays/pill/konstanten.h"

namespace quorvel::ui::pill {

double Spring::step(double target, double dt, double f, double z) {
  double w = TAU * f;
  v += (w * w * (target - x) - 2 * z * w * v) * dt;
  x += v * dt;
  return x;
}

}  // namespace quorvel::ui::pill
