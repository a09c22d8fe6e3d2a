#include "overlays/pill/fehlerkarte.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "overlays/pill/konstanten.h"
#include "overlays/pill/pill.h"
#include "overlays/pill/schriften.h"

namespace quorvel::ui::pill {
namespace {

constexpr double AUSSENRAND = 6.0;
constexpr double KOERPER_MIN = 10.0;
constexpr double X_GROESSE = 16.0;
// So high that no sentence of a card reaches the bottom of the wrapping box.
constexpr int UMBRUCH_HOEHE = 100000;

// Python's round: halves to the even neighbour.
int gerundet(double x) { return static_cast<int>(std::nearbyint(x)); }

}  // namespace

std::pair<QFont, QFont> _fehler_schriften() {
  schriften_einrichten();
  QFont text(QStringLiteral("Segoe UI Variable"), 9);
  text.setPointSizeF(9.5);
  text.setWeight(QFont::Medium);
  QFont code(QStringLiteral("Segoe UI Variable"), 8);
  code.setWeight(QFont::DemiBold);
  return {text, code};
}

// A sentence of one word wider than the widest text box stays one line high
// but counts as wrapped: the body takes the full width and the painting
// clips the word at the text box.
FehlerLayout _fehler_layout(const std::string& text, const std::string& code) {
  FehlerLayout lay;
  std::tie(lay.font_t, lay.font_c) = _fehler_schriften();
  const QFontMetrics fm_t(lay.font_t);
  const QFontMetrics fm_c(lay.font_c);
  const QString satz = QString::fromStdString(text);
  lay.links = FEHLER_RAND_L + FEHLER_ZEICHEN + FEHLER_LUECKE;
  if (!code.empty()) {
    lay.marke_b = fm_c.horizontalAdvance(QString::fromStdString(code)) + 2 * FEHLER_MARKE_PAD;
    lay.marke_h = fm_c.height() + 4;
  }
  const double rechts = (code.empty() ? 0.0 : FEHLER_LUECKE + lay.marke_b) + FEHLER_X_PLATZ + FEHLER_RAND_R;
  const double r_breite_max = std::max(KOERPER_MIN, FEHLER_BREITE_MAX - 2 * AUSSENRAND);
  const double r_breite_min = std::max(KOERPER_MIN, FEHLER_BREITE_MIN - 2 * AUSSENRAND);
  const double frei_max = std::max(KOERPER_MIN, r_breite_max - lay.links - rechts);
  const double n = satz.isEmpty() ? 0.0 : fm_t.horizontalAdvance(satz);
  double text_hoehe = 0.0;
  if (n <= frei_max) {
    lay.frei = std::max(KOERPER_MIN, std::min(frei_max, n + 2));
    text_hoehe = fm_t.height();
    lay.zeilen = 1;
  } else {
    lay.frei = frei_max;
    text_hoehe = fm_t.boundingRect(QRect(0, 0, gerundet(frei_max), UMBRUCH_HOEHE), Qt::TextWordWrap, satz).height();
    lay.zeilen = std::max(2, gerundet(text_hoehe / std::max(1, fm_t.lineSpacing())));
  }
  lay.r_breite = std::min(r_breite_max, std::max(r_breite_min, lay.links + lay.frei + rechts));
  lay.frei = std::max(lay.frei, lay.r_breite - lay.links - rechts);
  lay.r_hoehe = std::max(FEHLER_HOEHE_MIN - 2 * AUSSENRAND,
                         2 * FEHLER_RAND_V + std::max({text_hoehe, FEHLER_ZEICHEN, lay.marke_h}));
  return lay;
}

std::pair<double, double> _fehler_inhalt_masse(const std::string& text, const std::string& code) {
  const FehlerLayout lay = _fehler_layout(text, code);
  return {lay.r_breite + 2 * AUSSENRAND, lay.r_hoehe + 2 * AUSSENRAND};
}

QRectF _fehler_koerper(QSize fenster) {
  return {AUSSENRAND, AUSSENRAND, std::max(KOERPER_MIN, fenster.width() - 2 * AUSSENRAND),
          std::max(KOERPER_MIN, fenster.height() - 2 * AUSSENRAND)};
}

// The X fills the right 16 px of its space at the card body's right end,
// centred on the body's height.
QRectF Pill::_fehler_x_rect() const {
  const QRectF r = _fehler_koerper(size());
  return {r.right() - FEHLER_RAND_R - X_GROESSE, r.center().y() - X_GROESSE / 2, X_GROESSE, X_GROESSE};
}

}  // namespace quorvel::ui::pill
