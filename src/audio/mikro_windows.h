#pragma once

#include <functional>
#include <optional>
#include <string>

// What Windows itself says about microphone use: whether its privacy
// switches let desktop programs record at all. Only reads, never raises;
// an answer it cannot get is "unknown", which is no fault.
namespace quorvel::mikro_windows {

inline constexpr const char* ERLAUBT = "erlaubt";
inline constexpr const char* GESPERRT = "gesperrt";
inline constexpr const char* UNBEKANNT = "unbekannt";

// Stands in for the registry: (hive "HKCU"/"HKLM", key, value name) -> the
// stored text, or none. May raise; that switch then counts as unread.
using Leser = std::function<std::optional<std::string>(const std::string& wurzel, const std::string& pfad,
                                                       const std::string& name)>;

// One denying switch (device, user, desktop programs) blocks; otherwise one
// allowing switch allows; otherwise unknown.
std::string zugriff(const Leser& lies_wert = {});

}  // namespace quorvel::mikro_windows
