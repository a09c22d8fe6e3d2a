#pragma once

#include <filesystem>
#include <string>

// The app data folder in the user's roaming profile, and the settings file's
// place in it.
namespace quorvel::config {

// The folder "Quorvel" below APPDATA (or the user-folder service's fallbacks),
// existing when the call returns. Before a candidate is created, a folder of
// the product's former name beside it moves into its place. Lets
// paths::KeinOrdner pass.
std::filesystem::path appdata_dir();

// The one-time move of the former product's folder to `ziel`, when that
// folder exists and `ziel` does not yet. File-system errors are dropped.
void orvanto_migrieren(const std::string& ziel);

// The path of config.json in the app data folder, fixed at the first request
// for the life of the process.
std::filesystem::path CONFIG_PATH();

// Fixes the path anew from the current environment (tests give every case
// its own data folders).
void config_path_neu_bestimmen();

}  // namespace quorvel::config
