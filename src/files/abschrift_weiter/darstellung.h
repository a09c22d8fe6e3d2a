#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>

// A stored follow-up result as the user reads, copies and saves it: plain
// text, Markdown, SRT subtitles, the map the interface shows, and the name
// part of an export. Pure: no files, no state, no log. Fixed words come
// from the label map `bez`, each falling back to its German default.
namespace quorvel::abschrift_weiter::darstellung {

using Json = nlohmann::ordered_json;

inline constexpr const char* SPRECHER_WORT = "Sprecher";
// Label key to German default (the speaker word stands apart).
const std::map<std::string, std::string>& bez_standard();

struct Optionen {
  Json namen;  // speaker id to the user's name, or null
  Json bez;    // label key to text, or null
  std::string titel;  // the recording's title, for the Markdown head
};

std::string klartext(const std::string& art, const Json& daten, const Optionen& o = {});
// Raises std::out_of_range for a kind outside the six.
std::string markdown(const std::string& art, const Json& daten, const Optionen& o = {});
std::string untertitel(const std::string& art, const Json& daten, const Optionen& o = {});
std::string sprecher_anzeige(const std::string& kennung, const Json& namen, const std::string& wort = SPRECHER_WORT);

// The interface map of one stored entry (as the store's lies gives it).
// Raises std::out_of_range for an entry without `daten`.
Json oberflaeche(const std::string& art, const std::string& variante, const Json& eintrag, const Optionen& o = {});
// Raises std::out_of_range for a kind outside the six.
std::string stamm_fuer(const std::string& art, const std::string& variante, const Json& bez = nullptr);

}  // namespace quorvel::abschrift_weiter::darstellung
