#include "overlays/pill/umgebung.h"

#include <QGuiApplication>
#include <QScreen>

#include <random>

namespace quorvel::ui::pill {
namespace {

std::optional<QRect> flaeche_von(const QScreen* bildschirm) {
  if (!bildschirm) return std::nullopt;
  return bildschirm->availableGeometry();
}

}  // namespace

Umgebung programm_umgebung() {
  Umgebung u;
  u.zeit = programm_zeit();
  u.arbeitsflaeche = [] { return flaeche_von(QGuiApplication::primaryScreen()); };
  u.arbeitsflaeche_bei = [](QPoint punkt) {
    QScreen* bildschirm = QGuiApplication::screenAt(punkt);
    return flaeche_von(bildschirm ? bildschirm : QGuiApplication::primaryScreen());
  };
  std::random_device quelle;
  u.zufall_saat = (static_cast<std::uint64_t>(quelle()) << 32) | quelle();
  // The program hands in its interface catalogue; without one every key
  // takes its German fallback.
  u.uebersetzung = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  return u;
}

}  // namespace quorvel::ui::pill
