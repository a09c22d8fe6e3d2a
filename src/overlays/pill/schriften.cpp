#include "overlays/pill/schriften.h"

#include <QFont>

#include <mutex>

namespace quorvel::ui::pill {

void schriften_einrichten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    QFont::insertSubstitution(QStringLiteral("Segoe UI Variable"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"));
  });
}

}  // namespace quorvel::ui::pill
