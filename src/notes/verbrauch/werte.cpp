#include "notes/verbrauch/werte.h"

#include <stdexcept>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

std::optional<double> summe(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a && !b) return std::nullopt;
  return a.value_or(0.0) + b.value_or(0.0);
}

}  // namespace

bool ist_speicher(int g) { return g == RAM || g == RESERVIERT || g == VRAM; }

std::optional<double> Werte::wert(int g) const {
  switch (g) {
    case RAM: return ram;
    case RESERVIERT: return reserviert;
    case CPU: return cpu;
    case GPU: return gpu;
    case VRAM: return vram;
    default: throw std::out_of_range("[verbrauch] unknown quantity index");
  }
}

Werte Werte::plus(const Werte& o) const {
  return Werte{ram + o.ram, reserviert + o.reserviert, cpu + o.cpu, summe(gpu, o.gpu), summe(vram, o.vram)};
}

}  // namespace quorvel::sprachnotizen::verbrauch
