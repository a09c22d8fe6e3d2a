#pragma once

#include "notes/dashboard/ordnung.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// How this folder's view logic reads the fields of a note record; for the
// dashboard's own files only.
namespace quorvel::notiz_dashboard::felder {

// The stored level (absent: 2), not clamped; std::invalid_argument when it
// is no integer.
long long stufe(const nlohmann::ordered_json& d);
// A text field: absent and null give the empty text, other values their text form.
std::string text_feld(const nlohmann::ordered_json& d, const char* name);
bool erledigt(const nlohmann::ordered_json& d);

// The visible records of `liste` in dashboard order, as pointers into it,
// and their headings: what sichtbare and koepfe return, without copies.
std::vector<const nlohmann::ordered_json*> sichtbar(const nlohmann::ordered_json& liste, const std::string& suchtext,
                                                    bool erledigte_zeigen);
std::vector<Kopf> koepfe(const std::vector<const nlohmann::ordered_json*>& sicht, bool drei_hoechste);

}  // namespace quorvel::notiz_dashboard::felder
