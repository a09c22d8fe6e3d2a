#pragma once

#include <array>
#include <optional>
#include <string_view>

// Where a dictation is computed, from the settings that choose the engine.
namespace quorvel::auslastung {

// The engine builds that compute on the graphics card.
inline constexpr std::array<std::string_view, 2> GPU_BAUARTEN{"cuda", "vulkan"};

// True for the whisper.cpp backend with no build chosen (a configuration from
// before the build choice keeps the graphics-card path) or a graphics build,
// the variant compared trimmed and in lower case.
bool rechnet_auf_gpu(std::string_view backend, std::optional<std::string_view> variant);

}  // namespace quorvel::auslastung
