#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A session's work folder under the sessions base: its name, the header
// file sitzung.json, and the lists of interrupted and finished sessions.
namespace quorvel::sitzung {

inline constexpr const char* META = "sitzung.json";
inline constexpr const char* SPUR_MIKRO = "mikro";
inline constexpr const char* SPUR_DESKTOP = "desktop";
inline constexpr const char* ERKENNUNG_DATEI = "spuren.wav";
inline constexpr const char* MITLAUF_ENDUNG = ".mitlauf";
inline constexpr const char* BILD_DATEI = "bild.mp4";
inline constexpr double META_TAKT_S = 30.0;

// The header is there and readable but no session header: not JSON, not
// UTF-8, or not an object (the value kind of error).
class KopfUngueltig : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// `basis`/<32 hex digits of a fresh UUID>; creates and checks nothing.
std::filesystem::path neuer_ordner(const std::filesystem::path& basis);

class OrdnerSperre;

// Replaces `ordner`/sitzung.json atomically: indented by one space, UTF-8
// kept raw, keys in insertion order. A reader sees the old or the new header,
// never a part. The folder's lock is taken for the write; raises OrdnerBelegt
// while someone else holds it, std::system_error (or the write lock's
// refusal) for the write.
void schreibe_angaben(const std::filesystem::path& ordner, const nlohmann::ordered_json& angaben);
// The same for a holder of the folder's lock.
void schreibe_angaben(const OrdnerSperre& sperre, const nlohmann::ordered_json& angaben);

// Raises std::system_error when the file is missing or unreadable,
// KopfUngueltig when it holds no JSON object.
nlohmann::ordered_json lies_angaben(const std::filesystem::path& ordner);

// Session folders that never ended, or ended unsaved with a track folder
// left; sorted by path without regard to case. A recording session is among
// them; the caller removes it.
std::vector<std::filesystem::path> unterbrochene(const std::filesystem::path& basis);

// Saved sessions whose user file still exists, newest start (in UTC) first;
// entries without a readable start last, in listing order.
std::vector<nlohmann::ordered_json> fertige(const std::filesystem::path& basis);

// Deletes a session folder with everything in it. Only a folder directly
// under `basis` named like a session is touched, so no stored path can send
// the deletion elsewhere, and none that someone holds (a recording). Never
// raises.
void vergiss(const std::filesystem::path& basis, const std::filesystem::path& sitzungsordner) noexcept;

// Seconds since the epoch of a start text "YYYY-MM-DDTHH:MM:SS+HH:MM"
// (or Z); none for anything else.
std::optional<long long> utc_sekunden(const std::string& text);

}  // namespace quorvel::sitzung
