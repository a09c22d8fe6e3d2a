#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32_types.h"

// Does a delivered text really stand in a classic edit control? Read before
// and after and compared with what the field must hold; "nicht_pruefbar"
// (not read) counts as delivered, only "unbestaetigt" warns. Nothing is
// logged; the field's content lives only for the comparison.
namespace quorvel::zustellnachweis {

inline const std::string BESTAETIGT = "bestaetigt";
inline const std::string NICHT_PRUEFBAR = "nicht_pruefbar";
inline const std::string UNBESTAETIGT = "unbestaetigt";

struct Probe {
  platform::Hwnd hwnd = 0;  // the focused edit control
  platform::Hwnd top = 0;   // the foreground window
  std::u16string before;
  std::uint32_t a = 0;  // selection start, UTF-16 units
  std::uint32_t b = 0;  // selection end
};

std::optional<Probe> vorher();
// `text` is the delivered text. Typing sends some control characters as
// blanks (injector/steuerzeichen.h), so a field that holds the text in that
// form is confirmed too.
std::string nachher(const std::optional<Probe>& probe, const std::string& text);
bool gilt_als_zugestellt(const std::string& status);

}  // namespace quorvel::zustellnachweis
