#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <vector>

// Brings the settings read from config.json up to the current content
// version, and never lets a stored choice vanish in silence: a replaced value
// stays recorded (and can be put back) behind a one-time notice, and a key
// that a rule loses comes back with its old value.
//
// A settings path is the list of key names from the top level; it is joined
// with "." only to be shown and to name its record, so keys that hold a dot
// themselves (program names such as "winword.exe") keep their depth.
namespace quorvel::einstellungen_umstellung {

using Pfad = std::vector<std::string>;

inline constexpr int AKTUELL = 1;
inline constexpr const char* VERSION_SCHLUESSEL = "settings_version";
inline constexpr const char* ERSETZT_SCHLUESSEL = "settings_replaced";
// While the light theme is not offered, every load forces "dark".
inline constexpr bool HELL_ERLAUBT = false;

// The text form of a path: its key names joined with ".".
std::string pfad_text(const Pfad& pfad);

// The state of one run, handed to every step.
class Umstellung {
 public:
  Umstellung(nlohmann::ordered_json& daten, const nlohmann::ordered_json& vorgaben);

  // Replaces an existing value and records the old one (never creates a key).
  void ersetze(const Pfad& pfad, const nlohmann::ordered_json& neu, const std::string& schritt,
               bool hinweis = true);

  nlohmann::ordered_json& daten;
  const nlohmann::ordered_json& vorgaben;
  std::vector<std::string> aenderungen;
  bool neuer = false;
};

struct Schritt {
  int nummer;
  std::string name;
  std::function<void(Umstellung&)> ausfuehren;
};

// The migration steps, in ascending number; the last one's number is AKTUELL.
const std::vector<Schritt>& SCHRITTE();

// Brings the settings object `daten` up to date in place and returns the
// changes: replaced paths, "beam_size" and "accuracy_reduced" where a guard
// set them directly, "settings_version" when the version was written, and
// "wiederhergestellt:<path>" for every key the safety net put back. A failing
// step is rolled back and tried again at the next load; nothing raises.
std::vector<std::string> umstellen(nlohmann::ordered_json& daten,
                                   const nlohmann::ordered_json& vorgaben);
// The same with another step table (tests).
std::vector<std::string> umstellen(nlohmann::ordered_json& daten,
                                   const nlohmann::ordered_json& vorgaben,
                                   const std::vector<Schritt>& schritte);

// The stored content version as a whole number; 0 when it cannot be read.
long long version_von(const nlohmann::ordered_json& daten);

// The notices not yet shown: objects with schluessel, name, alt, neu, text.
nlohmann::ordered_json offene_hinweise(const nlohmann::ordered_json& daten);

// Marks the record of `pfad` (its text form) as shown; the caller saves.
bool hinweis_gezeigt(nlohmann::ordered_json& daten, const std::string& pfad);

// Puts the recorded old value back and removes its record; the caller saves.
bool wert_zurueckholen(nlohmann::ordered_json& daten, const Pfad& pfad);
// The same for a record named by its text form, as offene_hinweise lists it;
// the text is cut at the dots along the objects that exist.
bool wert_zurueckholen(nlohmann::ordered_json& daten, const std::string& pfad);

}  // namespace quorvel::einstellungen_umstellung
