#pragma once

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <string>
#include <vector>

#include "../formen.h"
#include "../malstand.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/zustandsfarben.h"
#include "recording_device.h"
#include "widgets_app.h"

// One drawer call as the paint pass makes it, on the recording device, with
// the members the test set; springs are frozen by a step of 0 s, so a band
// or radius holds the value the test gives it.
namespace quorvel::ui::pill::testing {

using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;

class Zeichnen : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::widgets_app(); }

  void skin(const std::string& id) { m.skin = skins::get_skin(id); }
  QRectF koerper() const { return QRectF(4, 4, m.skin.w - 8, m.skin.h - 8); }

  // Holds every band of a row of n at `wert`.
  void baender(int n, double wert) {
    m.dt = 0.0;
    m.springs[n] = std::vector<Spring>(static_cast<std::size_t>(n), Spring{wert, 0.0});
  }

  const std::vector<Shape>& male(Zeichner z) { return male(z, koerper()); }
  const std::vector<Shape>& male(Zeichner z, const QRectF& r) {
    geraet.clear();
    QPainter p(&geraet);
    p.setRenderHint(QPainter::Antialiasing);
    const Drawerfarben f = _colors(m.sicht());
    z(p, m.sicht(), r, f.c1, f.c2, f.cc);
    p.end();
    return geraet.shapes();
  }

  Malstand m;
  RecordingDevice geraet{QSize(300, 130)};
};

}  // namespace quorvel::ui::pill::testing
