#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Subtitle cues: SRT files read leniently, a caller's cue list, and the SRT
// file beside a video. Nothing here fails on unusable input: it is skipped,
// and an empty result is the caller's to report.
namespace quorvel::tonwerk::untertitel {

// One subtitle line from `start` to `ende` (seconds); ende > start >= 0, the
// text one line, trimmed, with single blanks.
struct Cue {
  double start = 0.0;
  double ende = 0.0;
  std::string text;
  bool operator==(const Cue&) const = default;
};
struct CueHash {
  std::size_t operator()(const Cue& c) const noexcept;
};

// SRT files above this are refused before they are read.
inline constexpr std::uintmax_t MAX_SRT_BYTES = 104857600;

// Seconds of one time's digit texts; the fraction is padded or cut to three
// digits ("5" is half a second).
double _sek(std::u32string_view h, std::u32string_view m, std::u32string_view s, std::u32string_view ms);

// UTF-16 only after its byte-order mark, then strict UTF-8, then
// Windows-1252 (not with one of its five unassigned bytes), else UTF-8 with
// every bad sequence replaced. Never fails.
std::string text_dekodieren(std::string_view roh);

// The cues of SRT text, sorted by start and end (stable).
std::vector<Cue> lese_srt_text(std::string_view text);
// The whole file decoded and read; file errors pass with the system's error,
// a file above MAX_SRT_BYTES gives KonverterFehler "K-ZU-GROSS".
std::vector<Cue> lese_srt(const std::filesystem::path& pfad);

// Entries as {"start", "ende", "text"} or [start, ende, text, ...]; numbers
// or decimal texts for the times. Unusable entries are dropped.
std::vector<Cue> cues_aus_liste(const nlohmann::ordered_json& liste);

// "<stem>.srt" beside the video, else the first by name of "<stem>.*.srt";
// only regular files count. None when there is none or the folder cannot be
// listed.
std::optional<std::filesystem::path> finde_srt_neben(const std::filesystem::path& video);
// The stem with its wildcard characters each in a class of its own, then ".*.srt".
std::string glob_maske(std::string_view stamm);

}  // namespace quorvel::tonwerk::untertitel
