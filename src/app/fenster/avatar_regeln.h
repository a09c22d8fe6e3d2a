#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The avatar's rules without Qt: its three compartments with their settings
// keys and gold bits, the palette, the colour and part checks, the choice
// record, and other people's ranking rows read field by field against the
// badge catalogue (a field that fails becomes empty or 0, never a guess).
namespace quorvel::fenster::avatar {

using Json = nlohmann::ordered_json;

struct FachSchluessel {
  std::string_view fach;
  std::string_view schluessel;
};
inline constexpr std::array<FachSchluessel, 3> SCHLUESSEL{
    {{"brille", "avatar_brille"}, {"kappe", "avatar_kappe"}, {"zeichen", "avatar_zeichen"}}};

struct FachBit {
  std::string_view fach;
  int bit;
};
inline constexpr std::array<FachBit, 3> GOLD_BITS{{{"brille", 1}, {"kappe", 2}, {"zeichen", 4}}};

inline constexpr std::array<std::string_view, 15> PALETTE{
    "#3f7dff", "#38bdf8", "#14b8a6", "#22a06b", "#84cc16", "#e8b13a", "#f97316", "#e0483d",
    "#f472b6", "#d946ef", "#9b6ef3", "#6366f1", "#d6c7a1", "#7c869b", "#4a5266"};

// The choice record with nothing chosen: colour and parts empty, gold and
// level 0. A fresh copy each time.
Json leer();

// "#" and exactly six hex digits (either case); nothing shorter, no names.
bool farbe_gueltig(std::string_view wert) noexcept;

// `wert` is `fach` + "_" + a motif the catalogue's parts use (in any
// compartment); false for no compartment and on any failure.
bool teil_gueltig(std::string_view wert, std::string_view fach) noexcept;

// The avatar of another person's ranking row.
Json wahl_fremd(const Json& zeile) noexcept;

// The badge ids resolved against the catalogue, the first `hoechstens`
// kept, written "motif:tier" joined by commas; "" on any failure.
std::string zier_text(const Json& kennungen, long long hoechstens) noexcept;

// The decoration of another person's row ("abzeichen", else "vitrine"; a
// list or one comma-separated text), at most `hoechstens` entries.
std::string zier_fremd(const Json& zeile, long long hoechstens) noexcept;

}  // namespace quorvel::fenster::avatar
