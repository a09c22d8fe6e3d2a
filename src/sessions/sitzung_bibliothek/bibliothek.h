#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The library of stored recordings: one card per session folder for the
// interface, the user's own title and the removal of a recording. No
// interface code; the callers run it on worker threads.
namespace quorvel::sitzung_bibliothek {

using Json = nlohmann::ordered_json;

inline constexpr const char* META = "sitzung.json";
inline constexpr const char* ZUSAMMENFASSUNG = "zusammenfassung.json";
inline constexpr const char* ERK_ORDNER = "erkennung";
inline constexpr const char* ERK_ERGEBNIS = "ergebnis.json";
inline constexpr const char* VORSCHAU = "vorschau.jpg";
inline constexpr const char* VORSCHAU_FEHLER = "vorschau.fehler";
inline constexpr const char* WELLEN = "wellen.json";
inline constexpr int WELLEN_N = 48;
inline constexpr double ABSCHRIFT_LEBENSZEICHEN_S = 90.0;
inline constexpr int ERSTE_LISTE = 12;
inline constexpr std::size_t TITEL_MAX = 80;

// (size in bytes, modification time in ns since 1970) of a regular file,
// links followed.
struct Status {
  std::uintmax_t groesse = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const Status&) const = default;
};

// The header and side files of a session folder, read as a JSON object:
// ill-formed UTF-8 as U+FFFD, NaN and Infinity as numbers, a byte-order mark
// refused; none when missing, unreadable or no object.
std::optional<Json> _lies_json(const std::filesystem::path& pfad);
std::optional<Status> _status(const std::filesystem::path& pfad);
std::string _signatur(const std::optional<Status>& s);
// The header's value as text: empty values give "", a text itself, others
// their text form.
std::string als_text(const Json& w);
std::int64_t _begonnen_ms(const std::string& begonnen, double ersatz_s);
std::vector<double> _marken_von(const Json& angaben, double dauer);
bool _abschrift_aktiv(const Json& angaben, double jetzt_s);
std::optional<double> _zahl_oder_none(const Json& w);
// One line, no control characters, single blanks, at most TITEL_MAX code points.
std::string sauberer_titel(const Json& titel);
std::filesystem::path pfade_fuer(const std::filesystem::path& ordner, const std::string& kennung,
                                 const std::optional<std::filesystem::path>& cache_ordner = std::nullopt);
// The file: URI of an absolute path, RFC 8089, UTF-8 percent-encoded.
std::string datei_uri(const std::filesystem::path& pfad);

// One card; `jetzt_s` is the wall clock in seconds since 1970.
Json karte(const std::filesystem::path& ordner, const Json& angaben,
           const std::optional<std::filesystem::path>& cache_ordner, double jetzt_s);

struct ListenOptionen {
  std::optional<std::string> owner_key;  // none: every owner's recordings
  std::optional<std::filesystem::path> cache_ordner;
  std::function<void(const std::vector<Json>& teilliste)> auf_teil;
  int teil = ERSTE_LISTE;
  std::function<double()> wanduhr;  // seconds since 1970; none: the system's
};

// Every stored recording under `basis`, newest first. A base that cannot
// be listed gives an empty list.
std::vector<Json> lies_eintraege(const std::filesystem::path& basis, const ListenOptionen& o = {});

// Stores the cleaned title in the folder's header, or removes the own
// title when it cleans to nothing; every other field stays as it was, in
// its place, under the session folder's lock. Returns the stored title.
// Raises std::system_error ("Kopfdatei nicht lesbar" for a header that is
// missing or no object) and sitzung::OrdnerBelegt while the folder records.
// `frist_s` bounds the wait for another writer of the folder.
std::string setze_titel(const std::filesystem::path& ordner, const Json& titel, double frist_s = 2.0);

// Moves one file into the recycle bin; true when it is no longer there.
using Korb = std::function<bool(const std::filesystem::path&)>;

// Removes a recording: its video and the user's file (never a file the
// user brought in) go to the bin, video first; then the session folder and
// its artefact folder are deleted, going on past what cannot be deleted.
// True when the session folder is gone. A card whose folder is not the
// base's folder of that name gives std::invalid_argument; a running
// transcription, a media file the bin refuses or one that is not a regular
// file give false with nothing touched after it.
bool entferne(const Json& e, const std::filesystem::path& basis, const Korb& korb = {},
              const std::optional<std::filesystem::path>& cache_ordner = std::nullopt);

}  // namespace quorvel::sitzung_bibliothek
