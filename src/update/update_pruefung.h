#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

// A downloaded update package against a second, independent anchor: the
// SHA-256 per version in the signed remote notice, whose key does not lie on
// the download server. Three outcomes; only a positive contradiction between
// two readable checksums blocks an update, every reading problem leaves it
// unverified (never verified). Pure apart from reading the package file.
namespace quorvel::update_pruefung {

using Json = nlohmann::ordered_json;

inline constexpr const char* GEPRUEFT = "geprueft";
inline constexpr const char* UNGEPRUEFT = "ungeprueft";
inline constexpr const char* MANIPULIERT = "manipuliert";

inline constexpr const char* GRUND_KEIN_ANKER = "kein signierter Anker fuer diese Version";
inline constexpr const char* GRUND_FEED = "Pruefsumme im Feed weicht vom signierten Aushang ab";
inline constexpr const char* GRUND_FEHLT = "Paketdatei nicht gefunden";
inline constexpr const char* GRUND_UNLESBAR = "Paketdatei nicht lesbar";
inline constexpr const char* GRUND_DATEI = "Paketdatei weicht vom signierten Aushang ab";

// The member names of the feed's description of the offered full release.
inline constexpr const char* RELEASE_FELD = "TargetFullRelease";
inline constexpr const char* RELEASE_FELD_KLEIN = "target_full_release";

struct Ergebnis {
  std::string stand;
  std::string grund;
  bool darf_einspielen() const { return stand != MANIPULIERT; }
  // Ergebnis('stand', 'grund')
  std::string text() const;
  bool operator==(const Ergebnis&) const = default;
};

// 64 lower-case hex digits, or the empty text for anything else.
std::string normalisiere(const Json& summe);
// The file's SHA-256, read in blocks; the empty text on a read error.
std::string sha256_datei(const std::filesystem::path& pfad, std::size_t block = 1024 * 1024);
// The anchor for exactly `version` (trimmed) in the notice's `pakete`.
std::string anker_fuer(const Json& aushang_info, const std::string& version);
Ergebnis pruefe(const std::string& version, const std::filesystem::path& paket_pfad, const Json& feed_summe,
                const Json& aushang_info);
// (package file in `pakete_ordner`, the feed's checksum as read).
std::pair<std::filesystem::path, std::string> paket_aus_info(const Json& info,
                                                              const std::filesystem::path& pakete_ordner);
// The first non-empty member among `namen`, as text; empty when none.
std::string _feld(const Json& obj, std::initializer_list<const char*> namen);

}  // namespace quorvel::update_pruefung
