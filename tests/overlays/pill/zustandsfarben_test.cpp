#include "overlays/pill/zustandsfarben.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "malstand.h"
#include "overlays/pill/farbe.h"

namespace quorvel::ui::pill {
namespace {

using testing::Malstand;

TEST(PillFarbe, MixTruncatesEachChannelAndIsOpaque) {
  EXPECT_EQ(_mix(QColor(91, 140, 255, 10), QColor(34, 197, 94, 20), 0.7), QColor(51, 179, 142, 255));
  EXPECT_EQ(_mix(QColor(0, 0, 0), QColor(255, 255, 255), 0.35), QColor(89, 89, 89));
  // Shares beyond 0..1 and NaN never make an invalid colour.
  EXPECT_EQ(_mix(QColor(200, 10, 0), QColor(255, 0, 0), 3.0), QColor(255, 0, 0));
  EXPECT_TRUE(_mix(QColor(1, 2, 3), QColor(4, 5, 6), std::nan("")).isValid());
}

TEST(PillFarbe, AlTruncatesAndClampsTheAlphaAndIgnoresTheOwnOne) {
  const QColor c(10, 20, 30, 7);
  struct Fall {
    double a;
    int erwartet;
  };
  for (Fall f : {Fall{14.76, 14}, Fall{-0.5, 0}, Fall{-20.0, 0}, Fall{300.0, 255}, Fall{1e300, 255},
                 Fall{std::nan(""), 0}, Fall{std::numeric_limits<double>::infinity(), 255}}) {
    SCOPED_TRACE(f.a);
    EXPECT_EQ(_al(c, f.a), QColor(10, 20, 30, f.erwartet));
  }
}

TEST(PillZustandsfarben, StateColourAndShareFallBackForStatesWithoutARow) {
  Malstand m;
  struct Fall {
    const char* state;
    const char* farbe;
    double anteil;
  };
  for (Fall f : {Fall{"idle", "#64748b", 0.0}, Fall{"listening", "#64748b", 0.0}, Fall{"loading", "#f59e0b", 0.55},
                 Fall{"transcribing", "#38bdf8", 0.55}, Fall{"inserting", "#38bdf8", 0.55},
                 Fall{"done", "#22c55e", 0.7}, Fall{"fehler", "#ef4444", 0.7}, Fall{"unbekannt", "#64748b", 0.0}}) {
    SCOPED_TRACE(f.state);
    m.state = f.state;
    EXPECT_EQ(_zustand_pur(m.sicht()).name(), f.farbe);
    EXPECT_EQ(_zustand_anteil(m.sicht()), f.anteil);
  }
}

TEST(PillZustandsfarben, FaerbePullsTowardTheStateColourByItsShare) {
  Malstand m;
  m.state = "done";
  EXPECT_EQ(_faerbe(m.sicht(), "#5b8cff"), QColor(51, 179, 142, 255));
  m.state = "listening";
  EXPECT_EQ(_faerbe(m.sicht(), "#e2e8f0"), QColor("#e2e8f0"));
  // Without a share the colour comes back as it is, alpha included.
  EXPECT_EQ(_faerbe(m.sicht(), QColor(1, 2, 3, 40)), QColor(1, 2, 3, 40));
  m.state = "loading";
  EXPECT_EQ(_faerbe(m.sicht(), QColor(1, 2, 3, 40)).alpha(), 255);
}

TEST(PillZustandsfarben, MalskinIsTheSkinItselfWithoutShareAndATintedCopyWithOne) {
  Malstand m;
  m.state = "listening";
  EXPECT_EQ(&_malskin(m.sicht()), &m.skin);

  m.state = "done";
  const skins::Skin& sk = _malskin(m.sicht());
  EXPECT_NE(&sk, &m.skin);
  EXPECT_EQ(sk.c1, "#33b38e");  // #5b8cff 70 % toward #22c55e
  EXPECT_EQ(sk.c2, _faerbe(m.sicht(), m.skin.c2).name().toStdString());
  EXPECT_EQ(sk.core, _faerbe(m.sicht(), m.skin.core).name().toStdString());
  EXPECT_EQ(sk.id, m.skin.id);
  EXPECT_EQ(sk.mode, m.skin.mode);
  EXPECT_EQ(sk.w, m.skin.w);
  EXPECT_EQ(sk.extras, m.skin.extras);

  const Drawerfarben f = _colors(m.sicht());
  EXPECT_EQ(f.c1, QColor(sk.c1.c_str()));
  EXPECT_EQ(f.c2, QColor(sk.c2.c_str()));
  EXPECT_EQ(f.cc, QColor(sk.core.c_str()));
}

TEST(PillZustandsfarben, MalskinIsBuiltOncePerSkinAndState) {
  Malstand m;
  m.state = "transcribing";
  const std::string erste = _malskin(m.sicht()).c1;
  // A colour changed behind the cache's back does not show: the frame reads
  // the stored copy.
  m.skin.c1 = "#000000";
  EXPECT_EQ(_malskin(m.sicht()).c1, erste);

  m.state = "loading";
  EXPECT_EQ(_malskin(m.sicht()).c1, _faerbe(m.sicht(), "#000000").name().toStdString());

  // A change of skin empties the scratch map, and the new colours show.
  m.extra.clear();
  m.state = "transcribing";
  EXPECT_EQ(_malskin(m.sicht()).c1, _faerbe(m.sicht(), "#000000").name().toStdString());
  EXPECT_TRUE(m.extra.contains("malskin"));
}

TEST(PillZustandsfarben, DisplayLevelTakesTheCapsuleLevelOnceItMoved) {
  Malstand m;
  m.env = 0.4;
  m.cap_level = 0.001;
  EXPECT_EQ(_display_level(m.sicht()), 0.4);
  m.cap_level = 0.0011;
  EXPECT_EQ(_display_level(m.sicht()), 0.0011);
}

}  // namespace
}  // namespace quorvel::ui::pill
