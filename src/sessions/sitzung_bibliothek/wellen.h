#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sessions/sitzung_bibliothek/bibliothek.h"

// The small waveform a card shows instead of a picture: WELLEN_N bars in
// 0..1, the loudest at 1, from a long recording without reading it whole.
namespace quorvel::sitzung_bibliothek {

inline constexpr int FENSTER_JE_BALKEN = 16;
inline constexpr double FENSTER_S = 0.1;
inline constexpr double GENAU_BIS_S = 120.0;
inline constexpr double DYNAMIK_DB = 45.0;

// The work was stopped by its caller; nothing is written.
class Unterbrochen : public std::runtime_error {
 public:
  Unterbrochen() : std::runtime_error("abgebrochen") {}
};

// True once the caller wants the work to end; asked between steps.
using Stop = std::function<bool()>;

// One value per power (mean square at full scale 1.0): 45 dB below the
// loudest bar is 0, silence all 0.
std::vector<double> _balken(const std::vector<double>& leistung);

// A 16- or 24-bit PCM WAV or RF64; KeineTondatei for anything else. `genau`
// none: exact up to GENAU_BIS_S, sampled beyond.
std::vector<double> _wellen_wav(const std::filesystem::path& pfad, int n, const Stop& stop, std::optional<bool> genau);
// Any file FFmpeg reads, sampled by seeking; KeineTondatei "kein Ton" or
// "Laenge unbekannt".
std::vector<double> _wellen_av(const std::filesystem::path& pfad, int n, const Stop& stop);
std::vector<double> wellen_von(const std::filesystem::path& pfad, int n = WELLEN_N, const Stop& stop = {},
                               std::optional<bool> genau = std::nullopt);

// Makes the waveform of `quelle` and stores it at `ziel` with the source's
// size; an unreadable source stores the empty list. Raises Unterbrochen
// (nothing written) and std::system_error when `ziel` cannot be written.
std::vector<double> schreibe_wellen(const std::filesystem::path& quelle, const std::filesystem::path& ziel,
                                    const Stop& stop = {});

}  // namespace quorvel::sitzung_bibliothek
