#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "overlays/pill/zeit.h"

// What a pill takes from outside: its clock, the screens' work areas, the
// seed of its random shapes and the interface translation. The program takes
// the real ones; tests set a virtual clock, offset work areas or none, a fixed
// seed and their own catalogue.
namespace quorvel::ui::pill {

struct Umgebung {
  std::shared_ptr<Zeit> zeit;
  // The available area of the primary screen; none without a screen.
  std::function<std::optional<QRect>()> arbeitsflaeche;
  // The available area of the screen that contains `punkt`, else of the
  // primary screen; none without a screen.
  std::function<std::optional<QRect>(QPoint punkt)> arbeitsflaeche_bei;
  std::uint64_t zufall_saat = 0;
  // The text of a key in the interface language; none when no catalogue
  // holds the key.
  std::function<std::optional<std::string>(std::string_view schluessel)> uebersetzung;
};

Umgebung programm_umgebung();

}  // namespace quorvel::ui::pill
