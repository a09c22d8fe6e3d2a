#include <cmath>
#include <string>

#include "zeichnen.h"

namespace quorvel::ui::pill {
namespace {

using testing::Shape;
using AlleZeichner = testing::Zeichnen;

bool endlich(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Every drawer of the catalogue, with an onset and a live level, on bodies
// with no area or a negative one (a window narrower than its margins): no
// division by zero reaches the painter.
TEST_F(AlleZeichner, EveryDrawerKeepsItsShapesFiniteOnAnEmptyBody) {
  for (const skins::Skin& sk : skins::SKINS()) {
    const Zeichner z = zeichner_fuer(sk.mode);
    // Every card skin has its drawer.
    EXPECT_EQ(z != nullptr, sk.mode != "capsule") << sk.id;
    if (!z) continue;
    for (const QRectF& r : {QRectF(4, 4, 0, 0), QRectF(4, 4, -3, -3), QRectF(4, 4, 1, 40)}) {
      SCOPED_TRACE(sk.id + " " + std::to_string(r.width()));
      m.skin = sk;
      m.env = 0.7;
      m.senv = 0.5;
      m.impulses = {m.jetzt()};
      m.extra.clear();
      m.sp1.clear();
      m.springs.clear();
      for (const Shape& s : male(z, r)) EXPECT_TRUE(endlich(s.bounds));
    }
  }
  EXPECT_EQ(zeichner_fuer("gibt es nicht"), nullptr);
}

}  // namespace
}  // namespace quorvel::ui::pill
