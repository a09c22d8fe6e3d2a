#include <gtest/gtest.h>

#include "platform/x11/x11_bildschirm.h"
#include "sessions/screen/bild_aufnahme_daza/zeiger.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

FormHolen einfarbig_32(int* aufrufe) {
  return [aufrufe](std::vector<std::uint8_t>& puffer, ZeigerFormDaten& info) {
    ++*aufrufe;
    info = {ZEIGER_EINFARBIG, 32, 64, 4, {}};
    puffer.assign(puffer.size(), 0xAB);
    return 0;
  };
}

TEST(ZeigerLesen, NewShapeThenMovesShareTheSameObject) {
  int aufrufe = 0;
  const Zeiger start;
  EXPECT_FALSE(start.sichtbar);
  EXPECT_FALSE(start.form);

  // A position before any shape: nothing to paint.
  const Zeiger ohne = zeiger_lesen(start, {1, true, 5, 6, 0}, einfarbig_32(&aufrufe));
  EXPECT_FALSE(ohne.form);
  EXPECT_EQ(aufrufe, 0);

  const Zeiger mit = zeiger_lesen(ohne, {2, true, 10, 20, 256}, einfarbig_32(&aufrufe));
  ASSERT_TRUE(mit.form);
  EXPECT_EQ(mit.form->breite, 32);
  EXPECT_EQ(mit.form->hoehe, 64);
  EXPECT_EQ(mit.form->schritt, 4);
  EXPECT_EQ(mit.form->roh.size(), 256u);

  const Zeiger bewegt = zeiger_lesen(mit, {3, false, -4, 30, 0}, einfarbig_32(&aufrufe));
  EXPECT_EQ(bewegt.form, mit.form);  // the same object
  EXPECT_FALSE(bewegt.sichtbar);
  EXPECT_EQ(bewegt.x, -4);
  EXPECT_EQ(aufrufe, 1);

  // No pointer update in the report: untouched whatever the members say.
  const Zeiger still = zeiger_lesen(bewegt, {0, true, 99, 99, 512}, einfarbig_32(&aufrufe));
  EXPECT_EQ(still.x, -4);
  EXPECT_FALSE(still.sichtbar);
  EXPECT_EQ(aufrufe, 1);
}

TEST(ZeigerLesen, FailedOrOverrunShapeCallKeepsTheShapeButFollowsThePosition) {
  int aufrufe = 0;
  const Zeiger mit = zeiger_lesen({}, {1, true, 1, 1, 64}, einfarbig_32(&aufrufe));
  const FormHolen scheitert = [](std::vector<std::uint8_t>&, ZeigerFormDaten&) {
    return static_cast<std::int32_t>(0x887A0026u);
  };
  const FormHolen wirft = [](std::vector<std::uint8_t>&, ZeigerFormDaten&) -> std::int32_t {
    throw std::runtime_error("x");
  };
  const FormHolen ueberlauf = [](std::vector<std::uint8_t>& puffer, ZeigerFormDaten&) {
    puffer.resize(puffer.size() * 2);
    return 0;
  };
  for (const auto& holen : {scheitert, wirft, ueberlauf}) {
    const Zeiger z = zeiger_lesen(mit, {2, true, 7, 8, 64}, holen);
    EXPECT_EQ(z.form, mit.form);
    EXPECT_EQ(z.x, 7);
    EXPECT_EQ(z.y, 8);
  }
}

TEST(X11Zeiger, SerialIsTheShapesIdentityAndThePositionIsMonitorRelative) {
  platform::x11::ZeigerBild bild;
  bild.x = 700;
  bild.y = 300;
  bild.hot_x = 2;
  bild.hot_y = 3;
  bild.breite = 2;
  bild.hoehe = 1;
  bild.serial = 17;
  bild.bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  X11Zeiger zeiger;
  const Zeiger a = zeiger.aus(bild, 640, 0);
  EXPECT_EQ(a.x, 58);
  EXPECT_EQ(a.y, 297);
  ASSERT_TRUE(a.form);
  EXPECT_EQ(a.form->typ, ZEIGER_FARBE);
  EXPECT_EQ(a.form->schritt, 8);
  bild.x = 710;
  const Zeiger b = zeiger.aus(bild, 640, 0);
  EXPECT_EQ(b.form, a.form);
  bild.serial = 18;
  bild.bgra[0] = 9;
  const Zeiger c = zeiger.aus(bild, 640, 0);
  EXPECT_NE(c.form, a.form);
  EXPECT_EQ(c.form->roh[0], 9);
  EXPECT_EQ(a.form->roh[0], 1);  // an earlier shape never changes
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
