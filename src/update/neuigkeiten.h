#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"

// Whether the news window of this version is due: once per version after
// every update, never after a real new installation. The module never
// saves; its caller saves after a call that may write.
namespace quorvel::neuigkeiten {

inline constexpr const char* K_GESEHEN = "neuigkeiten_gesehen";
inline constexpr double RUHE_NACH_DIKTAT_S = 20.0;
inline constexpr std::size_t MAX_FRUEHER = 8;
inline constexpr std::array<const char*, 3> GRUPPEN = {"neu", "verbessert", "behoben"};
// The icons a new-feature item may name; "bell" is the fallback.
inline constexpr std::array<const char*, 43> SYMBOLE = {
    "activity", "bell",     "book-open", "check",        "cloud",       "cpu",       "download", "file-text",
    "film",     "flag",     "flame",     "folder",       "globe",       "headphones", "history", "house",
    "keyboard", "layers",   "list",      "lock",         "mail",        "message-circle", "mic", "monitor",
    "notebook-pen", "palette", "pen-line", "pencil",     "presentation", "search",   "send",     "settings",
    "shield-check", "smartphone", "ziziru-note", "swords", "timer",    "trophy",    "upload",   "user",
    "users",    "volume-2", "zap"};

using Json = nlohmann::ordered_json;

// A version as its whole numbers; any piece that is none makes it (0), the
// oldest value.
std::vector<long long> _v(const std::string& version);

// The last version whose news were seen, trimmed; empty when none or
// unreadable.
std::string gesehen(const config::Config& cfg) noexcept;
// Unseen news for `version`: a remembered value exists and `version` is
// newer than it.
bool ausstehend(const config::Config& cfg, const std::string& version);
// Once per start, right after the first-start check, with `letzte_vorher`
// as `letzte_version` stood before it. On a profile without a remembered
// value, an older earlier version becomes it (its successors count as
// missed); else `version` is passed over silently. `grund` does not count:
// an installer run over an older version looks like a new installation.
bool beim_start(config::Config& cfg, const std::string& version, const std::string& letzte_vorher,
                const std::string& grund);
// The window has appeared: remembers `version` when it is newer; never lowers.
void als_gesehen(config::Config& cfg, const std::string& version);

// May the window open now: the main window open and in front, no lock, the
// dictation idle, and its last change at least 20 s ago (or none this run).
bool darf_jetzt(const std::string& zustand, std::optional<double> sek_seit_diktat, bool fenster_offen,
                bool fenster_aktiv, bool gesperrt = false);

// The three groups of one manifest entry in the user's language, with the
// fallbacks German flat list, English, English flat list.
Json texte(const Json& eintrag, const std::string& sprache);
// The window's content: the newest missed version (above `bisher`, at most
// `installiert`) and up to eight earlier ones as flat lists; none when there
// is nothing to show.
std::optional<Json> sammle(const Json& manifest, const std::string& installiert, const std::string& bisher,
                           const std::string& sprache);

}  // namespace quorvel::neuigkeiten
