#include "app/anlauf/splash.h"

#include <QApplication>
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
  movie_ = std::make_unique<QMovie>(QString::fromStdString(gif_pfad.string()));
  movie_->jumpToFrame(0);
  QPixmap erstes = movie_->currentPixmap();
  w_ = erstes.width() == 0 ? 480 : erstes.width();
  h_ = erstes.height() == 0 ? 420 : erstes.height();
  setFixedSize(w_, h_);
  connect(movie_.get(), &QMovie::frameChanged, this, [this] { update(); });
  movie_->start();
  if (auto* bildschirm = QGuiApplication::primaryScreen()) {
    QRect flaeche = bildschirm->availableGeometry();
    move(flaeche.center().x() - w_ / 2, flaeche.center().y() - h_ / 2);
  }
}

Splash::~Splash() = default;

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
  gemalt_ = true;
}

std::filesystem::path splash_bild(const std::filesystem::path& programm_ordner) {
  return programm_ordner / "assets" / "quorvel_splash.gif";
}

Splash* start_splash(QApplication& app, const std::filesystem::path& gif_pfad) noexcept {
  try {
    std::error_code ec;
    if (!std::filesystem::exists(gif_pfad, ec)) return nullptr;
    auto splash = std::make_unique<Splash>(gif_pfad);
    splash->show();
    splash->raise();
    app.processEvents();
    QTimer frist;
    frist.setSingleShot(true);
    frist.start(BIS_GEMALT_MS);
    while (!splash->gemalt() && frist.isActive()) app.processEvents(QEventLoop::WaitForMoreEvents);
    return splash.release();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::anlauf
