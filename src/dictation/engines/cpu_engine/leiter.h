#pragma once

#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

// Decoding rules of the processor engine that do not depend on the pipeline.
namespace quorvel::transcriber {

// The pipeline's own fallback when a pass names no temperature.
inline const std::vector<double> STANDARD_LEITER = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
inline constexpr double KOMPRESSIONS_SCHWELLE = 2.4;

// The temperature sequence of a pass: absent for t <= 0 (nothing
// prescribed), else t, t+0.2, ... up to 1.0, each to the hundredth.
std::optional<std::vector<double>> temperatur_leiter(double t);

// Text bytes over their zlib-compressed bytes; 0 for an empty text. A
// decoder that repeats itself compresses well.
double kompressionsrate(std::string_view text);

// Decodes at each temperature of the ladder in turn until a text is not
// too repetitive (compression ratio at most KOMPRESSIONS_SCHWELLE); the last
// rung's result stands. An empty ladder decodes once at 1.0.
template <class Dekodieren>
auto mit_leiter(const std::vector<double>& leiter, Dekodieren dekodieren) {
  auto ergebnis = dekodieren(leiter.empty() ? 1.0 : leiter.front());
  for (std::size_t i = 1; i < leiter.size() && kompressionsrate(text_von(ergebnis)) > KOMPRESSIONS_SCHWELLE; ++i) {
    ergebnis = dekodieren(leiter[i]);
  }
  return ergebnis;
}

// One model time mark as seconds; absent, NaN and infinities give absent,
// never 0.0 (a [0, 0] window would read as a place without sound).
std::optional<double> _sekunde(std::optional<double> marke);

}  // namespace quorvel::transcriber
