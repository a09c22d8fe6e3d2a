#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Where the account files (account.bin, geraet.bin, machine.bin) live: the
// account folder beside the program root in the local data folder, which
// neither setup nor update touches, with a mirror of each file in the
// program root itself, the place older releases read after going back.
// The contents are bytes its owners protect; nothing here looks inside.
// Any thread; writes, removals and take-overs of this process run one after
// another under one re-entrant lock (the check callback may call back in).
namespace quorvel::kontoablage {

// The account folder; the program root when the account folder cannot be
// made (one line per run and error kind). Raises paths::KeinOrdner when no
// folder at all can be had.
std::filesystem::path ordner();
// ordner() / `name`, after a take-over of that path without a check.
std::filesystem::path pfad(std::string_view name);

// The mirror of `ziel` in the program root; empty unless the folder of
// `ziel` is named like the account folder (letter case aside). Never raises.
std::filesystem::path spiegel_von(const std::filesystem::path& ziel);
// `ziel` has a mirror of more than 0 bytes (the data exist, they just could
// not be taken over now). The main file is not looked at.
bool spiegel_liegt(const std::filesystem::path& ziel);

// Copies a newer readable mirror over the main file: "fehlte" when the main
// file was absent or empty, "neuer" when the mirror was newer; empty when
// nothing was taken over, and then all stays as it was. An empty mirror, or
// one `pruefe` refuses, is never taken over; the copy keeps the mirror's
// times. A missing mirror is made again from the main file, once per run
// and file.
std::string uebernehmen(const std::filesystem::path& ziel,
                        const std::function<bool(const std::string&)>& pruefe = {});

// Replaces the mirror, then `ziel`, each atomically. A failed mirror is
// logged and does not stop the main write; a failed main write raises
// std::system_error with the target unchanged.
void schreibe_atomar(const std::filesystem::path& ziel, std::string_view daten);

// Signing out: removes the mirror first, then the main file; a file that
// cannot be deleted is emptied instead (an empty file is never taken over).
// True when neither counts any more; false, with a line, for a file that
// could be neither deleted nor emptied.
bool entfernen(const std::filesystem::path& ziel);

}  // namespace quorvel::kontoablage
