#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The cleaning of names and values that phones send: only printable
// characters (no control, format, surrogate, private-use or unassigned ones,
// no separator but the plain blank), trimmed, cut by code points. Qt-free.
namespace quorvel::handy::annahme {

// None for text that is not strict UTF-8.
std::optional<std::u32string> utf8_streng(std::string_view bytes);

std::u32string nur_druckbar(std::u32string_view text);
// Trims Unicode white space at both ends, then keeps the first `hoechstens`
// code points.
std::u32string getrimmt(std::u32string_view text, std::size_t hoechstens);

}  // namespace quorvel::handy::annahme
