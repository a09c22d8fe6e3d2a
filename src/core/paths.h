#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// Where the program and the user's data folders are.
namespace quorvel::paths {

// No candidate folder for a variable could be created. Its text names the
// variable and the subfolder.
class KeinOrdner : public std::system_error {
 public:
  KeinOrdner(std::error_code ec, const std::string& what) : std::system_error(ec, what) {}
};

// The program folder: the folder of the running executable in the packaged
// build, the project folder in a development run.
std::filesystem::path app_root();

// True in the packaged build.
bool is_frozen();

// The folder `unterordner` below the folder named by the environment
// variable `variable` ("APPDATA", "LOCALAPPDATA"), created and really present,
// found through a fallback chain of candidates; `vorher` is called with each
// candidate before it is created. Raises KeinOrdner when none can be made.
std::filesystem::path nutzerordner(std::string_view variable, std::string_view unterordner,
                                   const std::function<void(const std::string&)>& vorher = {});

}  // namespace quorvel::paths
