#include "overlays/zielrahmen/band.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen {
namespace {

using platform::sim::Desktop;

class ZielrahmenBand : public ::testing::Test {
 protected:
  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(ZielrahmenBand, FourRingsFromTheOuterEdgeInwardsWithoutAWindow) {
  auto& gui = *desk->gui();
  const int w = 200, h = 120;
  const Handle dc = gui.create_compatible_dc(0).value;
  const auto dib = gui.create_dib_section(dc, w, -h, 32, platform::BI_RGB).value;
  gui.select_object(dc, dib.bitmap);
  const auto vorher = gui.gdi_objects();
  zeichnen(dc, w, h, 16, "#1B4DFF");
  EXPECT_EQ(gui.gdi_objects(), vorher);  // every brush and region deleted again
  // Light seam outside, dark, two accent pixels, dark; then the hole.
  const std::uint32_t hell = 0xF2F4F8, dunkel = 0x05060A, akzent = 0x1B4DFF;
  const std::uint32_t quer[] = {hell, dunkel, akzent, akzent, dunkel, 0};
  const int mitte = h / 2;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(dib.bits[mitte * w + i], quer[i]) << "left " << i;
    EXPECT_EQ(dib.bits[mitte * w + w - 1 - i], quer[i]) << "right " << i;  // right edge exclusive
    EXPECT_EQ(dib.bits[(h - 1 - i) * w + w / 2], quer[i]) << "bottom " << i;
  }
  // The rounded corner leaves the very corner pixel empty.
  EXPECT_EQ(dib.bits[0], 0u);
}

TEST_F(ZielrahmenBand, RingRegionIsTheRoundedFrameOnly) {
  const Handle r = intern::ring_region(intern::zeichen_prototypen(), 40, 30, 0, 2, 6);
  auto& gui = *desk->gui();
  const Handle dc = gui.create_compatible_dc(0).value;
  const auto dib = gui.create_dib_section(dc, 40, -30, 32, platform::BI_RGB).value;
  gui.select_object(dc, dib.bitmap);
  gui.fill_rgn(dc, r, gui.create_solid_brush(0x0000FF).value);
  struct Fall {
    int x, y;
    bool drin;
  };
  for (const Fall f : {Fall{20, 0, true}, Fall{20, 1, true}, Fall{20, 2, false}, Fall{39, 15, true},
                       Fall{37, 15, false}, Fall{20, 29, true}, Fall{0, 0, false}})
    EXPECT_EQ(dib.bits[f.y * 40 + f.x] != 0, f.drin) << f.x << "," << f.y;
}

}  // namespace
}  // namespace quorvel::zielrahmen
