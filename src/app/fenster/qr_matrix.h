#pragma once

#include <string>
#include <vector>

// A QR code as the account page draws it. Qt-free.
namespace quorvel::fenster::qr {

inline constexpr int RAND = 2;

// The module grid of `text` (error correction M, the smallest version,
// the mask by the standard's penalty rules) with a quiet zone of RAND
// modules: rows from the top, 1 dark, 0 light. Empty on any failure.
std::vector<std::vector<int>> matrix(const std::string& text) noexcept;

}  // namespace quorvel::fenster::qr
