#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How the clipboard records spell their values in their log text forms.
namespace quorvel::zwischenablage {

std::string tupel(const std::vector<std::uint32_t>& werte);  // (13, 1) / (13,) / ()
const char* wahr(bool wert);                                 // True / False

}  // namespace quorvel::zwischenablage
