#pragma once

#include "notes/sprachnotizen/auswerten.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The backlog of saved recordings: its name forms, saving tracks and rescued
// texts, and deleting old put-away files. Plain functions over paths, no
// state of their own. Qt-free; may include core and the voice notes.
namespace quorvel::sprachnotizen::nachholen {

inline constexpr std::string_view IN_ARBEIT = "inarbeit";
inline constexpr std::string_view LAUFEND = "laufend";
inline constexpr std::string_view FERTIG = "fertig";
inline constexpr std::string_view ERLEDIGT = "erledigt";
inline constexpr std::string_view NICHT_VERSTANDEN = "nicht-verstanden";

using auswerten::Spur;

// "2026-11-13T06:20:00+01:00", 1 -> "2026-11-13T06-20-00p01-00-1.wav";
// `iso` is not checked, only the 25-character form reads back.
std::string sicherungsname(std::string_view iso, long long spur);
// The recording time of a save name (with or without a suffix, or a bare
// stamp); none for every other name.
std::optional<std::string> zeit_aus_namen(std::string_view name);
// The group key the tracks of one recording share.
std::string stamm_von(std::string_view name);
// The first save name for `iso` whose number is free in `ordner`, counting
// S, S.inarbeit and S.laufend as taken; a name, not a path.
std::string freier_name(const std::filesystem::path& ordner, std::string_view iso);
// `name` + "." + `suffix`.
std::string mit_suffix(std::string_view name, std::string_view suffix);

// Writes every track under a free save name, never overwriting; the paths
// written in track order. std::system_error "Aufnahme nicht gesichert: …"
// only when not one track was written. Without `iso` the time is now.
std::vector<std::filesystem::path> sichern(const std::filesystem::path& ordner, const std::vector<Spur>& spuren,
                                           const std::optional<std::string>& iso = std::nullopt);

// Rescues a text whose filing failed into a new file of its own; its path.
std::filesystem::path text_sichern(const std::filesystem::path& ordner, std::string_view text);

// Deletes the regular files directly in `ordner` older than `alter_s`
// seconds; how many. Never raises for a file error.
int aufraeumen(const std::filesystem::path& ordner, double alter_s);

// Replay. The rename is the claim: whoever gives a recording's tracks their
// in-progress names first owns it; no rename here ever replaces a file.

// Waiting recordings: group stem -> its track paths, stems in text order,
// tracks by name regardless of case.
using Gruppen = std::map<std::string, std::vector<std::filesystem::path>>;
Gruppen gruppen(const std::filesystem::path& unverarbeitet);
int anzahl_offen(const std::filesystem::path& unverarbeitet);

// The in-progress paths in the order given, or none after undoing every
// rename of this call when one fails.
std::optional<std::vector<std::filesystem::path>> in_arbeit_nehmen(const std::vector<std::filesystem::path>& dateien);
// Gives each in-progress file its save name back; failures leave it.
void freigeben(const std::vector<std::filesystem::path>& dateien);
// Moves each file under its save name (or "n-" + it) into the sub-folder;
// one that cannot move becomes S.fertig.
void weglegen(const std::vector<std::filesystem::path>& dateien, const std::filesystem::path& unverarbeitet,
              std::string_view unterordner);

// Whether an in-progress name belongs to an evaluation running in this
// process; asked live, so a claim made while the run lists is seen.
using Gehalten = std::function<bool(const std::string& name)>;
// Releases every in-progress file not held.
void verwaiste_freigeben(const std::filesystem::path& unverarbeitet, const Gehalten& ausser = {});

struct Ergebnis {
  std::vector<typen::NotizId> notizen;
  int leer = 0;
  int uebrig = 0;
  std::optional<std::string> fehler;
};

struct NachholOptionen {
  std::string sprache = "de";
  bool drei_hoechste = false;
  Gehalten in_arbeit;
};

// One replay run over the waiting recordings; stops at the first failed
// evaluation, which stays waiting.
Ergebnis nachholen(const std::filesystem::path& unverarbeitet, erkennung::Transkribierer& erkenner,
                   auswerten::Kontext& k, const NachholOptionen& o = {});

}  // namespace quorvel::sprachnotizen::nachholen
