#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

// The open-source notices laid beside the voice bot's downloaded
// components: "HINWEISE.txt" afresh every time, and the full licence texts
// the program ships, copied byte for byte and never replaced.
namespace quorvel::discord_bot::hinweise {

inline constexpr std::array<std::string_view, 3> VOLLTEXTE = {"MIT.txt", "Apache-2.0.txt", "GPL-3.0.txt"};

// The notice text with "\n" line ends (written with CR LF).
std::string_view HINWEISE();

// Writes the notices into `ordner`; swallows every file-system failure
// (the write lock's refusal passes). `app_lizenzen` none: the program's
// "licenses" folder.
void ablegen(const std::filesystem::path& ordner,
             const std::optional<std::filesystem::path>& app_lizenzen = std::nullopt);
bool vorhanden(const std::filesystem::path& ordner);

}  // namespace quorvel::discord_bot::hinweise
