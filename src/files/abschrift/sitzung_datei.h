#pragma once

#include "platform/path_shape.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file transcription as a recording of the sessions library: the id that
// follows from the sources' state and the account, the file-origin members
// of the head file, and every read and change of the head and of the
// recognition result's speakers. Writes go through the session folder's own
// lock, so the library's title and the speaker store never lose a member.
namespace quorvel::abschrift::sitzung_datei {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr const char* TON_DATEI = "ton16k.wav";
inline constexpr const char* ERK_ORDNER = "erkennung";
inline constexpr const char* ERK_ERGEBNIS = "ergebnis.json";
inline constexpr const char* HERKUNFT_DATEI = "datei";
inline constexpr const char* HERKUNFT_AUFNAHME = "aufnahme";
inline constexpr const char* SPUR = "datei";
inline constexpr std::string_view VIDEO_ENDUNGEN[] = {".ogv", ".mp4", ".m4v", ".mov", ".avi",
                                                      ".flv", ".wmv", ".qt",  ".mkv", ".webm"};

// 32 lower-case hex digits: the same unchanged sources in the same order,
// mode and account always give the same id; paths are compared in the form
// of `regeln` (no case folding under this system's rules). Only the sources'
// status is read; a missing one still gets an id.
std::string kennung_fuer(const std::vector<fs::path>& quellen, bool verlauf = false, std::string_view besitzer = {},
                         platform::PathRules regeln = platform::NATIVE_PATH_RULES);

// {pfad, name, groesse, geaendert_ns, art} of one source; 0 and 0 for one
// that cannot be examined.
Json original_von(const fs::path& pfad);

struct NeueAngaben {
  std::string besitzer;  // the owner key; only its hash is stored
  std::time_t begonnen = 0;
  std::string titel;
  bool verlauf = false;
  std::optional<Json> teile;
  double dauer_s = 0.0;
};

// The head of a new file-origin recording; nothing is written. Raises
// std::invalid_argument without a source.
Json neue_angaben(const std::string& kennung, const std::vector<fs::path>& quellen, const NeueAngaben& o);

// Creates the folder and replaces the whole head. Raises the system's error
// and sitzung::OrdnerBelegt.
void schreibe(const fs::path& ordner, const Json& angaben);
// None for a head that is missing, unreadable, no strict UTF-8 JSON or no object.
std::optional<Json> lies(const fs::path& ordner);
// Lays `felder` (an object) over the head: an object for `abschrift` merges
// member by member, everything else replaces in place or is appended.
// Raises std::system_error "Kopfdatei nicht lesbar" without a readable head.
Json aendere(const fs::path& ordner, const Json& felder);
bool ist_datei_sitzung(const Json& angaben);

std::optional<Json> lies_ergebnis(const fs::path& ordner);
// The object entries of the result's `saetze`; empty for a missing result.
std::vector<Json> lies_saetze(const fs::path& ordner);

// Valid speaker ids (S1..S999) to names with white space made single and
// trimmed, at most 40 code points; everything else dropped.
Json saubere_namen(const Json& namen);
// Replaces the head's whole `sprecher_namen` by the cleaned map and returns it.
Json sprecher_namen_setzen(const fs::path& ordner, const Json& namen);
// Writes speaker ids into the result's sentences: `zuordnung` is a list by
// sentence position or a map from index (number or decimal text) to id.
// Returns the changes made; the file is rewritten only when there are any.
// Raises std::invalid_argument for any other argument or an unreadable key.
int sprecher_setzen(const fs::path& ordner, const Json& zuordnung);

// Replaces `ziel` by `bytes` through "<ziel>.teil", trying again when the
// system refuses access for a moment. Raises the system's error.
void ersetze(const fs::path& ziel, std::string_view bytes);
// A JSON file as an object: none when missing, unreadable, no strict UTF-8
// JSON, a byte-order mark in front, or anything but an object.
std::optional<Json> lies_json(const fs::path& pfad);
// The byte form of both files: indent 1, raw UTF-8, insertion order.
std::string als_datei(const Json& j);

}  // namespace quorvel::abschrift::sitzung_datei
