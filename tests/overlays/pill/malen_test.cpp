#include <gtest/gtest.h>

#include <QPainter>

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/kapsel.h"
#include "pill_zugang.h"
#include "recording_device.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;

std::vector<Shape> frame(Pill& p) {
  RecordingDevice geraet(p.size());
  Zugang::male(p, &geraet);
  return geraet.shapes();
}

// The body of a card skin, where its drawer paints.
QRectF koerper(const skins::Skin& sk) { return QRectF(4, 4, sk.w - 8, sk.h - 8); }

// The shapes under the clip of the body `r`.
std::vector<Shape> geklippt(const std::vector<Shape>& log, const QRectF& r) {
  std::vector<Shape> drin;
  for (const Shape& s : log) {
    if (s.clipped && s.clip.boundingRect() == r) drin.push_back(s);
  }
  return drin;
}

// The preview line: the one text outside the body's clip.
const Shape* text_in(const std::vector<Shape>& log) {
  for (const Shape& s : log) {
    if (s.kind == Shape::Kind::Text && !s.clipped) return &s;
  }
  return nullptr;
}

void erwarte_gleich(const std::vector<Shape>& a, const std::vector<Shape>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].kind, b[i].kind) << i;
    EXPECT_EQ(a[i].bounds, b[i].bounds) << i;
    EXPECT_TRUE(a[i].antialiasing) << i;
  }
}

class Malen : public PillTest {
 protected:
  void SetUp() override {
    PillTest::SetUp();
    pill = std::make_unique<Pill>(umgebung.umgebung());
  }
  // A card skin of the given width that shows text (the HUD line's).
  void karte(int w, bool textless = false) {
    skins::Skin sk = skins::get_skin("kB");
    sk.w = w;
    if (textless) sk.extras["textless"] = true;
    Zugang::eigene_skin(*pill, sk);
    pill->set_state("listening");
  }
  std::unique_ptr<Pill> pill;
};

TEST_F(Malen, TheErrorCardReplacesTheWholeFrameInEverySkin) {
  for (const char* id : {"capsule", "kA", "uD"}) {
    SCOPED_TRACE(id);
    pill->set_skin(id);
    pill->set_state("transcribing");
    pill->set_progress(1, 3);
    pill->set_preview("etwas");
    Zugang::karte(*pill, true);
    RecordingDevice geraet(pill->size());
    QPainter p(&geraet);
    p.setRenderHint(QPainter::Antialiasing);
    Zugang::paint_fehler(*pill, p);
    p.end();
    ASSERT_FALSE(geraet.shapes().empty());
    erwarte_gleich(frame(*pill), geraet.shapes());
    pill->set_state("idle");
  }
}

TEST_F(Malen, CapsuleSkinsAreLeftToTheCapsulePainter) {
  pill->set_skin("eE");
  pill->set_state("listening");
  umgebung.zeit->vor(std::chrono::seconds(1));
  RecordingDevice geraet(pill->size());
  QPainter p(&geraet);
  p.setRenderHint(QPainter::Antialiasing);
  _paint_capsule(p, Zugang::sicht(*pill), pill->width());
  p.end();
  const std::vector<Shape> log = frame(*pill);
  erwarte_gleich(log, geraet.shapes());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Shape& s) { return s.bounds == QRectF(14, 16, 196, 48); }));
}

TEST_F(Malen, ACardFrameIsCardThenTheClippedDrawerThenTheBar) {
  pill->set_skin("mA");
  pill->set_state("transcribing");
  pill->set_progress(1, 4);
  pill->set_preview("wird nicht gezeigt");
  const std::vector<Shape> log = frame(*pill);
  const QRectF body = koerper(skins::get_skin("mA"));
  // Card shapes first, then exactly the drawer's bar under the body clip
  // (its ring needs an onset), then the progress bar below the body.
  std::size_t i = 0;
  while (i < log.size() && !log[i].clipped) ++i;
  ASSERT_GT(i, 0u);
  ASSERT_LT(i, log.size());
  EXPECT_EQ(log[i].clip.boundingRect(), body);
  QPainterPath rund;
  rund.addRoundedRect(body, 32.0 / 3, 32.0 / 3);
  EXPECT_EQ(log[i].clip, rund);
  EXPECT_EQ(geklippt(log, body).size(), 1u);
  ASSERT_LT(i + 1, log.size());
  for (std::size_t k = i + 1; k < log.size(); ++k) {
    EXPECT_GE(log[k].bounds.top(), body.bottom()) << k;
    EXPECT_EQ(log[k].mode, QPainter::CompositionMode_SourceOver) << k;
  }
  EXPECT_EQ(text_in(log), nullptr);
}

TEST_F(Malen, ThePreviewLineNeedsABody200WideAndATextSkin) {
  struct Fall {
    int w;
    bool textless;
    bool gezeigt;
  };
  for (const Fall f : {Fall{207, false, false}, Fall{208, false, true}, Fall{260, true, false}}) {
    SCOPED_TRACE(f.w);
    karte(f.w, f.textless);
    pill->set_preview("  hallo welt \n");
    const std::vector<Shape> log = frame(*pill);
    const Shape* text = text_in(log);
    ASSERT_EQ(text != nullptr, f.gezeigt);
    if (!text) continue;
    EXPECT_EQ(text->text, "hallo welt");
    EXPECT_EQ(text->font.family(), "Segoe UI Variable");
    EXPECT_EQ(text->font.pointSize(), 8);
    EXPECT_EQ(text->pen.color(), QColor(255, 255, 255, 170));
    // The drawer's additive line and its font are gone by now.
    EXPECT_EQ(text->mode, QPainter::CompositionMode_SourceOver);
    EXPECT_FALSE(text->clipped);
    EXPECT_DOUBLE_EQ(text->bounds.left(), 16);
  }
}

TEST_F(Malen, ALongPreviewLosesItsBeginning) {
  karte(210);
  std::string lang;
  for (int i = 0; i < 40; ++i) lang += "wort" + std::to_string(i) + " ";
  pill->set_preview(lang + "ende");
  const std::vector<Shape> log = frame(*pill);
  const Shape* text = text_in(log);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text.startsWith(QChar(0x2026)));
  EXPECT_TRUE(text->text.endsWith("wort39 ende"));
  EXPECT_LE(QFontMetrics(text->font).horizontalAdvance(text->text), 202 - 24);
}

TEST_F(Malen, AModeWithoutDrawerShowsTheBareCard) {
  skins::Skin sk = skins::get_skin("kA");
  sk.mode = "gibt es nicht";
  Zugang::eigene_skin(*pill, sk);
  pill->set_state("listening");
  const std::vector<Shape> log = frame(*pill);
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(geklippt(log, koerper(sk)).empty());
}

TEST_F(Malen, ADeviceWithoutAreaGetsNoFrame) {
  pill->set_skin("kA");
  pill->set_state("listening");
  for (QSize groesse : {QSize(0, 0), QSize(210, 0), QSize(0, 50)}) {
    RecordingDevice geraet(groesse);
    Zugang::male(*pill, &geraet);
    EXPECT_TRUE(geraet.shapes().empty());
  }
  Zugang::male(*pill, nullptr);
}

// Every catalogue skin through clock and paint pass: a drawer draws inside
// its body, and nothing reaches the painter as NaN, even from a level
// source that gives none.
TEST_F(Malen, EverySkinPaintsFiniteShapesFromAnUnusableLevel) {
  pill->set_level_provider([] { return std::nan(""); });
  for (const skins::Skin& sk : skins::SKINS()) {
    SCOPED_TRACE(sk.id);
    pill->set_skin(sk.id);
    pill->set_state("listening");
    Zugang::impulses(*pill).push_back(umgebung.zeit->jetzt());
    for (int i = 0; i < 3; ++i) Zugang::tick(*pill);
    const std::vector<Shape> log = frame(*pill);
    for (const Shape& s : log) {
      const QRectF b = s.bounds;
      EXPECT_TRUE(std::isfinite(b.x()) && std::isfinite(b.y()) && std::isfinite(b.width()) &&
                  std::isfinite(b.height()));
    }
    if (sk.mode != "capsule" && zeichner_fuer(sk.mode)) {
      EXPECT_FALSE(geklippt(log, koerper(sk)).empty());
    }
    pill->set_state("idle");
  }
}

}  // namespace
}  // namespace quorvel::ui::pill
