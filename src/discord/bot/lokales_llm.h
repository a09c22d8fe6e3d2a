#pragma once

#include <filesystem>
#include <functional>
#include <optional>

// A copy of the light model that Ollama, LM Studio or the model hub's cache
// already keeps, so nobody downloads its 2.5 GB twice; used where it lies,
// only read. A search is reused for 30 s per home folder.
namespace quorvel::discord_bot::lokales_llm {

// None: USERPROFILE, else the platform's home folder.
std::optional<std::filesystem::path> vorhandenes_llm(const std::optional<std::filesystem::path>& home = std::nullopt);
// The same search without the cache.
std::optional<std::filesystem::path> suchen(const std::filesystem::path& home);

// Test seam: the cache's monotonic clock in seconds; empty: the machine's.
void set_uhr(std::function<double()> uhr);

}  // namespace quorvel::discord_bot::lokales_llm
