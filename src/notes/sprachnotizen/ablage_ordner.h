#pragma once

#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_namen.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The notes folder as the store: every listing reads the folder again, new
// notes appear under free names without replacing anything, and a note is
// rewritten only atomically and, guarded, only while its file still holds
// the bytes that were read. Files the store did not write are never
// overwritten. Stateless apart from the counter of temporary names, so any
// thread may call it; concurrent writers of one note meet the change guard.
namespace quorvel::sprachnotizen::ablage {

inline constexpr std::string_view GEAENDERT = "Notiz wurde gerade woanders geändert";
inline constexpr std::string_view UNLESBAR = "fremde oder beschädigte Datei: wird nie überschrieben";

// Refuses an id that could leave the folder or name no note:
// "ungültige Notiz-Kennung: " and its quoted form.
void id_pruefen(std::string_view id);

// A fresh ".quorvel-<pid>-<n>-<ns>.tmp" name in `ordner`; creates nothing.
std::filesystem::path temp_pfad(const std::filesystem::path& ordner);
// The complete `inhalt` in a fresh temporary file, forced to disk; on
// failure none is left and "Schreiben fehlgeschlagen (…)" is raised.
std::filesystem::path temp_schreiben(const std::filesystem::path& ordner, std::string_view inhalt);
// Removes a file, ignoring every file error.
void sicher_entfernen(const std::filesystem::path& pfad);
// "<was> (<pfad>): <reason>".
AblageFehler io_fehler(std::string_view was, const std::filesystem::path& pfad, const std::error_code& ec);
// Repeats `op` while the system denies access (scanners and indexers hold
// fresh files for a moment): at most 20 repeats, waiting 25 ms more each
// time, 5.25 s in all. The last error, or any other at once.
std::error_code mit_wiederholung(const std::function<std::error_code()>& op);
// Places `quelle`'s content at `ziel` without replacing anything: a hard
// link, else an exclusive creation with `inhalt`. False when `ziel` exists.
bool ohne_ueberschreiben_anlegen(const std::filesystem::path& quelle, const std::filesystem::path& ziel,
                                 std::string_view inhalt);

// Every note file of the folder, in dashboard order; never fails for a
// single file, a missing folder gives none.
std::vector<Notiz> lesen(const std::filesystem::path& ordner);
// A new file named after the title; the new id. The note is not changed.
NotizId speichern_neu(const std::filesystem::path& ordner, const Notiz& notiz);
// Rewrites a readable note atomically, unguarded.
void aktualisieren(const std::filesystem::path& ordner, const Notiz& notiz);
// The guarded rewrite: with `erwartet`, only while the file holds those bytes.
void aktualisieren_gegen(const std::filesystem::path& ordner, const Notiz& notiz,
                         const std::optional<std::string>& erwartet);
// The note fresh from disk, changed by `f`, written back under the guard.
Notiz aendern(const std::filesystem::path& ordner, const NotizId& id, const Aenderung& f);
// The note and the raw bytes of its file.
std::pair<Notiz, std::string> einzeln_lesen(const std::filesystem::path& ordner, const NotizId& id);
// As einzeln_lesen, none instead of an AblageFehler.
std::optional<Notiz> lesen_einzeln(const std::filesystem::path& ordner, const NotizId& id);

// Renaming and the trash. A move keeps the file (bytes, mtime) and never
// replaces one: a hard link and the removal of the old name, or a rename
// that refuses an existing target.
NotizId aendern_und_umbenennen(const std::filesystem::path& ordner, const NotizId& id, const Aenderung& f);
NotizId aktualisieren_und_umbenennen(const std::filesystem::path& ordner, const Notiz& notiz);
NotizId umbenennen_nach_titel(const std::filesystem::path& ordner, const Notiz& notiz);
NotizId in_papierkorb(const std::filesystem::path& ordner, const NotizId& id);
NotizId aus_papierkorb(const std::filesystem::path& ordner, const NotizId& im_korb);
bool verschieben_ohne_ueberschreiben(const std::filesystem::path& quelle, const std::filesystem::path& ziel,
                                     std::string_view was_entfernen, std::string_view was_verschieben);

// The store behind the service's interface.
class OrdnerAblage final : public Ablage {
 public:
  std::vector<Notiz> lesen(const std::filesystem::path& ordner) override;
  Notiz aendern(const std::filesystem::path& ordner, const NotizId& id, const Aenderung& aenderung) override;
  NotizId aendern_und_umbenennen(const std::filesystem::path& ordner, const NotizId& id,
                                 const Aenderung& aenderung) override;
  NotizId in_papierkorb(const std::filesystem::path& ordner, const NotizId& id) override;
  NotizId aus_papierkorb(const std::filesystem::path& ordner, const NotizId& im_korb) override;
  std::optional<Notiz> lesen_einzeln(const std::filesystem::path& ordner, const NotizId& id) override;
  Notiz neu(const std::string& titel, typen::Prioritaet prioritaet, typen::Quelle quelle,
            const std::string& text) override;
  NotizId speichern_neu(const std::filesystem::path& ordner, const Notiz& notiz) override;
};

// Test seam: how the retry waits (a virtual clock in tests); empty restores
// the real sleep.
using Warten = std::function<void(std::chrono::nanoseconds)>;
void setze_warten(Warten warten);

}  // namespace quorvel::sprachnotizen::ablage
