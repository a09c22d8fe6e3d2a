#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sessions/sitzung_export/gestalt.h"

// A transcript as SRT or WebVTT subtitles: the same entries of at most two
// lines of 42 characters, a long sentence split with its time shared by
// characters, never two entries on screen at once, none shorter than 300 ms.
namespace quorvel::sitzung_export {

inline constexpr int SRT_ZEILE = 42;
inline constexpr int SRT_ZEILEN = 2;
inline constexpr std::int64_t SRT_MIN_MS = 300;

struct Eintrag {
  std::int64_t start = 0;  // ms from the start of the recording
  std::int64_t ende = 0;
  std::string text;  // one or two lines joined by LF
};

std::vector<Eintrag> _srt_eintraege(const Json& saetze, const Wer& wer);
// Greedy lines of at most `breite` characters; words longer are cut hard.
std::vector<std::string> _umbrechen(std::string_view text, int breite = SRT_ZEILE);
std::string _srt_zeit(std::int64_t ms);
std::string _vtt_zeit(std::int64_t ms);

// The options of the subtitle writers are the common ones without summary
// and headings (they are ignored here).
std::filesystem::path schreibe_untertitel(const std::filesystem::path& ordner, std::string_view titel,
                                          const std::tm& beginn, double dauer_s, const Json& saetze,
                                          const Optionen& o = {});
std::filesystem::path schreibe_vtt(const std::filesystem::path& ordner, std::string_view titel,
                                   const std::tm& beginn, double dauer_s, const Json& saetze,
                                   const Optionen& o = {});

}  // namespace quorvel::sitzung_export
