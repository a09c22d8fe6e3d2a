#include "watch/qt/sichtbarkeit.h"

namespace quorvel::sichtbarkeit {

bool im_bild(std::uintptr_t /*hwnd*/, double /*frist*/) noexcept { return true; }

}  // namespace quorvel::sichtbarkeit
