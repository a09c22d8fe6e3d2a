#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"

// Turns a screen choice into one screen of the current list. A remembered
// name can point nowhere after the displays were renumbered; `ersatz` then
// looks for the same screen by position and size.
namespace quorvel::bild_aufnahme {

using bild_aufnahme_daza::Bildschirm;

// Nothing (the primary screen), a number (a `nummer`), a name, or a record
// (the screen of its name).
using Wahl = std::variant<std::monostate, int, std::string, Bildschirm>;

// x, y, width, height; a remembered value may carry fewer or more.
using Lage = std::vector<long long>;

// Bad choices and an empty list.
class WahlFehler : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct Ersatz {
  Bildschirm bildschirm;
  bool ersetzt = false;
};

// Names are compared exactly; a text of digits is a name, never a number.
Bildschirm waehle(const std::vector<Bildschirm>& liste, const Wahl& wahl = {});
std::optional<Lage> _lage_von(const Wahl& wahl);
// Fails only for an empty list. A chosen screen that is gone and cannot be
// found by its rectangle gives no screen (`nullopt`) rather than the
// primary one: a recording never films a screen the user did not choose.
// Nothing chosen still means the primary screen.
std::optional<Ersatz> ersatz(const std::vector<Bildschirm>& liste, const Wahl& wahl = {},
                             const std::optional<Lage>& lage = std::nullopt);
bool _umbenannt(const std::vector<Bildschirm>& liste, const Bildschirm& alt);

// The choice as it appears in messages.
std::string literal(const Wahl& wahl);

}  // namespace quorvel::bild_aufnahme
