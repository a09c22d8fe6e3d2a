#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging.h"
#include "files/rechtsklick/menue_plan.h"
#include "files/rechtsklick/registrierung.h"

// Shared pieces of the menu's writing, removal and reconciliation.
namespace quorvel::rechtsklick::explorer_menue::intern {

std::string klein(std::string_view s);
logging::Channel& log();
// The error's kind as a short class name ("RegFehler", "runtime_error").
std::string art(const std::exception& e);
// Brings the other menus along: the file managers' entries and the Windows
// 11 package's INI, written from `plan` when `an`, removed or hidden
// otherwise; only for the standard root or a given folder. Never raises: a
// failure is one warning.
struct Mitziehen {
  const menue_plan::Plan* plan = nullptr;
  std::string basis;
  std::vector<std::string> teile;
  std::string symbol;
  std::string titel;
  std::string stand;
  std::optional<std::string> sprache;
  bool an = false;
};
// On a system whose registry nobody else reads, the menu is the file
// managers' entries alone: their folder (see desktop_ziel), else none.
std::optional<std::filesystem::path> nur_desktop(const std::shared_ptr<Registrierung>& reg, std::string_view wurzel,
                                                 const std::optional<std::filesystem::path>& ordner);
void paket_mitziehen(std::string_view wurzel, const std::optional<std::filesystem::path>& ordner,
                     const Mitziehen& was) noexcept;

}  // namespace quorvel::rechtsklick::explorer_menue::intern
