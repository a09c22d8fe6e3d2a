#pragma once

#include <string>

// The meter's German value texts: a decimal comma, no grouping, memory in GB
// of 1024^3 bytes, percentages ending in " %". Callers pass finite numbers.
namespace quorvel::sprachnotizen::verbrauch {

// `x` in fixed-point with exactly `stellen` digits after a comma, rounded from
// the float's exact value (ties to the even digit).
std::string komma(double x, int stellen);
// Bytes as GB with two decimals; negative counts show as zero.
std::string speicher(double b);
// One decimal below ten percent, whole numbers above; clamped to 0..100.
std::string prozent(double p);
// Always a whole number; clamped to 0..100.
std::string prozent_ganz(double p);

}  // namespace quorvel::sprachnotizen::verbrauch
