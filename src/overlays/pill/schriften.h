#pragma once

// The pill's texts are set in Windows families; where those are missing the
// same metric-stable DejaVu faces stand in everywhere, so elision and card
// sizes come out the same on every machine.
namespace quorvel::ui::pill {

// Registers the substitutions once per process; later calls do nothing.
void schriften_einrichten();

}  // namespace quorvel::ui::pill
