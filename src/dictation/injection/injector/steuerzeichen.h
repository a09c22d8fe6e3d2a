#pragma once

#include <string>

// The form in which the typing path sends a text. A tab would go out as the
// Tab key and move the focus to the next field of a form, and a vertical tab
// or a form feed is no key at all: each goes out as one blank. Newlines stay;
// they are typed as Enter. The delivery proof expects a typed text in the
// same form, so both take it from here.
namespace quorvel::injector {

std::string _entschaerfe_steuerzeichen(std::string text);

}  // namespace quorvel::injector
