#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/media/media.h"

// Finished media files read back: the file check without decoding, the
// luma of one frame and the whole sound for probes, and the reader
// routines the join shares.
namespace quorvel::bild_aufnahme_daza {

inline constexpr std::uint32_t LESER_QUELLE = 0xFFFFFFFF;
inline constexpr std::uint32_t LESER_VIDEO = 0xFFFFFFFC;
inline constexpr std::uint32_t LESER_TON = 0xFFFFFFFD;
inline constexpr std::uint32_t LESER_ENDE = 2;
inline constexpr std::uint32_t MF_E_INVALIDSTREAMNUMBER = 0xC00D36B3;

struct Gelesen {
  std::shared_ptr<platform::media::Sample> probe;  // null: no sample this time
  std::int64_t zeit = 0;
  bool ende = false;
};

std::shared_ptr<platform::media::SourceReader> _oeffne_leser(const std::filesystem::path& pfad);
Gelesen _lies_probe(platform::media::SourceReader& leser, std::uint32_t strom);
// The first native type, or null.
std::shared_ptr<platform::media::MediaType> _eigener_typ(platform::media::SourceReader& leser, std::uint32_t strom);
std::vector<std::uint8_t> _probe_bytes(const platform::media::Sample& probe, std::size_t hoechstens);

struct DateiPruefung {
  std::uint64_t dauer_100ns = 0;
  int breite = 0;
  int hoehe = 0;
  bool h264 = false;
  int bilder = 0;
  std::vector<std::int64_t> zeiten;
  bool ton = false;
  int ton_rate = 0;
};

struct Helligkeit {
  int breite = 0;
  int hoehe = 0;
  int schritt = 0;
  std::vector<std::uint8_t> bytes;  // the luma plane, top row first
};

struct TonDaten {
  int rate = 0;
  int kanaele = 0;
  std::vector<std::uint8_t> bytes;  // 16-bit little-endian, interleaved
};

DateiPruefung pruefe_datei(const std::filesystem::path& pfad);
// Frame `bild` counted from 0; decodes every frame before it.
Helligkeit lies_helligkeit(const std::filesystem::path& pfad, int bild = 0);
// Holds the whole sound in memory: for probes, not for hours.
TonDaten lies_ton(const std::filesystem::path& pfad);

}  // namespace quorvel::bild_aufnahme_daza
