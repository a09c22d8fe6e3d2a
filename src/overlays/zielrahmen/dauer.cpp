#include "overlays/zielrahmen/dauer.h"

namespace quorvel::zielrahmen {

void dauer_stop() noexcept {}

void dauer_ziel(std::optional<platform::Hwnd>) noexcept {}

}  // namespace quorvel::zielrahmen
