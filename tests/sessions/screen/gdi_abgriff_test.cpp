#include <gtest/gtest.h>

#include <QColor>

#include "core/os_fehler.h"
#include "platform/sim/gui.h"
#include "sessions/screen/vorschau_qt/gdi_abgriff.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"
#include "sim_desktop.h"

namespace quorvel::bildschirm_vorschau {
namespace {

using platform::sim::Picture;

// A desktop of 4 × 2 pixels left of the primary screen, each pixel its own
// colour (0x00RRGGBB words), and a grabber on the simulated GDI.
struct GdiTest : testing::SimDesktopTest {
  std::shared_ptr<platform::sim::SimGui> gui = desk.gui();
  std::unique_ptr<GdiAbgriff> g = std::make_unique<GdiAbgriff>(gui);
  std::size_t leer = 0;

  void SetUp() override {
    gui->set_desktop({-4, 0}, Picture{4, 2, {0x000001, 0x000002, 0x000003, 0x000004,  //
                                             0x000011, 0x000012, 0x000013, 0x000014}});
    leer = gui->gdi_objects();
  }
  std::vector<std::uint8_t> hole(Ziel ziel, std::vector<Rechteck> abdeck = {}, std::uint32_t farbe = 0) {
    return *std::get<RohBytes>(g->hole(Schirm{-4, 0, 4, 2}, ziel, abdeck, farbe));
  }
};

TEST_F(GdiTest, GrabIsTheStretchedDesktopTopRowFirst) {
  const auto voll = hole({4, 2});
  ASSERT_EQ(voll.size(), 4u * 2 * 4);
  EXPECT_EQ(voll[0], 0x01);  // blue, green, red of the top-left pixel
  EXPECT_EQ(voll[1], 0x00);
  EXPECT_EQ(voll[2], 0x00);
  EXPECT_EQ(voll[4 * 4], 0x11);  // second row
  // Reduced, surplus columns and rows are dropped, not blended.
  const auto klein = hole({2, 1});
  ASSERT_EQ(klein.size(), 2u * 4);
  EXPECT_EQ(klein[0], 0x01);
  EXPECT_EQ(klein[4], 0x03);
}

TEST_F(GdiTest, SteadyGrabsMakeNoObjectsAndCloseLeavesNone) {
  hole({4, 2}, {{0, 0, 1, 1}}, 0x0000FF);
  const std::size_t offen = gui->gdi_objects();
  EXPECT_EQ(offen - leer, 4u);  // desktop DC, memory DC, section, brush
  hole({4, 2}, {{0, 0, 1, 1}}, 0x0000FF);
  EXPECT_EQ(gui->gdi_objects(), offen);
  hole({2, 1}, {{0, 0, 1, 1}}, 0x00FF00);  // a new size and a new colour replace, never add
  EXPECT_EQ(gui->gdi_objects(), offen);
  g->schliesse();
  EXPECT_EQ(gui->gdi_objects(), leer);
  g->schliesse();
  EXPECT_EQ(hole({4, 2})[0], 0x01);  // opens again
  g.reset();
  EXPECT_EQ(gui->gdi_objects(), leer);
}

TEST_F(GdiTest, CoversPaintExactlyTheirPixelsLaterOverEarlier) {
  const auto b = hole({4, 2}, {{0, 0, 2, 1}, {1, 0, 3, 1}}, 0x00332211);
  const auto pixel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 4 + x) * 4;
    return std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8 | std::uint32_t(b[i + 2]) << 16;
  };
  EXPECT_EQ(pixel(0, 0), 0x112233u);  // COLORREF 0x00BBGGRR comes out as B, G, R
  EXPECT_EQ(pixel(2, 0), 0x112233u);
  EXPECT_EQ(pixel(3, 0), 0x000004u);
  EXPECT_EQ(pixel(0, 1), 0x000011u);
}

TEST_F(GdiTest, FailedStretchCarriesTheSystemCodeAndKeepsHandlesUntilClosed) {
  hole({4, 2});
  const std::size_t offen = gui->gdi_objects();
  gui->fail_stretch(platform::ERROR_INVALID_HANDLE);
  try {
    hole({4, 2});
    FAIL() << "grabbed";
  } catch (const core::OsFehler& e) {
    EXPECT_EQ(std::string(e.what()), "StretchBlt");
    EXPECT_EQ(e.code().value(), static_cast<int>(platform::ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(gui->gdi_objects(), offen);
  g->schliesse();
  EXPECT_EQ(gui->gdi_objects(), leer);
}

TEST(Farbref, RedLowBlueHighAlphaIgnored) {
  EXPECT_EQ(farbref(QColor(255, 0, 0)), 255u);
  EXPECT_EQ(farbref(QColor(0, 0, 255)), 16711680u);
  EXPECT_EQ(farbref(QColor(0x07, 0x08, 0x0D, 128)), farbref(QColor(0x07, 0x08, 0x0D)));
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
