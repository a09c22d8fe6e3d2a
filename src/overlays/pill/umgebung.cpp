#include "overlays/pill/umgebung.h"

#include <QGuiApplication>
#include <QScreen>

#include <random>

namespace quorvel::ui::pill {

Umgebung programm_umgebung() {
  Umgebung u;
  u.zeit = programm_zeit();
  u.arbeitsflaeche = []() -> std::optional<QRect> {
    QScreen* bildschirm = QGuiApplication::primaryScreen();
    if (!bildschirm) return std::nullopt;
    return bildschirm->availableGeometry();
  };
  std::random_device quelle;
  u.zufall_saat = (static_cast<std::uint64_t>(quelle()) << 32) | quelle();
  return u;
}

}  // namespace quorvel::ui::pill
