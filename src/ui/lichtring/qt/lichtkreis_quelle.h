#pragma once

#include <QQuickImageProvider>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/lichtring/lichtkreis.h"

class QQmlEngine;

// The light ring's image source "lichtkreis": addresses
// image://lichtkreis/<art>/<radius>/<dpr>/<grund als rrggbb>. Images are
// computed on the engine's image-loading thread and kept in one process-wide
// cache shared by every engine's provider.
namespace quorvel::ui_qml::lichtkreis {

using Pixel = std::shared_ptr<const std::vector<std::uint8_t>>;

struct Messung {
  std::string art;
  double radius = 0.0;
  double dpr = 0.0;
  int kante = 0;
  std::size_t bytes = 0;
  double ms = 0.0;
};

inline constexpr std::size_t MESSUNGEN_HOECHSTENS = 64;
// On top of the twelve entries: the cache drops its oldest images while a
// new one would take it beyond this (a single image larger than it is still
// kept, alone).
inline constexpr std::size_t LAGER_BYTES_HOECHSTENS = std::size_t{256} << 20;
inline constexpr Grund ERSATZ_GRUND{7, 8, 13};

class LichtKreisBilder : public QQuickImageProvider {
 public:
  LichtKreisBilder();
  // Never throws: a malformed address gives the transparent 2 x 2 image, a
  // failed computation a null image.
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// Registers a new provider on the engine and sets the context property
// LichtKreisBilder to true.
void anmelden(QQmlEngine& engine);

// The pixels of one image, from the cache or computed under the cache lock;
// a kind outside ARTEN raises std::out_of_range, a failed computation
// reaches the caller and leaves cache and records unchanged.
Pixel bild(std::string_view art, double radius, double dpr, Grund grund);
Grund _farbe(std::string_view text);
void lager_leeren();
// A copy of the records, newest last.
std::vector<Messung> messungen();
std::size_t lager_groesse();

// The step that computes an image, replaceable for tests (none restores
// bildpunkte).
using Rechner = std::function<std::vector<std::uint8_t>(std::string_view, double, double, Grund)>;
void rechner_setzen(Rechner rechner);

}  // namespace quorvel::ui_qml::lichtkreis
