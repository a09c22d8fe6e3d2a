#include "app/anlauf/splash.h"

#include <QApplication>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace quorvel::anlauf {
namespace {

// A display that shows the window answers with its expose at once; this
// only bounds the wait on one that never does.
constexpr int BIS_GEMALT_MS = 400;

}  // namespace

Splash::Splash(const std::filesystem::path& gif_pfad) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen) {
  setObjectName(QStringLiteral("quorvelStartSplash"));
  const QString pfad = QString::fromStdString(gif_pfad.string());
  // The picture's header gives the size; its first frame is decoded once
  // the window is on its way to the screen (erstes_bild).
  const QSize groesse = QImageReader(pfad).size();
  movie_ = std::make_unique<QMovie>(pfad);
  w_ = groesse.width() <= 0 ? 480 : groesse.width();
  h_ = groesse.height() <= 0 ? 420 : groesse.height();
  setFixedSize(w_, h_);
  connect(movie_.get(), &QMovie::frameChanged, this, [this] { update(); });
  if (auto* bildschirm = QGuiApplication::primaryScreen()) {
    QRect flaeche = bildschirm->availableGeometry();
    move(flaeche.center().x() - w_ / 2, flaeche.center().y() - h_ / 2);
  }
}

Splash::~Splash() = default;

void Splash::erstes_bild() {
  movie_->jumpToFrame(0);
  update();
}

void Splash::bewegen() { movie_->start(); }

void Splash::set_progress(double frac) {
  progress_ = std::clamp(frac, 0.0, 1.0);
  update();
}

void Splash::finish() {
  try {
    movie_->stop();
  } catch (...) {
  }
  close();
}

Splash::Balken Splash::balken(int w, int h, double progress) {
  int m = static_cast<int>(w * 0.2);
  int bw = w - 2 * m;
  int by = static_cast<int>(h * 0.92);
  return {m, bw, by, QRect(m - 2, by - 2, bw + 4, 10), QRect(m, by, static_cast<int>(bw * progress), 6),
          progress > 0};
}

void Splash::paintEvent(QPaintEvent*) {
  // A window without a surface yet has nothing to paint on.
  if (width() <= 0 || height() <= 0) return;
  QPainter maler(this);
  QPixmap bild = movie_->currentPixmap();
  if (!bild.isNull()) maler.drawPixmap(0, 0, bild);
  Balken b = balken(w_, h_, progress_);
  maler.setPen(Qt::NoPen);
  maler.setBrush(QColor(20, 24, 34));
  maler.drawRoundedRect(b.spur, 4, 4, Qt::AbsoluteSize);
  if (b.gefuellt) {
    maler.setBrush(QColor(27, 77, 255));
    maler.drawRoundedRect(b.fuellung, 3, 3, Qt::AbsoluteSize);
  }
  maler.end();
  // Painted for good once the picture was in it (or there is none).
  if (!bild.isNull() || !movie_->isValid()) gemalt_ = true;
}

Splash* start_splash(QApplication& app, const std::filesystem::path& gif_pfad) noexcept {
  try {
    std::error_code ec;
    if (!std::filesystem::exists(gif_pfad, ec)) return nullptr;
    auto splash = std::make_unique<Splash>(gif_pfad);
    splash->show();
    splash->raise();
    app.processEvents();
    splash->erstes_bild();
    QTimer frist;
    frist.setSingleShot(true);
    frist.start(BIS_GEMALT_MS);
    while (!splash->gemalt() && frist.isActive()) app.processEvents(QEventLoop::WaitForMoreEvents);
    // Only the first frame was decoded for the first paint; the animation
    // runs from here on.
    splash->bewegen();
    return splash.release();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::anlauf
