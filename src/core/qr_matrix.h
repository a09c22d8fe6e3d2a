#pragma once

#include <string>
#include <vector>

// A QR code as the interface draws it: the account page's two-factor code
// and the phone pairing codes. Qt-free.
namespace quorvel::core::qr {

inline constexpr int RAND = 2;

// Error correction: the account page keeps M, the pairing codes take L so a
// long link still fits a small version.
enum class Stufe { L, M };

// The module grid of `text` (the given error correction, never raised to a
// better one, the smallest version, the mask by the standard's penalty
// rules) with a quiet zone of RAND modules: rows from the top, 1 dark, 0
// light. Empty on any failure, a text too long for version 40 included.
std::vector<std::vector<int>> matrix(const std::string& text, Stufe stufe) noexcept;

}  // namespace quorvel::core::qr
