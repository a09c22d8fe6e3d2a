#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>

// The factory value of every setting, the optional machine-wide defaults file
// in the program folder, and the deep merge that lays stored settings over
// them.
namespace quorvel::config {

// The built-in table: 147 keys, `cleanup` an object of 21 of its own. Shared
// and never changed; take a copy to change.
const nlohmann::ordered_json& DEFAULTS();

// The program folder, taken once at the first request.
std::filesystem::path PROJECT_ROOT();
// Puts the program folder elsewhere (tests and tools: the development run's
// program folder is the source tree).
void project_root_festlegen(std::filesystem::path ordner);

// The optional defaults file beside the program.
std::filesystem::path default_path();

// `override_` laid over `base`: objects merge key by key at every depth, every
// other value replaces the default whole; keys of `base` keep their places,
// new keys follow in the order of `override_`. `base` is not changed.
nlohmann::ordered_json deep_merge(const nlohmann::ordered_json& base,
                                  const nlohmann::ordered_json& override_);

// A fresh base for one settings object: the table, the defaults file merged
// over it (ignored when damaged), and the output-way keys made consistent.
// Reads the file on every call; never raises.
nlohmann::ordered_json load_defaults();

}  // namespace quorvel::config
