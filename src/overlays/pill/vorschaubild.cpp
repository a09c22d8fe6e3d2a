#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/malsicht.h"
#include "overlays/pill/pill.h"
#include "core/qt/tokens.h"

namespace quorvel::ui::pill {
namespace {

constexpr int AUFWAERM_SCHRITTE = 10;
constexpr double SCHRITT_S = 1.0 / 36.0;
constexpr double PHASE_JE_SCHRITT = 0.15;

}  // namespace

QPixmap Pill::make_thumbnail(const std::string& skin_id, int target_w, int target_h, const std::string& bg_mode,
                             const std::optional<skins::Tripel>& colors, Umgebung umgebung) {
  // Never shown; nothing queued or scheduled refers to it, so it can go as
  // soon as the picture is taken.
  const auto pill = std::make_unique<Pill>(std::move(umgebung));
  pill->set_skin(skin_id, colors);
  pill->set_bg_mode(bg_mode);
  pill->_vorschau_moment();
  if (!pill->_vorschau_aufwaermen()) return QPixmap();
  return pill->_vorschau_bild(target_w, target_h);
}

// Written straight into the members rather than through set_state, so the
// pill stays hidden and its clock never runs.
void Pill::_vorschau_moment() {
  const double jetzt = umgebung_.zeit->jetzt();
  _state = "listening";
  _env = 0.65;
  _penv = 0.8;
  _senv = 0.6;
  _cap_level = 0.62;
  _phase = 2.0;
  _sweep = 0.55;
  _impulses = {jetzt - 0.2, jetzt - 0.7};
}

// A few frames of the skin drawing alone, so springs and particles look as
// they would a moment into a dictation.
bool Pill::_vorschau_aufwaermen() {
  const Zeichner zeichner = zeichner_fuer(_skin.mode);
  const QRectF r(4, 4, _skin.w - 8, _skin.h - 8);
  const QColor c1 = tokens::farbe(_skin.c1);
  const QColor c2 = tokens::farbe(_skin.c2);
  const QColor cc = tokens::farbe(_skin.core);
  for (int schritt = 0; schritt < AUFWAERM_SCHRITTE; ++schritt) {
    _dt = SCHRITT_S;
    QImage kladde(_skin.w, _skin.h, QImage::Format_ARGB32);
    if (kladde.isNull()) return false;
    kladde.fill(0);
    {
      QPainter p(&kladde);
      p.setRenderHint(QPainter::Antialiasing, true);
      // A drawing that fails in one frame only loses that frame: the picture
      // still comes from the final render.
      try {
        if (zeichner) zeichner(p, _malsicht(), r, c1, c2, cc);
      } catch (...) {
      }
    }
    _phase += PHASE_JE_SCHRITT;
    // Plainer than the live clock's step: no gravity, no drag, no cap.
    std::erase_if(_parts, [](Partikel& t) {
      t.x += t.vx / 36;
      t.y += t.vy / 36;
      t.l -= 1.4 / 36;
      return !(t.l > 0);
    });
  }
  return true;
}

QPixmap Pill::_vorschau_bild(int target_w, int target_h) {
  const int w = _skin.w;
  const int h = _skin.h;
  const double s = std::max(1.0, std::min(static_cast<double>(target_w) / std::max(1, w),
                                          static_cast<double>(target_h) / std::max(1, h)));
  const int breite = std::max(1, static_cast<int>(std::nearbyint(w * s)));
  const int hoehe = std::max(1, static_cast<int>(std::nearbyint(h * s)));
  QImage bild(breite, hoehe, QImage::Format_ARGB32);
  if (bild.isNull()) return QPixmap();
  bild.fill(0);
  // The progress strip under the design lies outside the picture.
  if (s > 1.0) {
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(s, s);
    render(&p, QPoint(0, 0));
  } else {
    render(&bild, QPoint(0, 0));
  }
  const QPixmap pm = QPixmap::fromImage(bild);
  if (pm.width() <= target_w && pm.height() <= target_h) return pm;
  return pm.scaled(target_w, target_h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace quorvel::ui::pill
