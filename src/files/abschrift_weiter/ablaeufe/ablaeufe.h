#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The user's step chains: the fixed step kinds, the immutable step and chain
// records with their stored map forms, their strict validation and the
// built-in templates. Pure logic: no Qt, no AI, no files.
namespace quorvel::abschrift_weiter::ablaeufe {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t MAX_SCHRITTE = 8;
inline constexpr std::size_t MAX_ABLAEUFE = 50;
inline constexpr std::size_t MAX_NAME = 60;
inline constexpr const char* CONFIG_SCHLUESSEL = "weiter_ablaeufe";
inline constexpr const char* VORLAGE_PRAEFIX = "v_";
inline constexpr const char* GRUPPE_TEXT = "text";
inline constexpr const char* GRUPPE_ERGEBNIS = "ergebnis";
inline constexpr const char* GRUPPE_AUSGABE = "ausgabe";

// One option of a step kind with the values it allows, in their order.
struct OptionSpez {
  std::string name;
  std::vector<std::string> werte;
  bool operator==(const OptionSpez&) const = default;
};

struct SchrittArt {
  std::string art;
  std::string gruppe;
  std::vector<OptionSpez> optionen;
  // "ja", "nein", "stufe" (only the thorough clean-up) or "uebersetzen"
  // (counts as yes: the languages are not known before the step runs).
  std::string ki = "nein";
  bool operator==(const SchrittArt&) const = default;
  Json beschreibung() const;
  const OptionSpez* option(const std::string& name) const;
};

// The eight kinds in their fixed order; none for an unknown kind.
const std::vector<SchrittArt>& schritt_art_tabelle();
const SchrittArt* schritt_art(const std::string& art);
// The descriptions of all kinds, for the interface.
Json schritt_arten();
const std::vector<std::string>& formate();

struct Schritt {
  std::string art;
  std::map<std::string, std::string> optionen;  // sorted by name
  bool operator==(const Schritt&) const = default;
  // The own value, else `standard` when not empty, else the kind-wide
  // default, else empty.
  std::string opt(const std::string& name, const std::string& standard = "") const;
  Json als_dict() const;
};

struct Ablauf {
  std::string id;
  std::string name;
  std::vector<Schritt> schritte;
  bool vorlage = false;
  bool operator==(const Ablauf&) const = default;
  Json als_dict() const;
  bool braucht_ki() const;
};

// An invalid chain; the message is the fixed code alone.
class AblaufFehler : public std::invalid_argument {
 public:
  explicit AblaufFehler(const std::string& code_) : std::invalid_argument(code_), code(code_) {}
  std::string code;
};

// Turns an untrusted chain map into an Ablauf or raises AblaufFehler. The
// template flag comes from the caller, never from the input.
Ablauf pruefe_ablauf(const Json& roh, bool vorlage = false);
// Raises AblaufFehler "reihenfolge" when the steps break the order rules.
void pruefe_reihenfolge(const std::vector<Schritt>& schritte);
// "a_" and ten lower-case hex digits of a random UUID.
std::string neue_id();

const std::vector<Ablauf>& vorlagen();
std::optional<Ablauf> vorlage_von(const std::string& kennung);

}  // namespace quorvel::abschrift_weiter::ablaeufe
