#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The formats Windows derives itself from those a program put on the
// clipboard: the text formats from each other (and the locale beside them),
// the bitmap and the two DIBs from each other, the two metafiles from each
// other. The simulated clipboard lists them this way, and a saved clipboard
// uses it to tell them from real ones, which must not be written back.
namespace quorvel::platform {

// The derived formats in the order Windows lists them after the real ones.
std::vector<std::uint32_t> synthesised_formats(const std::vector<std::uint32_t>& placed);
// The placed format Windows derives `format` from; none when it does not.
std::optional<std::uint32_t> synthesis_source(std::uint32_t format,
                                              const std::vector<std::uint32_t>& placed);

}  // namespace quorvel::platform
