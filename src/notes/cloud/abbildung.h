#pragma once

#include "notes/sprachnotizen/typen.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Between a note file and the notes cloud's record of it: the cloud counts
// and cuts in UTF-16 units, so titles are compared in the form the cloud
// leaves them, and two fingerprints are equal exactly when both sides hold
// the same content. Pure functions. Texts are UTF-8; a lone surrogate that a
// cut title brought along stands in them as its three-byte form.
namespace quorvel::sprachnotizen::notizen_cloud {

inline constexpr std::size_t TITEL_MAX = 80;
inline constexpr std::size_t TEXT_MAX = 20000;

std::string ohne_einzelne_surrogate(std::string_view text);
std::size_t utf16_laenge(std::string_view text);
// The longest prefix of at most `grenze` UTF-16 units, never half a character.
std::string js_kuerzen(std::string_view text, std::size_t grenze);
// A title as the cloud keeps it: one line, at most 80 units.
std::string titel_norm(const nlohmann::ordered_json& titel);

struct Fingerabdruck {
  std::string titel;
  std::string text;
  int prio = 2;
  bool erledigt = false;
  bool operator==(const Fingerabdruck&) const = default;
};
nlohmann::ordered_json als_json(const Fingerabdruck& fp);

Fingerabdruck fp_lokal(const typen::Notiz& n);
Fingerabdruck fp_cloud(const nlohmann::ordered_json& satz);

// What both sides last had in common.
struct Basis {
  long long rev = 0;
  std::optional<Fingerabdruck> fp;
  bool geloescht = false;
};
// Raises std::invalid_argument for a "rev" that is no integer.
Basis basis_aus(const nlohmann::ordered_json& satz);
nlohmann::ordered_json als_json(const Basis& b);

// An object whose "id" is a canonical lower-case UUID, nothing more or less.
bool cloud_gueltig(const nlohmann::ordered_json& satz);
// Milliseconds since the epoch in local time; the current time for anything unusable.
std::string iso_aus_ms(const nlohmann::ordered_json& ms);

typen::Notiz notiz_aus_cloud(const nlohmann::ordered_json& satz);
// Takes the record's content over into a note; a local title whose cloud
// form equals the record's stays as it is.
std::function<void(typen::Notiz&)> cloud_uebernehmen(const nlohmann::ordered_json& satz);
// "titel", "text", "prio", "erledigt" in this order.
nlohmann::ordered_json felder(const typen::Notiz& n);
bool hochladbar(const typen::Notiz& n);

}  // namespace quorvel::sprachnotizen::notizen_cloud
