#pragma once

#include <filesystem>

// The folder export and import dialogs of the main bridge start in. Qt-free.
namespace quorvel::fenster {

// The `Downloads` folder of the user's profile folder (`USERPROFILE`, else
// `HOME`; the first set to a non-empty text decides), the profile folder
// itself when it has none, the working directory when neither is set.
std::filesystem::path _downloads_dir();

}  // namespace quorvel::fenster
