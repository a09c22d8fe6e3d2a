#pragma once

#include <string_view>

// The block path: a whole text as Unicode key events in pieces, never
// blindly in one call. Before each piece the output asks whether the window
// in front is still the same and whether a modifier key is held; after it,
// whether the window still picks up input. Only a piece with a yes after it
// counts; at the first no the output stops and raises TeilweiseGesendet
// with what counts as delivered, so the next path continues exactly there.
namespace quorvel::injector {

// Returns only when every character was sent and confirmed. Raises
// TeilweiseGesendet on a stop ("ziel_gewechselt", "taste_gehalten",
// "passwortfeld" or the default reason), and the operating-system error
// "SendInput gibt es nur unter Windows" without Windows input.
void _sendinput(std::u32string_view text);

}  // namespace quorvel::injector
