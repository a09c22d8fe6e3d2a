#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// A recording's stored AI result, `zusammenfassung.json` in its session
// folder: the summary and the task list of one run, written whole and
// atomically, read strictly. The run's write and a task tick-off share the
// neighbour file, so both hold the folder's lock from `sperre`.
namespace quorvel::sitzung_ki::ergebnis {

inline constexpr const char* DATEI = "zusammenfassung.json";
inline constexpr const char* TEIL = "zusammenfassung.json.teil";
inline constexpr int VERSION = 1;

// The whole top-level object, or none for a missing, unreadable or invalid
// file (a byte-order mark, bad UTF-8, broken JSON, a wrong version or type).
std::optional<nlohmann::ordered_json> lese(const std::filesystem::path& ordner);
// The file's byte form: one blank per level, non-ASCII kept as itself.
std::string serialisiere(const nlohmann::ordered_json& daten);
// Raises std::system_error for a file error; the old file stays as it was.
void schreibe(const std::filesystem::path& ordner, const nlohmann::ordered_json& daten);
// One lock per session folder (by its canonical path), for every writer.
std::mutex& sperre(const std::filesystem::path& ordner);

// Read, change and write under the folder's lock and the session folder's
// own lock: `aendern` gets the current valid result (or none) and answers
// what to write, or none to leave the file alone. True when it wrote.
// Raises std::system_error or sitzung::OrdnerBelegt; the file then stays.
bool aendere(const std::filesystem::path& ordner,
             const std::function<std::optional<nlohmann::ordered_json>(const std::optional<nlohmann::ordered_json>&)>&
                 aendern);

// The result in the transcript export's form (worum, punkte, aufgaben as
// texts); an empty object when there is none.
nlohmann::ordered_json export_von(const std::filesystem::path& ordner);

}  // namespace quorvel::sitzung_ki::ergebnis
