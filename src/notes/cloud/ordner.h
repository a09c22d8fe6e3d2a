#pragma once

#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/typen.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The notes folder as the cloud sync sees it: every note file sorted by the
// cloud id its header carries, guarded rewrites that set that id and keep
// every other foreign line, new files that never overwrite, and the atomic
// writers of the sync's own work files.
namespace quorvel::sprachnotizen::notizen_cloud {

inline constexpr std::string_view KOPF = "cloud_id";
// What a file that cannot be read at all gives instead of an id.
inline constexpr std::string_view NICHT_LESBAR = "?";

struct Lokal {
  std::string id;  // the file name
  typen::Notiz notiz;
  std::string roh;  // the bytes as read: what a guarded write expects
  std::optional<std::string> cloud_id;
};

struct Scan {
  std::map<std::string, Lokal> mit_id;
  std::vector<Lokal> ohne_id;
  std::vector<Lokal> doppelt;
  std::set<std::string> gesperrt;  // ids of files that are no readable note
  std::map<std::string, std::string> korb;  // id -> file name in the trash
  bool unvollstaendig = false;
};

bool uuid_gueltig(std::string_view s);
std::optional<std::string> kennung_aus_extra(const std::vector<std::string>& extra);
// The note with its id, or none and the id an unreadable file shows (or
// NICHT_LESBAR when the file could not be read).
std::pair<std::optional<Lokal>, std::optional<std::string>> datei_lesen(const std::filesystem::path& ordner,
                                                                        std::string_view name);
// Note file names of the folder in code-point order; none when it cannot be listed.
std::vector<std::string> namen(const std::filesystem::path& ordner);
Scan lokal_scannen(const std::filesystem::path& ordner);

// Rewrites the note only while it holds `erwartet`, with `cloud_id` as its
// one id line; renamed after a changed title. The note's id after it.
typen::NotizId schreiben_gegen(const std::filesystem::path& ordner, const typen::NotizId& id,
                               const std::string& erwartet, const std::function<void(typen::Notiz&)>& aendere,
                               const std::string& cloud_id);
// A new file named after the title with the id line; never overwrites.
typen::NotizId neu_mit_kopf(const std::filesystem::path& ordner, const typen::Notiz& n, const std::string& cloud_id);

// Whole-file writes through "<name>.<pid>.neu"; raise std::system_error.
void json_atomar(const std::filesystem::path& pfad, const nlohmann::ordered_json& obj);
void bytes_atomar(const std::filesystem::path& pfad, std::string_view roh);

}  // namespace quorvel::sprachnotizen::notizen_cloud
