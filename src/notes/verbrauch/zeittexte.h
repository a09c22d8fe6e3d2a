#pragma once

#include <ctime>
#include <string>

// Time texts of the usage page, in the machine's local time.
namespace quorvel::sprachnotizen::verbrauch {

// hh:mm, or hh:mm:ss with `mit_s`.
std::string uhrzeit(double unix, bool mit_s = false);

// "Heute hh:mm", "Gestern hh:mm" or "DD.MM. hh:mm", against the day of `jetzt`.
std::string wann(double unix, double jetzt);

namespace intern {

std::tm lokal(double unix);

// A time mark whose detail follows the span shown and, for a section's own
// mark, the section's width.
std::string zeitmarke(double unix, double spanne, double breite = 0.0, bool abschnitt = false);

}  // namespace intern
}  // namespace quorvel::sprachnotizen::verbrauch
