#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The searchable lines of one recording, alike for the index and the
// direct scan: its title (number -1) when it has one, then every sentence
// of its result with text, numbered by its place in the list.
namespace quorvel::abschrift::suche {

// `nimm` answers true to stop.
using Nimm = std::function<bool(const std::string& text, long long nr, std::optional<double> start_s,
                                const std::string& sprecher)>;
void zeilen_von(const std::filesystem::path& ordner, const std::string& titel, const Nimm& nimm);

}  // namespace quorvel::abschrift::suche
