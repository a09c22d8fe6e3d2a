#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The recognised sentences of a recording prepared for the AI: time order,
// one clean line each, grouped into speaker paragraphs and rendered one
// paragraph per line with a time mark. Pure: nothing logged, no content in
// an error.
namespace quorvel::sitzung_ki {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view SPUR_MIKRO = "mikro";
inline constexpr std::string_view SPUR_DESKTOP = "desktop";
inline constexpr std::string_view SPUR_DATEI = "datei";
inline constexpr double PAUSE_ABSATZ_S = 8.0;
inline constexpr std::size_t MAX_ABSATZ_ZEICHEN = 900;

struct Absatz {
  std::string spur;  // a track key or a speaker id
  double start_s = 0.0;
  double ende_s = 0.0;
  std::string text;
  std::string zeile(bool mit_spur, const Json& namen = nullptr) const;
  bool operator==(const Absatz&) const = default;
};

struct Aufbereitet {
  std::vector<Absatz> absaetze;
  double dauer_s = 0.0;
  bool mit_spuren = false;
  Json namen = nullptr;
  // All paragraphs, or the given ones (one piece), one line each.
  std::string text() const;
  std::string text(std::span<const Absatz> auswahl) const;
};

// Length in code points.
std::size_t zeichen(std::string_view text);

// hh:mm:ss of whole seconds, hours uncapped; below 0 counts as 0.
std::string marke(double sekunden);
std::string _einzeilig(std::string_view text);
// A text field of an answer as one safe line of at most `maximal` code
// points (ending in "…" when cut); anything but text gives "".
std::string _sauber(const Json& wert, std::size_t maximal);
// A finite number of at least 0; booleans and texts are none.
std::optional<double> _zahl(const Json& wert);
bool ist_sprecher_id(std::string_view spur);
std::string sprecher_name(std::string_view spur, const Json& namen = nullptr);
// Closing transcript/notes tags in `text` get a blank between "<" and "/".
std::string entschaerfe(std::string_view text);

// Raises KiFehler "invalid_input" or "empty_session".
Aufbereitet bereite_auf(const Json& saetze, std::optional<double> dauer_s = std::nullopt,
                        const Json& namen = nullptr);

}  // namespace quorvel::sitzung_ki
