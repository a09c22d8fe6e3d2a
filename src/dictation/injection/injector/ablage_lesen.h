#pragma once

#include <optional>
#include <string>
#include <utility>

#include "dictation/triggers/zwischenablage/pruefen.h"

// Reading the clipboard's plain text before the injector writes, and for
// the hand-backs' question whether the user copied meanwhile.
namespace quorvel::injector {

// The clipboard's text (empty when it holds none); none when it cannot be
// read.
std::optional<std::string> _ablage_text();

// (readable, text) of the clipboard before a write; readable false means: do
// not write. `befund` is the format report the caller took a moment ago
// (or none): a clipboard that lists formats but delivers no text counts as
// occupied, never as empty, since handing back "" would wipe it for good.
std::pair<bool, std::string> _ablage_lesen(const std::optional<zwischenablage::Befund>& befund);

// The clipboard holds a text that is neither `unser` nor one of the
// injector's own; a failed read counts as ours. A picture or files read as
// the empty text, which is never ours.
bool _fremder_text_drin(const std::string& unser);

}  // namespace quorvel::injector
