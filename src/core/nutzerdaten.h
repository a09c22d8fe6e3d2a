#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one list of the places in the install folder where users keep things
// nobody can make again (AI keys, consents and sources, own templates, chats),
// with which files belong to the user data and whether a place travels into
// backups and move packages. The uninstall rescue, backups and move packages
// all take the places from here.
namespace quorvel::nutzerdaten {

struct LokalerOrt {
  // The place's folder directly below the install folder; also its key.
  std::string_view ordner;
  // Lower-case endings with their dot; empty: every file counts.
  std::span<const std::string_view> endungen = {};
  // Files in subfolders at any depth count too.
  bool rekursiv = true;
  // Empty: never in backups or move packages; else the kind of the place there.
  std::string_view sicherung = {};
  // With a non-empty `sicherung`: also into move packages for another PC.
  bool umzug = false;
  // Shown to the user when the place does not go along.
  std::string_view grund = {};

  bool operator==(const LokalerOrt& other) const;
};

struct LokalerOrtHash {
  std::size_t operator()(const LokalerOrt& o) const;
};

inline constexpr std::string_view KEY_ENDUNGEN[] = {".key"};
inline constexpr std::string_view CONSENT_ENDUNGEN[] = {".consent"};

inline constexpr std::array<LokalerOrt, 5> LOKAL = {{
    {"ki-keys", KEY_ENDUNGEN, false, "", false, "KI-Schlüssel sind an diesen PC gebunden"},
    {"ki-consent", CONSENT_ENDUNGEN, false, "", false, "Zustimmungen reisen nie mit"},
    {"ki-quellen", {}, true, "", false, "KI-Quellen sind an diesen PC gebunden"},
    {"vorlagen", {}, true, "vorlagen", true, ""},
    {"ziziru-chats", {}, true, "roh", false,
     "Ziziru-Chats sind mit Windows verschlüsselt und nur an diesem PC lesbar"},
}};

// The place of LOKAL with exactly this folder name (case counts), or null.
const LokalerOrt* ort(std::string_view name);

// Whether a file of this bare name belongs to the user data of the place.
bool datei_zaehlt(const LokalerOrt& o, std::string_view name);

// Every user file of the place below the install folder `wurzel`, relative to
// the place's folder with "/" separators, in code-point order. Links are
// never followed; a file-system error never raises (what was found stays).
std::vector<std::string> dateien(const std::filesystem::path& wurzel, const LokalerOrt& o);

}  // namespace quorvel::nutzerdaten
