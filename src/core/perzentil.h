#pragma once

#include <span>
#include <vector>

// The percentile every microphone rule takes: linear between the two nearest
// ranks of the values sorted ascending (position p/100 * (n-1)).
namespace quorvel::zahl {

// `sortiert` ascending; 0.0 for no values.
double perzentil_sortiert(std::span<const double> sortiert, double p);
// Sorts a copy first.
double perzentil(std::vector<double> werte, double p);

}  // namespace quorvel::zahl
