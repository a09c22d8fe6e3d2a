#include "core/qr_matrix.h"

#include <qrcodegen.hpp>

namespace quorvel::core::qr {

std::vector<std::vector<int>> matrix(const std::string& text, Stufe stufe) noexcept {
  try {
    using qrcodegen::QrCode;
    const auto segmente = qrcodegen::QrSegment::makeSegments(text.c_str());
    const QrCode code = QrCode::encodeSegments(segmente, stufe == Stufe::L ? QrCode::Ecc::LOW : QrCode::Ecc::MEDIUM,
                                               1, 40, -1, false);
    const int seite = code.getSize() + 2 * RAND;
    std::vector<std::vector<int>> zeilen(static_cast<std::size_t>(seite), std::vector<int>(static_cast<std::size_t>(seite), 0));
    for (int y = 0; y < code.getSize(); ++y) {
      for (int x = 0; x < code.getSize(); ++x) {
        zeilen[static_cast<std::size_t>(y + RAND)][static_cast<std::size_t>(x + RAND)] = code.getModule(x, y) ? 1 : 0;
      }
    }
    return zeilen;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::core::qr
