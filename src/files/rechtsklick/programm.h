#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Which program the menu's commands start and which file gives its icon.
// The parts come from the autostart's choice of what to start (stub, then
// the current version's executable; the window-less starter in a
// development run), so the menu keeps working across updates.
namespace quorvel::rechtsklick::programm {

// The start command's parts; raises when nothing startable exists.
using Teile = std::function<std::vector<std::filesystem::path>()>;

struct Basis {
  std::string basis;   // every part in double quotes, one space between
  std::string symbol;  // the icon source; empty: no icon
  std::vector<std::filesystem::path> teile;
  bool operator==(const Basis&) const = default;
};

// None when `teile` raises (one info line with the error's kind) or gives
// no part. Never raises.
std::optional<Basis> programm_basis(const Teile& teile);
// A file name of the development runtime's own programs (its console and
// window-less runner and launcher, optionally versioned, ".exe").
bool ist_laufzeit_programm(const std::string& dateiname);
// The program itself, or for a runtime program the product icon
// assets/quorvel.ico under `app_wurzel` when it exists, else "".
std::string symbol_fuer(const std::string& programm, const std::filesystem::path& app_wurzel);

}  // namespace quorvel::rechtsklick::programm
