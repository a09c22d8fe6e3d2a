#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "overlays/pill/zeit.h"

// What a pill takes from outside: its clock, the primary screen's work area
// and the seed of its random shapes. The program takes the real ones; tests
// set a virtual clock, offset work areas or none, and a fixed seed.
namespace quorvel::ui::pill {

struct Umgebung {
  std::shared_ptr<Zeit> zeit;
  // The available area of the primary screen; none without a screen.
  std::function<std::optional<QRect>()> arbeitsflaeche;
  std::uint64_t zufall_saat = 0;
};

Umgebung programm_umgebung();

}  // namespace quorvel::ui::pill
