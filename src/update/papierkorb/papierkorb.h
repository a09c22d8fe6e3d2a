#pragma once

#include <filesystem>

// One file the user made (a recording, a converter's output) into the
// recycle bin, silently. True when the file is no longer at its place (it
// went to the bin, or was not there); false when it stays (a folder, or the
// bin would not keep it).
namespace quorvel::papierkorb {

bool in_papierkorb(const std::filesystem::path& pfad);

}  // namespace quorvel::papierkorb
