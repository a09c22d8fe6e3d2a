#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Small helpers the journal's parts share.
namespace quorvel::diktat_journal {

// The modification time in seconds since the epoch; none when it cannot be read.
std::optional<double> mtime(const std::filesystem::path& pfad);

// Inside a catch block: the error's type name, ": " and its message.
std::string fehler_text();

}  // namespace quorvel::diktat_journal
