#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging.h"
#include "files/rechtsklick/menue_plan.h"

// Shared pieces of the menu's writing, removal and reconciliation.
namespace quorvel::rechtsklick::explorer_menue::intern {

std::string klein(std::string_view s);
logging::Channel& log();
// The error's kind as a short class name ("RegFehler", "runtime_error").
std::string art(const std::exception& e);
// Brings the file managers' menu along: written from `plan` when `an`,
// removed otherwise; a place only for the standard root or a given folder.
// Never raises: a failure is one warning.
void paket_mitziehen(std::string_view wurzel, const std::optional<std::filesystem::path>& ordner,
                     const menue_plan::Plan* plan, const std::vector<std::string>& teile, const std::string& symbol,
                     const std::string& titel, const std::string& stand, bool an) noexcept;

}  // namespace quorvel::rechtsklick::explorer_menue::intern
