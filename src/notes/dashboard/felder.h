#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

// How this folder's view logic reads the fields of a note record; for the
// dashboard's own files only.
namespace quorvel::notiz_dashboard::felder {

// The stored level (absent: 2), not clamped; std::invalid_argument when it
// is no integer.
long long stufe(const nlohmann::ordered_json& d);
// A text field: absent and null give the empty text, other values their text form.
std::string text_feld(const nlohmann::ordered_json& d, const char* name);
bool erledigt(const nlohmann::ordered_json& d);

}  // namespace quorvel::notiz_dashboard::felder
