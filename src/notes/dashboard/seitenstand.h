#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The dashboard page's own state file beside the notes settings: which phone
// notes were already taken over (so none is taken twice) and the last
// position of the wake phrase switch (for settings made anew).
namespace quorvel::notiz_dashboard {

inline constexpr std::string_view STAND_DATEI = "sprachnotizen-seite.json";
inline constexpr std::size_t UEBERNOMMEN_HOECHSTENS = 5000;

// Phone-note ids in the order they were taken over, each once.
class UebernommeneIds {
 public:
  bool enthaelt(const std::string& id) const { return stelle_.contains(id); }
  // Appends a new id; an id already held moves to the end.
  void hinten(const std::string& id);
  std::size_t size() const noexcept { return ids_.size(); }
  // At most the last `hoechstens`, oldest first.
  std::vector<std::string> letzte(std::size_t hoechstens) const;

 private:
  std::list<std::string> ids_;
  std::unordered_map<std::string, std::list<std::string>::iterator> stelle_;
};

struct Seitenstand {
  std::optional<bool> hey_alt;  // none unless the file held a boolean
  UebernommeneIds uebernommen;
};

// The file's path in the work folder; none without one.
std::optional<std::filesystem::path> stand_pfad(const std::optional<std::filesystem::path>& daten);

// What the file holds; anything unreadable or of the wrong type counts as
// not there, silently.
Seitenstand stand_laden(const std::optional<std::filesystem::path>& daten);

// The file's bytes: indent 1, raw UTF-8, LF, no final line feed, the newest
// UEBERNOMMEN_HOECHSTENS ids.
std::string stand_text(bool hey_quorvel, const UebernommeneIds& uebernommen);

// Writes the file atomically through "<name>.<pid>.neu"; nothing without a
// work folder. On a system error the message line's text,
// "Einstellung nicht gespeichert (<error>)", and the old file stays.
std::optional<std::string> stand_sichern(const std::optional<std::filesystem::path>& daten, bool hey_quorvel,
                                         const UebernommeneIds& uebernommen);

}  // namespace quorvel::notiz_dashboard
