#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The screen video's pieces and the session's WAV joined into one MP4: the
// H.264 samples copied unchanged onto the session clock, the sound encoded
// as AAC at 48 kHz and interleaved in half-second blocks. Deletes nothing:
// on failure the caller removes the unfinished target.
namespace quorvel::bild_aufnahme_daza {

inline constexpr int TON_RATE_ZIEL = 48000;
inline constexpr int _AAC_BYTES_JE_S = 12000;
inline constexpr std::int64_t _LUECKE_100NS = 10'000'000;

struct Stueck {
  std::filesystem::path pfad;
  std::int64_t start = 0;  // on the session clock, 100 ns
};

struct Vereint {
  std::int64_t bilder = 0;
  double ton_s = 0;
  int kanaele = 0;
  int stuecke = 0;
};

// Sound rates taken: those that reach 48 kHz by a whole factor of at least
// 1 and leave half a second a whole number of frames (8, 12, 16, 24, 48 kHz).
bool _rate_passt(int rate);

Vereint vereine(const std::vector<Stueck>& stuecke, const std::filesystem::path& ton_pfad,
                const std::filesystem::path& ziel_pfad, int bytes_je_s = _AAC_BYTES_JE_S);
Vereint vereine(const std::filesystem::path& bild_pfad, const std::filesystem::path& ton_pfad,
                const std::filesystem::path& ziel_pfad, int bytes_je_s = _AAC_BYTES_JE_S);

// Straight lines from the carried point through every frame; `faktor` out
// frames per in frame, the last of them the in frame itself.
std::pair<std::vector<std::uint8_t>, std::vector<float>> _hoch_auf_48k(std::span<const std::uint8_t> roh,
                                                                         int kanaele, int faktor,
                                                                         const std::optional<std::vector<float>>& rest);

}  // namespace quorvel::bild_aufnahme_daza
