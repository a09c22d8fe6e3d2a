#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// The file operations besides the atomic replacement: whole reads, appends,
// folder creation, renames that never replace, removals. Every writing one is
// checked by the write lock first (which may raise SperreVerletzt); all report
// operating-system failures as error codes.
namespace quorvel::datei_ops {

enum class Schritt { Lesen, Anhaengen, OrdnerAnlegen, Umbenennen, Entfernen };

// The whole content of `pfad`; no_such_file_or_directory when it is missing.
std::error_code lesen(const std::filesystem::path& pfad, std::string& inhalt);

// Appends `bytes` in one write, creating the file; `auf_platte` forces them to
// the disk before returning.
std::error_code anhaengen(const std::filesystem::path& pfad, std::string_view bytes,
                          bool auf_platte);

// Creates the folder with all its parents; an existing folder is fine.
std::error_code ordner_anlegen(const std::filesystem::path& ordner);

// Renames `von` to `nach` only when nothing is at `nach` (file_exists otherwise).
std::error_code umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                         const std::filesystem::path& nach);

// Removes a file; a missing one is no error.
std::error_code entfernen(const std::filesystem::path& pfad);

// "<kind>: <message>" of a failure, for records that keep it.
std::string beschreibung(const std::error_code& fehler);

// Test seam: called before each step; a non-empty code makes the step fail
// with it, as the system would. Tests run as root, where permissions stop
// nothing.
using FehlerInjektor = std::function<std::error_code(Schritt, const std::filesystem::path&)>;
void set_fehler_injektor(FehlerInjektor injektor);

}  // namespace quorvel::datei_ops
