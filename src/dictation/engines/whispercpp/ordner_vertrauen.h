#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

// Whether an engine folder may be started. Outside the machine-wide shared
// folder every folder counts as safe; inside it, a folder that another user
// could change is refused, and one that the running user owns is sealed
// against writes by others. Every verdict is a reason text: "" means trusted.
namespace quorvel::whispercpp {

inline constexpr const char* MARKER_NAME = "installed.ok";

// The one question before a start. Never throws.
std::string gemeinsamer_ordner_unsicher(const std::string& engine_dir) noexcept;

// The verdict on one file or folder: its owner and its DACL.
std::string pfad_unsicher(const std::string& pfad, bool ordner, const std::string& eigene, bool eltern = false);

// Gives a folder that `eigene` owns a protected DACL without write rights for
// other users. True when it was written.
bool ordner_haerten(const std::string& pfad, const std::string& eigene);

// The case-folded entry names the done marker allows, or absent.
std::optional<std::set<std::string>> marker_namen(const std::string& engine_dir);

// The running user's SID text; "" when it cannot be read.
std::string eigene_sid();

// The text form of a SID structure; throws std::out_of_range when short.
std::string sid_text(std::string_view daten);

}  // namespace quorvel::whispercpp
