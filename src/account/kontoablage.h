#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Where the account files live: the account folder beside the program root
// in the local data folder, with a mirror of each file in the program root
// itself (the place earlier versions used), so either copy can carry a
// session over a failed or interrupted write.
namespace quorvel::kontoablage {

// The account folder; the program root when the account folder cannot be
// created (logged once per run and error kind).
std::filesystem::path ordner();

// Writes the mirror first (only for a file of the account folder), then the
// target, each replaced atomically. A failed mirror is logged and does not
// stop the target; a failed target raises std::system_error.
void schreibe_atomar(const std::filesystem::path& ziel, std::string_view daten);

// Copies the mirror over the target when the target is missing ("fehlte")
// or the mirror is newer ("neuer"), never an empty mirror nor one `pruefe`
// rejects; the copy keeps the mirror's time. Empty text when nothing was
// taken over. A missing mirror beside a target is made again from the
// target, once per run and file. Never raises.
std::string uebernehmen(const std::filesystem::path& ziel,
                        const std::function<bool(const std::string&)>& pruefe = {});

// Whether a non-empty mirror lies beside the missing target.
bool spiegel_liegt(const std::filesystem::path& ziel);

// Removes the mirror, then the target. A copy already missing counts as
// removed; one that cannot be deleted is cut to 0 bytes instead, since an
// empty file is never taken over as a session. True when no copy with
// content is left; never raises.
bool entfernen(const std::filesystem::path& ziel);

}  // namespace quorvel::kontoablage
