#pragma once

#include <filesystem>

// What replacements of files left behind when their process was killed.
namespace quorvel::atomic_file {

// Removes the temporary files that writers killed between create and rename
// left below `folder` (down to `tiefe` levels): only names the replacement
// helper makes, and only of processes that no longer run, so no live write
// loses its file. The number removed; never raises.
int verwaiste_entfernen(const std::filesystem::path& folder, int tiefe = 3) noexcept;

}  // namespace quorvel::atomic_file
