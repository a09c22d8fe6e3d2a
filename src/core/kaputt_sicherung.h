#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>

// Safekeeping of unreadable files: before a part falls back from a file it
// cannot read (and perhaps overwrites it at its next save), the file's bytes
// are kept unchanged, the event becomes one notice the user sees once, and
// one line goes to the safekeeping log. Nothing here is ever deleted; every
// public operation returns a safe value and never raises.
namespace quorvel::kaputt_sicherung {

inline constexpr const char* ORDNER_NAME = "Kaputte Dateien";
inline constexpr const char* MELDUNGEN_NAME = "kaputt-meldungen.json";
inline constexpr const char* PROTOKOLL_NAME = "protokoll.log";
inline constexpr const char* SUFFIX = ".kaputt";

// Keeps the bytes of the unreadable file `pfad`: a copy
// "<name>.<content key>.kaputt" in the safekeeping folder (`ordner`, or
// "Kaputte Dateien" in the app data folder), or, when no copy can be made, the
// file itself moved aside to "<name>.<time>.kaputt". Returns the new notice,
// the stored notice with the same id, or none (no regular file at `pfad`, or
// an unexpected failure such as a write refused by the write lock).
std::optional<nlohmann::ordered_json> beiseite(const std::filesystem::path& pfad,
                                               std::string_view grund = {},
                                               const std::optional<std::filesystem::path>& ordner = {});

// How a copy is named for a file whose owner numbers its backups: the first
// of name(1) .. name(bis) under which nothing stands, else `sonst`; the copy
// goes beside the file, an earlier copy is never replaced, and when no copy
// can be made the file stays where it is ("kopie" empty, "kopie_fehler" says
// why). Every call makes a copy of its own.
struct Benennung {
  std::function<std::string(int n)> name;
  int bis = 9999;
  std::string sonst;
  // The file itself moves to the free name instead of a copy, for owners
  // that write a fresh file next and would only find the damaged one again.
  bool verschieben = false;
};
std::optional<nlohmann::ordered_json> beiseite(const std::filesystem::path& pfad, std::string_view grund,
                                               const std::optional<std::filesystem::path>& ordner,
                                               const Benennung& benennung);

// The stored notices not yet seen, oldest first (an array; empty on failure).
nlohmann::ordered_json offene_meldungen(const std::optional<std::filesystem::path>& ordner = {});

// Marks every open notice with this id as seen; true when one was open and
// the notices file was written.
bool als_gesehen(std::string_view meldung_id,
                 const std::optional<std::filesystem::path>& ordner = {});

// The one sentence the user is shown for a notice (any JSON value).
std::string text_fuer(const nlohmann::ordered_json& meldung);

// "<kind>: [Errno n] <message>" of a failure, as the notices keep it.
std::string fehler_beschreibung(const std::error_code& fehler);

}  // namespace quorvel::kaputt_sicherung
