#include "sessions/screen/vorschau_qt/vorschau_element.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/logging.h"
#include "sessions/screen/vorschau_qt/eigene_fenster.h"
#include "watch/qt/sichtbarkeit.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::bildschirm_vorschau {

// Where the thread's reports go: the element while it lives. Its destructor
// closes the box under the same lock a report is sent under, so no report
// reaches an element on its way out; a closed box raises ElementWeg.
class Briefkasten {
 public:
  explicit Briefkasten(BildschirmVorschauDaza* element) : element_(element) {}
  template <class F>
  void sende(F&& f) {
    std::lock_guard lock(sperre_);
    if (!element_) throw ElementWeg();
    f(*element_);
  }
  void schliesse() {
    std::lock_guard lock(sperre_);
    element_ = nullptr;
  }

 private:
  std::mutex sperre_;
  BildschirmVorschauDaza* element_;
};

namespace {

logging::Channel& log() { return logging::get("ui_qml.bildschirm_vorschau"); }

class FadenHuelle final : public FadenSchnitt {
 public:
  explicit FadenHuelle(std::shared_ptr<VorschauFaden> faden) : faden_(std::move(faden)) {}
  void setze(std::optional<bool> aktiv, std::optional<SchirmWahl> wahl, std::optional<double> rate,
             std::optional<Welt> welt, std::optional<std::uint32_t> farbe) override {
    faden_->setze(aktiv, std::move(wahl), rate, std::move(welt), farbe);
  }
  void beenden() override { faden_->beenden(); }
  void gui_kosten(double kosten_s) override { faden_->gui_kosten(kosten_s); }

 private:
  std::shared_ptr<VorschauFaden> faden_;
};

std::shared_ptr<FadenSchnitt> echter_faden(Rueckrufe r) {
  Umgebung u;
  u.auf_bild = std::move(r.auf_bild);
  u.auf_status = std::move(r.auf_status);
  u.auf_weg = std::move(r.auf_weg);
  return std::make_shared<FadenHuelle>(VorschauFaden::erzeuge(std::move(u)));
}

std::optional<FadenFabrik>& fabrik_ersatz() {
  static std::optional<FadenFabrik> f;
  return f;
}

std::optional<FensterQuelle>& quelle_ersatz() {
  static std::optional<FensterQuelle> q;
  return q;
}

bool registriert = false;

QVariant normal(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return QVariant(QString());
  return wert;
}

bool gleich(const QVariant& a, const QVariant& b) { return a.metaType() == b.metaType() && a == b; }

SchirmWahl als_wahl(const QVariant& wert) {
  switch (wert.metaType().id()) {
    case QMetaType::Bool:
      return wert.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return static_cast<long long>(wert.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return wert.toDouble();
    default:
      return wert.toString().toStdString();
  }
}

}  // namespace

void faden_fabrik_setzen(std::optional<FadenFabrik> fabrik) { fabrik_ersatz() = std::move(fabrik); }
void fenster_quelle_setzen(std::optional<FensterQuelle> quelle) { quelle_ersatz() = std::move(quelle); }

std::uint32_t farbref(const QColor& farbe) {
  const QColor rgb = farbe.toRgb();
  return static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
         (static_cast<std::uint32_t>(rgb.blue()) << 16);
}

void registriere() {
  if (registriert) return;
  if (qmlRegisterType<BildschirmVorschauDaza>(MODUL, 1, 0, "BildschirmVorschauDaza") < 0)
    throw std::runtime_error("BildschirmVorschauDaza nicht registrierbar");
  registriert = true;
}

BildschirmVorschauDaza::BildschirmVorschauDaza(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      wahl_(QString()),
      abdeck_(QStringLiteral("#07080D")),
      status_(QString::fromStdString(STATUS_KEIN_BILD)),
      grund_(QStringLiteral("pausiert")),
      kasten_(std::make_shared<Briefkasten>(this)) {
  setAntialiasing(true);
  setOpaquePainting(false);
  setRenderTarget(QQuickPaintedItem::Image);
  connect(this, &BildschirmVorschauDaza::bildKam, this, &BildschirmVorschauDaza::_bild_da);
  connect(this, &BildschirmVorschauDaza::statusKam, this, &BildschirmVorschauDaza::_status_da);
  connect(this, &BildschirmVorschauDaza::wegKam, this, &BildschirmVorschauDaza::bildschirmWeg);

  // The thread holds the box, never the element: a report after the
  // element's end raises ElementWeg there instead of touching freed memory.
  std::weak_ptr<Briefkasten> box = kasten_;
  const auto senden = [box](auto f) {
    const auto k = box.lock();
    if (!k) throw ElementWeg();
    k->sende(f);
  };
  Rueckrufe r{
      .auf_bild = [senden](const QImage& b) { senden([&](BildschirmVorschauDaza& e) { Q_EMIT e.bildKam(b); }); },
      .auf_status =
          [senden](const std::string& s, const std::string& g) {
            senden([&](BildschirmVorschauDaza& e) {
              Q_EMIT e.statusKam(QString::fromStdString(s), QString::fromStdString(g));
            });
          },
      .auf_weg = [senden]() { senden([](BildschirmVorschauDaza& e) { Q_EMIT e.wegKam(); }); }};
  const FadenFabrik fabrik = fabrik_ersatz() ? *fabrik_ersatz() : FadenFabrik(echter_faden);
  faden_ = fabrik(std::move(r));
  if (!faden_) throw std::runtime_error("kein Vorschau-Faden");
  faden_->setze(std::nullopt, als_wahl(wahl_), rate_, std::nullopt, farbref(abdeck_));

  takt_ = new QTimer(this);
  takt_->setInterval(PRUEF_MS);
  connect(takt_, &QTimer::timeout, this, &BildschirmVorschauDaza::_pruefen);
  connect(this, &QQuickItem::visibleChanged, this, &BildschirmVorschauDaza::_pruefen);
  connect(this, &QQuickItem::windowChanged, this, &BildschirmVorschauDaza::_fenster_gewechselt);
  // An item made with a parent in a window already missed that signal.
  if (QQuickWindow* w = window()) _fenster_gewechselt(w);
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [f = faden_] { f->beenden(); });
  }
}

BildschirmVorschauDaza::~BildschirmVorschauDaza() {
  // The Quick base still leaves its window after this body and says so;
  // no slot of ours may run on the half-gone element then.
  disconnect(this, nullptr, this, nullptr);
  if (QQuickWindow* w = fenster_beobachtet_.data()) disconnect(w, nullptr, this, nullptr);
  takt_->stop();
  kasten_->schliesse();
  faden_->beenden();
}

void BildschirmVorschauDaza::_set_wahl(const QVariant& wert) {
  const QVariant neu = normal(wert);
  if (gleich(neu, wahl_)) return;
  wahl_ = neu;
  faden_->setze(std::nullopt, als_wahl(wahl_), std::nullopt, std::nullopt, std::nullopt);
  Q_EMIT bildschirmChanged();
}

void BildschirmVorschauDaza::_set_aktiv(bool wert) {
  if (wert == aktiv_) return;
  aktiv_ = wert;
  Q_EMIT aktivChanged();
  _pruefen();
}

void BildschirmVorschauDaza::_set_rate(double wert) {
  const int neu = begrenze_rate(wert);
  if (neu == rate_) return;
  rate_ = neu;
  faden_->setze(std::nullopt, std::nullopt, rate_, std::nullopt, std::nullopt);
  Q_EMIT bilderProSekundeChanged();
}

void BildschirmVorschauDaza::_set_fuell(int wert) {
  if (wert == fuell_) return;
  fuell_ = wert;
  Q_EMIT fuellmodusChanged();
  update();
}

void BildschirmVorschauDaza::_set_radius(double wert) {
  // NaN is no radius either: square corners rather than a painter fed NaN.
  const double neu = std::isnan(wert) ? 0.0 : std::max(0.0, wert);
  if (neu == radius_) return;
  radius_ = neu;
  Q_EMIT radiusChanged();
  update();
}

void BildschirmVorschauDaza::_set_abdeck(const QColor& wert) {
  if (!wert.isValid() || wert == abdeck_) return;
  abdeck_ = wert;
  faden_->setze(std::nullopt, std::nullopt, std::nullopt, std::nullopt, farbref(abdeck_));
  Q_EMIT abdeckFarbeChanged();
}

void BildschirmVorschauDaza::_bild_da(const QImage& bild) {
  const bool vorher = bild_.has_value();
  if (bild.isNull()) {
    bild_.reset();
  } else {
    bild_ = bild;
  }
  if (bild_.has_value() != vorher) Q_EMIT hatBildChanged();
  update();
}

void BildschirmVorschauDaza::_status_da(const QString& status, const QString& grund) {
  if (status == status_ && grund == grund_) return;
  status_ = status;
  grund_ = grund;
  Q_EMIT statusChanged();
}

void BildschirmVorschauDaza::componentComplete() {
  QQuickPaintedItem::componentComplete();
  _pruefen();
}

bool BildschirmVorschauDaza::takt_laeuft() const { return takt_->isActive(); }

// ---- visibility --------------------------------------------------------

void BildschirmVorschauDaza::_pruefen() {
  bool sichtbar = aktiv_ && isVisible() && _fenster_sichtbar();
  if (sichtbar) sichtbar = !_verdeckt();
  std::vector<Rechteck> fenster;
  if (sichtbar) {
    try {
      fenster = quelle_ersatz() ? (*quelle_ersatz())() : eigene_fenster();
    } catch (const std::exception& e) {
      log().debug("Eigene Fenster nicht lesbar: {}", e.what());
      fenster.clear();
    }
  }
  faden_->setze(aktiv_, std::nullopt, std::nullopt, Welt{sichtbar, std::move(fenster)}, std::nullopt);
  const bool dran = aktiv_ && isVisible() && _fenster_sichtbar();
  if (dran && !takt_->isActive()) {
    takt_->start();
  } else if (!dran && takt_->isActive()) {
    takt_->stop();
  }
}

bool BildschirmVorschauDaza::_fenster_sichtbar() const {
  const QQuickWindow* w = fenster_beobachtet_.data();
  if (!w || !w->isVisible()) return false;
  const auto art = w->visibility();
  return art != QWindow::Minimized && art != QWindow::Hidden;
}

bool BildschirmVorschauDaza::_verdeckt() const {
  QQuickWindow* w = fenster_beobachtet_.data();
  if (!w) return false;
  try {
    // Offscreen windows have a handle no desktop knows: not testable.
    const QString plattform = QGuiApplication::platformName();
    if (plattform == QLatin1String("offscreen") || plattform == QLatin1String("minimal")) return false;
    const auto handle = static_cast<std::uintptr_t>(w->winId());
    if (handle == 0) return false;
    // A locked desktop is the thread's to tell ("gesperrt"), not a cover.
    if (sichtbarkeit::sitzung_gesperrt()) return false;
    const QRectF r = mapRectToScene(QRectF(0, 0, width(), height()));
    const double dpr = w->devicePixelRatio();
    return vorschau_verdeckt(handle, r.x(), r.y(), r.width(), r.height(), dpr == 0 ? 1.0 : dpr);
  } catch (const std::exception& e) {
    log().debug("Verdeckung nicht pruefbar: {}", e.what());
    return false;
  }
}

void BildschirmVorschauDaza::_fenster_gewechselt(QQuickWindow* fenster) {
  if (QQuickWindow* alt = fenster_beobachtet_.data()) {
    disconnect(alt, &QWindow::visibleChanged, this, &BildschirmVorschauDaza::_pruefen);
    disconnect(alt, &QWindow::visibilityChanged, this, &BildschirmVorschauDaza::_pruefen);
  }
  fenster_beobachtet_ = fenster;
  if (fenster) {
    connect(fenster, &QWindow::visibleChanged, this, &BildschirmVorschauDaza::_pruefen);
    connect(fenster, &QWindow::visibilityChanged, this, &BildschirmVorschauDaza::_pruefen);
  }
  _pruefen();
}

// ---- painting ----------------------------------------------------------

QRectF BildschirmVorschauDaza::bild_rechteck() const {
  const double w = width();
  const double h = height();
  if (!bild_ || bild_->width() <= 0 || bild_->height() <= 0 || w <= 0 || h <= 0) return {};
  if (fuell_ == FUELL_STRECKEN) return {0, 0, w, h};
  const double bw = bild_->width();
  const double bh = bild_->height();
  const double faktor = fuell_ == FUELL_EINPASSEN ? std::min(w / bw, h / bh) : std::max(w / bw, h / bh);
  const double dw = bw * faktor;
  const double dh = bh * faktor;
  return {(w - dw) / 2, (h - dh) / 2, dw, dh};
}

void BildschirmVorschauDaza::_male(QPainter& painter) {
  if (!bild_) return;
  const QRectF ziel = bild_rechteck();
  if (ziel.isEmpty()) return;
  const QRectF sicht = ziel.intersected(QRectF(0, 0, width(), height()));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath pfad;
  const double r = std::min({radius_, sicht.width() / 2, sicht.height() / 2});
  pfad.addRoundedRect(sicht, r, r, Qt::AbsoluteSize);
  painter.setClipPath(pfad);
  painter.drawImage(ziel, *bild_);
}

void BildschirmVorschauDaza::paint(QPainter* painter) {
  const double t0 = faden_cpu_s();
  // An exception must not unwind through the scene graph, which is not
  // written for it: the frame is skipped and the cost still counts.
  try {
    if (painter && zeichenflaeche::malbar(painter->device())) _male(*painter);
  } catch (const std::exception& e) {
    log().warning("Vorschau nicht gemalt: {}", e.what());
  }
  faden_->gui_kosten(std::max(0.0, faden_cpu_s() - t0));
}

}  // namespace quorvel::bildschirm_vorschau
