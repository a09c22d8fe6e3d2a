#include "ui/shell/bild_quellen.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <cctype>

#include "overlays/pill/pill.h"
#include "overlays/pill/skins/farben.h"
#include "ui/widgets/icons.h"

namespace quorvel::ui_qml {

std::vector<std::string> id_teile(const QString& id) {
  std::vector<std::string> teile;
  for (const QString& teil : id.split(QLatin1Char('/'), Qt::SkipEmptyParts)) teile.push_back(teil.toStdString());
  return teile;
}

QImage leeres_bild(int w, int h) {
  QImage bild(w, h, QImage::Format_ARGB32_Premultiplied);
  if (!bild.isNull()) bild.fill(Qt::transparent);
  return bild;
}

namespace {

std::string teil_oder(const std::vector<std::string>& teile, std::size_t i, std::string standard) {
  return i < teile.size() ? teile[i] : std::move(standard);
}

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void melde_groesse(QSize* size, const QImage& bild) {
  if (size) *size = bild.size();
}

}  // namespace

LucideImageProvider::LucideImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

std::size_t LucideImageProvider::cache_groesse() const {
  std::lock_guard lock(sperre_);
  return cache_.size();
}

QImage LucideImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const auto teile = id_teile(id);
  const std::string name = teil_oder(teile, 0, "");
  const std::string rgb = teil_oder(teile, 1, "ffffff");
  const std::string farbe = "#" + teil_oder(teile, 2, "") + rgb;
  int w = requestedSize.width() > 0 ? requestedSize.width() : _DEFAULT;
  int h = requestedSize.height() > 0 ? requestedSize.height() : _DEFAULT;
  if (std::max(w, h) <= _HIDPI_LIMIT) {
    w *= 2;
    h *= 2;
  }
  const Schluessel schluessel{name, klein(farbe), w, h};
  {
    std::lock_guard lock(sperre_);
    if (auto treffer = index_.find(schluessel); treffer != index_.end()) {
      cache_.splice(cache_.end(), cache_, treffer->second);
      melde_groesse(size, treffer->second->second);
      return treffer->second->second;
    }
  }
  QImage bild = _render(name, farbe, w, h);
  // A size that cannot be allocated would otherwise pin a null entry per
  // absurd request.
  if (bild.isNull()) {
    melde_groesse(size, bild);
    return bild;
  }
  {
    std::lock_guard lock(sperre_);
    if (auto da = index_.find(schluessel); da != index_.end()) {
      // Another thread rendered the same key meanwhile: replace in place.
      da->second->second = bild;
    } else {
      index_[schluessel] = cache_.insert(cache_.end(), {schluessel, bild});
      while (cache_.size() > GRENZE) {
        index_.erase(cache_.front().first);
        cache_.pop_front();
      }
    }
  }
  melde_groesse(size, bild);
  return bild;
}

QImage LucideImageProvider::_render(const std::string& name, const std::string& color, int w, int h) {
  QImage bild = leeres_bild(w, h);
  if (bild.isNull()) return bild;
  // QtSvg reads "#AARRGGBB" as no colour at all: the icon is drawn in
  // "#RRGGBB" and the alpha becomes the painter's opacity.
  std::string farbe = color;
  double deckkraft = 1.0;
  bool ok = false;
  if (color.size() == 9 && color[0] == '#') {
    const int alpha = QString::fromStdString(color.substr(1, 2)).toInt(&ok, 16);
    if (ok) {
      farbe = "#" + color.substr(3);
      deckkraft = alpha / 255.0;
    }
  }
  const QByteArray svg = ui::icons::tinted_svg(name, farbe);
  if (svg.isEmpty()) return bild;
  QSvgRenderer zeichner(svg);
  QPainter maler(&bild);
  maler.setRenderHint(QPainter::Antialiasing);
  maler.setOpacity(deckkraft);
  zeichner.render(&maler, QRectF(0, 0, w, h));
  maler.end();
  return bild;
}

PillSkinImageProvider::PillSkinImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

bool PillSkinImageProvider::_im_gui_faden() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

QImage PillSkinImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const auto teile = id_teile(id);
  const std::string skin = teil_oder(teile, 0, "uA");
  const std::string bg = teil_oder(teile, 1, "solid");
  const std::string preset = teil_oder(teile, 2, "orig");
  const std::string akzent = teile.size() > 3 ? "#" + teile[3] : std::string();
  const bool weich = teile.size() > 4 && teile[4] == "blur";
  const int w = requestedSize.width() > 0 ? requestedSize.width() : 240;
  const int h = requestedSize.height() > 0 ? requestedSize.height() : 70;
  if (!_im_gui_faden()) {
    QImage platzhalter = leeres_bild(std::max(1, w), std::max(1, h));
    melde_groesse(size, platzhalter);
    return platzhalter;
  }
  const Schluessel schluessel{skin, bg, preset, akzent, w, h, weich};
  auto treffer = cache_.find(schluessel);
  if (treffer == cache_.end()) {
    QImage bild = _render(skin, bg, preset, akzent, w, h);
    if (weich) bild = _weichzeichnen(bild);
    if (reihe_.size() >= GRENZE) {
      cache_.erase(reihe_.front());
      reihe_.erase(reihe_.begin());
    }
    treffer = cache_.emplace(schluessel, bild).first;
    reihe_.push_back(schluessel);
  }
  melde_groesse(size, treffer->second);
  return treffer->second;
}

QImage PillSkinImageProvider::_render(const std::string& skin_id, const std::string& bg, const std::string& preset,
                                      const std::string& accent, int w, int h) {
  try {
    const auto farben = ui::pill::skins::resolve_preset(preset, accent);
    QImage bild = ui::pill::Pill::make_thumbnail(skin_id, w, h, bg, farben).toImage();
    if (!bild.isNull()) return bild;
  } catch (...) {
  }
  return leeres_bild(std::max(1, w), std::max(1, h));
}

QImage PillSkinImageProvider::_weichzeichnen(const QImage& img) {
  const int w = img.width(), h = img.height();
  if (w < 8 || h < 8) return img;
  auto skaliert = [](const QImage& bild, int bw, int bh) {
    return bild.scaled(bw, bh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const QImage klein = skaliert(img, std::max(2, w / 8), std::max(2, h / 4));
  const QImage mittel = skaliert(klein, std::max(4, w / 5), std::max(4, h / 3));
  return skaliert(mittel, w, h);
}

}  // namespace quorvel::ui_qml
