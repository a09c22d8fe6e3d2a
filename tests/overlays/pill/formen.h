#pragma once

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>

#include <vector>

#include "recording_device.h"

// Reading the recorded shapes of the pill's painters.
namespace quorvel::ui::pill::testing {

inline void erwarte_rechteck(const QRectF& ist, const QRectF& soll) {
  EXPECT_NEAR(ist.x(), soll.x(), 1e-9);
  EXPECT_NEAR(ist.y(), soll.y(), 1e-9);
  EXPECT_NEAR(ist.width(), soll.width(), 1e-9);
  EXPECT_NEAR(ist.height(), soll.height(), 1e-9);
}

// The points of a path of straight segments, in drawing order.
inline std::vector<QPointF> punkte(const QPainterPath& pfad) {
  std::vector<QPointF> liste;
  for (int i = 0; i < pfad.elementCount(); ++i) liste.emplace_back(pfad.elementAt(i).x, pfad.elementAt(i).y);
  return liste;
}

// The box of an ellipse around `mitte`.
inline QRectF um(QPointF mitte, double rx, double ry) { return QRectF(mitte.x() - rx, mitte.y() - ry, 2 * rx, 2 * ry); }

inline const QRadialGradient& radial(const quorvel::testing::Shape& s) {
  return *static_cast<const QRadialGradient*>(s.brush.gradient());
}

}  // namespace quorvel::ui::pill::testing
