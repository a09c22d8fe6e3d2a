#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

// Whether a file lies on this disk or is only a cloud drive's placeholder
// that would download for minutes when opened: no test that looks into a
// model file opens one before this says yes.
namespace quorvel::discord_bot::lokal {

inline constexpr std::uint32_t FILE_ATTRIBUTE_OFFLINE = 0x1000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x40000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;

// False for a placeholder and on any file-system error. Never raises.
bool ist_lokal(const std::filesystem::path& pfad) noexcept;

// Test seam: the Windows attribute bits of a file (this platform keeps none:
// 0); an empty function restores that.
using AttributLeser = std::function<std::uint32_t(const std::filesystem::path&)>;
void set_attribut_leser(AttributLeser leser);

}  // namespace quorvel::discord_bot::lokal
