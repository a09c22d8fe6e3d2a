#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <vector>

#include "core/einstellungen.h"

namespace quorvel::update {
class Aktualisierer;
}

// Files to convert from this start's command line, payloads a later start
// delivered, the missing-model sentence and the remote-block dialog.
namespace quorvel::anlauf {
class Splash;
}

namespace quorvel::start {

using anlauf::Splash;

inline constexpr const char* STUFE_GESPERRT = "shattered";
inline constexpr const char* STUFE_PFLICHT = "forced";

// Reads the files after `--umwandeln` of this command line (empty on error).
void umwandeln_argumente_lesen(const std::vector<std::string>& argv) noexcept;
const std::vector<std::string>& umwandeln_dateien() noexcept;
// This start is the first instance: its own files go to the converter.
void umwandeln_erste_instanz() noexcept;
// One delivered payload, on the listener thread; never fails.
void umwandeln_zustellen(const std::string& roh) noexcept;

std::string modell_fehlt_text(const config::Quelle& cfg);

// Shows the lock window; true when the installer framework took the update
// over. Never fails silently: without the window, an S-102 entry and the
// native box with the download address.
bool shatter_dialog(const nlohmann::ordered_json* info, Splash* splash, config::Einstellungen* cfg,
                    update::Aktualisierer* updater = nullptr, const std::string& stufe = STUFE_GESPERRT,
                    const std::function<void()>& beenden = {}) noexcept;

// The native box's text when the lock window cannot be built.
std::string notausgang_text(const std::string& app, const std::string& url);

// Test seam: forgets this process's files and collector.
void umwandeln_zuruecksetzen();

}  // namespace quorvel::start
