#pragma once

#include <map>
#include <string>
#include <string_view>

// Small text steps the start shares.
namespace quorvel::start {

// Replaces every "{name}" by its value; placeholders without a value stay.
std::string platzhalter_fuellen(std::string text, const std::map<std::string, std::string>& werte);

// The environment variable `name` without white space at its ends ("" when
// unset); with `klein`, in lower case.
std::string umgebung_getrimmt(std::string_view name, bool klein = false);

}  // namespace quorvel::start
