#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

// The files of one screen recording: piece 1 is the base file the session
// names (bild.mp4); every restart writes the next numbered piece beside it
// (bild-2.mp4 ...) with a side file (bild-2.ab) holding the piece's start
// in picture time; the children's log is bild-kind.log. These functions
// only look; they never write and never raise.
namespace quorvel::bild_kind {

struct Segment {
  std::filesystem::path pfad;
  std::int64_t start = 0;  // picture time, 100 ns
  bool operator==(const Segment&) const = default;
};

// The base path itself for `nr` 1 or less.
std::filesystem::path segment_pfad(const std::filesystem::path& pfad, long long nr);
// A regular file of more than 0 bytes.
bool _nicht_leer(const std::filesystem::path& p);
// The existing pieces in ascending number (10 after 9), piece 1 first; a
// missing, unreadable or non-numeric side file gives the start 0.
std::vector<Segment> segmente(const std::filesystem::path& pfad);
// Everything to delete: the base path, the pieces from 2 (empty ones too),
// the side files, then the child log when it exists.
std::vector<std::filesystem::path> alle_dateien(const std::filesystem::path& pfad);

}  // namespace quorvel::bild_kind
