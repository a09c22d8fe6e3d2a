#include "overlays/zielrahmen/glow_rand.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "overlays/zielrahmen/konstanten.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen::intern {
namespace {

using platform::sim::Desktop;

const Rgb BLAU{0.1, 0.3, 1.0};
const Rechteck GROSS{36, 36, 400, 300};  // in an overlay of 472 × 372

class ZielrahmenGlowRand : public ::testing::Test {
 protected:
  void SetUp() override {
    desk->gui()->register_class(u"Stueck", 1, 0);
    for (Hwnd& f : fenster) f = desk->gui()->create_window_ex(EX_STIL, u"Stueck", u"", 0, 0, 0, 1, 1, 0, 1).value;
  }
  int updates() const {
    int n = 0;
    for (Hwnd f : fenster) n += desk->gui()->layered_updates(f);
    return n;
  }

  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  std::array<Hwnd, 8> fenster{};
};

TEST_F(ZielrahmenGlowRand, PiecesTogetherShowTheWholeGlowPicture) {
  GlowRand rand;
  rand.neu(472, 372, GROSS, 8);
  ASSERT_EQ(rand.teile.size(), 8u);
  for (std::size_t nr = 0; nr < 8; ++nr)
    EXPECT_EQ(dynamic_cast<GeradeBild*>(rand.teile[nr].get()) != nullptr, nr >= 4) << nr;
  rand.malen(0.6, BLAU);
  ASSERT_TRUE(rand.zeigen(user32(), fenster, 1000, 500, 255));

  GlowBild ganz;
  ganz.neu(472, 372, GROSS, 8);
  ganz.malen(0.6, BLAU);
  const Hwnd ganz_fenster = desk->gui()->create_window_ex(EX_STIL, u"Stueck", u"", 0, 0, 0, 1, 1, 0, 1).value;
  ganz.zeigen(user32(), ganz_fenster, 1000, 500, 255);
  const auto soll = desk->gui()->picture_of(ganz_fenster);
  int abweichend = 0;
  for (std::size_t nr = 0; nr < 8; ++nr) {
    const Rechteck& f = rand.flaechen[nr];
    const auto stueck = desk->gui()->picture_of(fenster[nr]);
    ASSERT_EQ(stueck.width, f.w);
    EXPECT_EQ(desk->gui()->get_window_rect(fenster[nr]).value.left, 1000 + f.x);
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x)
        abweichend += stueck.pixels[y * f.w + x] != soll.pixels[(f.y + y) * 472 + f.x + x];
  }
  EXPECT_EQ(abweichend, 0);
}

TEST_F(ZielrahmenGlowRand, LayoutChangesKeepWhatStillFits) {
  GlowRand rand;
  rand.neu(472, 372, GROSS, 8);
  const auto ecke0 = rand.teile[0];
  const auto oben = rand.teile[4];
  const Handle oben_puffer = oben->bitmap();
  // The same geometry again, and a wider target: no corner is rebuilt
  // except those whose corner point moved, the top edge keeps its buffer.
  rand.malen(0.5, BLAU);
  const auto key1 = static_cast<RandBild&>(*rand.teile[1]).ecke_key;
  rand.neu(472, 372, GROSS, 8);
  EXPECT_EQ(rand.teile[0], ecke0);
  EXPECT_EQ(static_cast<RandBild&>(*rand.teile[1]).ecke_key, key1);
  rand.neu(492, 372, {36, 36, 420, 300}, 8);
  EXPECT_EQ(rand.teile[4], oben);
  EXPECT_EQ(oben->bitmap(), oben_puffer);
  // Down to one piece: picture 0 is kept but rebuilt, the rest released.
  const auto gdi_vorher = desk->gui()->gdi_objects();
  rand.neu(120, 120, {36, 36, 48, 48}, 8);
  ASSERT_EQ(rand.teile.size(), 1u);
  EXPECT_EQ(rand.teile[0], ecke0);
  EXPECT_EQ(ecke0->w, 120);
  EXPECT_EQ(oben->bitmap(), 0u);
  EXPECT_LT(desk->gui()->gdi_objects(), gdi_vorher);
  rand.malen(0.5, BLAU);
  ASSERT_TRUE(rand.zeigen(user32(), fenster, 0, 0, 255));
  EXPECT_EQ(desk->gui()->layered_updates(fenster[0]), 1);
  EXPECT_EQ(desk->gui()->layered_updates(fenster[1]), 0);
}

TEST_F(ZielrahmenGlowRand, PiecesOfNoSizeAreSkippedButCountedForTheBatch) {
  GlowRand rand;
  // The target runs past the overlay's right border: the right pieces are empty.
  rand.neu(400, 372, {36, 36, 500, 300}, 8);
  ASSERT_EQ(rand.teile.size(), 8u);
  EXPECT_EQ(rand.teile[1], nullptr);
  EXPECT_EQ(rand.teile[7], nullptr);
  rand.malen(0.5, BLAU);
  EXPECT_TRUE(rand.zeigen(user32(), fenster, 0, 0, 255));
  EXPECT_EQ(desk->gui()->layered_updates(fenster[1]), 0);
  rand.verschieben(user32(), fenster, 10, 10);
  EXPECT_EQ(desk->gui()->layered_updates(fenster[1]), 0);
}

TEST_F(ZielrahmenGlowRand, MoveIsOneBatchWithoutPictureWork) {
  GlowRand rand;
  rand.neu(472, 372, GROSS, 8);
  rand.malen(0.5, BLAU);
  rand.zeigen(user32(), fenster, 0, 0, 255);
  const int vorher = updates();
  desk->user_activates(desk->add_window({}));
  const Hwnd vorn = desk->foreground();
  rand.verschieben(user32(), fenster, 300, 200);
  EXPECT_EQ(updates(), vorher);
  EXPECT_EQ(desk->gui()->batches_applied(), 1);
  EXPECT_EQ(desk->foreground(), vorn);
  for (std::size_t nr = 0; nr < 8; ++nr) {
    const RECT r = desk->gui()->get_window_rect(fenster[nr]).value;
    EXPECT_EQ(r.left, 300 + rand.flaechen[nr].x);
    EXPECT_EQ(r.right - r.left, rand.flaechen[nr].w);  // size untouched
  }

  const auto fehler = [&](auto stoeren) {
    stoeren();
    try {
      rand.verschieben(user32(), fenster, 1, 1);
    } catch (const std::runtime_error& e) {
      desk->gui()->fail_defer(std::nullopt);
      return std::string(e.what());
    }
    return std::string("no error");
  };
  using platform::sim::DeferStep;
  EXPECT_EQ(fehler([&] { desk->gui()->fail_defer(DeferStep::begin); }).rfind("Randbewegung konnte nicht vorbereitet werden", 0), 0u);
  EXPECT_EQ(fehler([&] { desk->gui()->fail_defer(DeferStep::end); }).rfind("Randbewegung wurde nicht übernommen", 0), 0u);
  desk->gui()->destroy_window(fenster[3]);
  EXPECT_EQ(fehler([] {}).rfind("Randbewegung fehlgeschlagen", 0), 0u);
  EXPECT_EQ(desk->gui()->get_window_rect(fenster[0]).value.left, 300);  // nobody moved
  // One piece's window refused: the others are still shown.
  const int davor = updates();
  EXPECT_FALSE(rand.zeigen(user32(), fenster, 0, 0, 255));
  EXPECT_EQ(updates(), davor + 7);
}

TEST_F(ZielrahmenGlowRand, FailedRebuildReleasesAndLeavesOnlyRelease) {
  const auto leer = desk->gui()->gdi_objects();
  {
    GlowRand rand;
    rand.neu(120, 120, {36, 36, 48, 48}, 8);
    desk->gui()->fail_dib_at(3);
    EXPECT_THROW(rand.neu(472, 372, GROSS, 8), std::runtime_error);
    EXPECT_EQ(rand.teile.size(), 1u);
    EXPECT_EQ(rand.teile[0]->bitmap(), 0u);  // taken over, then released
    rand.frei();
    rand.frei();
    EXPECT_TRUE(rand.teile.empty());
    rand.verschieben(user32(), fenster, 0, 0);  // nothing to move
  }
  EXPECT_EQ(desk->gui()->gdi_objects(), leer);
}

}  // namespace
}  // namespace quorvel::zielrahmen::intern
